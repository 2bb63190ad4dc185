// Every compile diagnostic a story author can meet, as a table: the story, the error code
// the compilation ends with, and the first diagnostic of the expected severity with its
// message, note and help, exactly as the author reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "compile_test_support.h"

namespace bh::compiler::testing {
namespace diagnostics_test {

// Compiles small stories held as strings and checks the diagnostics that come back. Rows of this
// type feed one parameterized test, which compiles a row's story and compares the outcome and the
// first diagnostic of the row's severity. The other three tests loop over local tables instead,
// because they compare more than one diagnostic or more than one compilation: an error inside a
// function against the same error in a bough, a story with includes against its written-out form,
// and the full error list of a story in several files. The tests share no state, so they can run
// in any order.
struct DiagnosticCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores, as GoogleTest requires of parameter names.
  const char* name;
  std::string source;
  std::optional<Error> error;  // none: the compilation succeeds (warnings only)
  // Selects the diagnostic to check and is independent of `error`: the row local_named_like_bough
  // expects the compilation to fail and still checks its warning.
  lang::Severity severity;
  // An empty message reduces the row to "there is a diagnostic of this severity": the text, note,
  // help, path and line are then not compared.
  std::string message;
  // nullopt is an expectation too: a diagnostic that carries a note fails a row that lists none.
  // The same holds for `help`.
  std::optional<std::string> note;
  std::optional<std::string> help;
  // Lines and columns count from 1, which leaves 0 free as the marker.
  std::uint32_t line = 0;  // 0: not checked
  // The second token's line and column; none: there is none. Not checked when `line` is 0.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> other = std::nullopt;

  // GoogleTest finds this function by argument-dependent lookup when it prints the parameter.
  // Without it a failure would show the bytes of the struct instead of the row's name.
  friend void PrintTo(const DiagnosticCase& c, std::ostream* out) { *out << c.name; }
};

// Joins `times` copies of `text` with `separator` between them and none at the ends: repeat("1",
// 3, ", ") gives "1, 1, 1". A count of zero or less gives an empty string.
std::string repeat(const std::string& text, int times, const std::string& separator) {
  std::string out;
  // The separator goes in front of each copy but the first, so no trailing one has to be removed
  // afterwards.
  for (int i = 0; i < times; ++i) out += (i == 0 ? "" : separator) + text;
  return out;
}

std::vector<DiagnosticCase> cases() {
  using lang::Severity;
  // Short names for the two severities keep the rows narrow; the error code in the third column is
  // a separate value.
  const auto error = Severity::error;
  const auto warning = Severity::warning;
  // A new row needs a story with exactly one error if its severity is error, since the test counts
  // them. The rows on operand limits build 256 items with `repeat`, one more than the 255 that
  // their messages allow, so they sit right at the boundary.
  return {
      // Declarations
      {"duplicate_bough", "=== hall {\n}\n=== hall {\n}\n", Error::CompilerError, error,
       "Bough 'hall' is already declared", "previous declaration at main.vesk:1", std::nullopt, 3, {{3, 5}}},
      {"bough_named_like_builtin", "=== print {\n}\n", Error::CompilerError, error,
       "Bough 'print' is already declared", std::nullopt, std::nullopt, 1},
      {"function_after_bough", "=== clue {\n}\nfn clue || {\n}\n", Error::CompilerError, error,
       "Function 'clue' is already declared", "previous declaration at main.vesk:1", std::nullopt, 3},
      {"duplicate_choice", "=== a {\n fork f {\n  ~ x \"one\" { fin }\n  ~ x \"two\" { fin }\n }\n}\n",
       Error::CompilerError, error, "Choice 'x' is already declared", "previous declaration at main.vesk:3",
       std::nullopt, 4},
      {"unnamed_fork_outside_bough", "fork {\n ~ \"x\" { fin }\n}\n", Error::CompilerError, error,
       "fork must be inside a bough", std::nullopt, std::nullopt, 1},
      {"duplicate_fork", "=== a {\n fork f {\n  ~ \"x\" { fin }\n }\n fork f {\n  ~ \"y\" { fin }\n }\n}\n",
       Error::CompilerError, error, "Fork 'f' is already declared", "previous declaration at main.vesk:2",
       std::nullopt, 5, {{5, 7}}},
      {"class_named_like_enum", "enum E { A }\nclass E {\n}\n", Error::CompilerError, error,
       "Class 'E' is already declared", "previous declaration at main.vesk:1", std::nullopt, 2, {{2, 7}}},
      {"duplicate_function_in_bough", "=== b {\n fn f || {\n }\n fn f || {\n }\n}\n", Error::CompilerError, error,
       "Function 'b.f' is already declared", "previous declaration at main.vesk:2", std::nullopt, 4, {{4, 5}}},
      // Variables
      {"builtin_as_variable", "var print = 1\n", Error::IllegalOperation, error,
       "'print' is a builtin function and cannot be used as a variable name", std::nullopt, std::nullopt, 1,
       {{1, 5}}},
      {"variable_declared_twice", "const a = 1\nconst a = 2\n", Error::CompilerError, error,
       "'a' is already declared in this scope", std::nullopt, std::nullopt, 2},
      {"variable_named_like_function", "fn clue || {\n}\nvar clue = 1\n", Error::CompilerError, error,
       "Cannot assign to constant 'clue'", std::nullopt, std::nullopt, 3},
      {"const_reassigned", "const a = 1\na = 2\n", Error::CompilerError, error,
       "Cannot assign to constant variable 'a'", std::nullopt, std::nullopt, 2},
      {"for_item_reassigned", "for 1..3 |i| {\n i = 2\n}\n", Error::CompilerError, error,
       "Cannot assign to constant variable 'i'", std::nullopt, std::nullopt, 2},
      {"unknown_name_with_hint", "var lantern = 1\nvar x = lantren\n", Error::SymbolNotFound, error,
       "Unknown name 'lantren'", std::nullopt, "did you mean 'lantern'?", 2},
      // A nested element's visit counter is a candidate under its dotted name.
      {"unknown_name_near_a_nested_counter", "=== hall {\n fork door {\n  ~ \"in\" { fin }\n }\n}\nvar x = hall_door\n",
       Error::SymbolNotFound, error, "Unknown name 'hall_door'", std::nullopt, "did you mean 'hall.door'?", 6},
      {"unknown_name_without_hint", "var x = zebra\n", Error::SymbolNotFound, error, "Unknown name 'zebra'",
       std::nullopt, std::nullopt, 1},
      {"store_to_unknown_name", "lantern = 1\n", Error::SymbolNotFound, error, "Unknown name 'lantern'",
       std::nullopt, std::nullopt, 1},
      {"shadowing", "var x = 1\n=== a {\n var x = 2\n}\n", std::nullopt, warning,
       "'x' hides a variable from an outer scope", std::nullopt, std::nullopt, 3, {{3, 6}}},
      // A top-level element's visit counter is a global variable of its name.
      {"variable_named_like_bough", "=== hall {\n}\nvar hall = 1\n", Error::CompilerError, error,
       "'hall' is already declared in this scope", std::nullopt, std::nullopt, 3, {{3, 5}}},
      {"variable_named_like_top_level_fork", "fork door {\n ~ \"in\" { fin }\n}\nconst door = 1\n",
       Error::CompilerError, error, "'door' is already declared in this scope", std::nullopt, std::nullopt, 4},
      {"local_named_like_bough", "=== hall {\n}\n=== b {\n var hall = 1\n}\n", Error::CompilerError, warning,
       "'hall' hides a variable from an outer scope", std::nullopt, std::nullopt, 4, {{4, 6}}},
      {"assignment_to_bough", "=== hall {\n}\nhall += 1\n", Error::CompilerError, error,
       "Cannot assign to constant 'hall'", std::nullopt, std::nullopt, 3},
      // Story flow
      {"divert_to_nowhere", "=== hall {\n => hal\n}\n", Error::CompilerError, error, "Could not find path 'hal'",
       std::nullopt, "did you mean 'hall'?", 2, {{2, 5}}},
      {"divert_to_variable", "var hall = 1\n=== a {\n => hall\n}\n", Error::CompilerError, error,
       "Could not find path 'hall'", std::nullopt, std::nullopt, 3},
      {"silent_choice", "=== a {\n fork f {\n  ~ x \"go\" {\n   :: \"gone\"\n  }\n }\n}\n", std::nullopt, warning,
       "choice has no divert or 'fin' -- execution will end silently after this choice", std::nullopt,
       "use 'fork^' to continue after the choice, or add a divert '=>' inside the choice body", 3},
      {"unreachable_after_fin", "=== a {\n fin\n :: \"one\"\n :: \"two\"\n}\n", std::nullopt, warning,
       "Unreachable code after 'fin'", std::nullopt, std::nullopt, 3},
      {"unreachable_after_if", "=== a {\n if true { fin } else { fin }\n :: \"never\"\n}\n", std::nullopt, warning,
       "Unreachable code after 'if'", "all branches of this 'if' exit", std::nullopt, 3},
      // Calls and members
      {"arity_mismatch", "fn sum |x, y| {\n return x + y\n}\nvar s = sum(1)\n", Error::CompilerError, error,
       "'sum' expects 2 argument(s), but got 1", "previous declaration at main.vesk:1", std::nullopt, 4},
      // The function declared in the enclosing bough is the one called.
      {"arity_of_the_function_in_the_bough", "fn f |x| {\n return x\n}\n=== a {\n fn f |x, y| {\n  return x\n }\n :: \"{f(1)}\"\n}\n",
       Error::CompilerError, error, "'f' expects 2 argument(s), but got 1", "previous declaration at main.vesk:1",
       std::nullopt, 8},
      {"unknown_string_method", "var clue = \"x\"\nclue.lenght()\n", Error::CompilerError, error,
       "Unknown method 'lenght' on string", std::nullopt, "did you mean 'length'?", 2, {{2, 6}}},
      {"unknown_list_method", "var l = List{}\nl.push(1)\n", Error::CompilerError, error,
       "Unknown method 'push' on list", std::nullopt, std::nullopt, 2},
      {"field_on_number", "var n = 5\nvar y = n.x\n", Error::CompilerError, error,
       "Cannot access field 'x' on a number", std::nullopt, std::nullopt, 2},
      {"missing_enum_value", "enum Location { Library, Attic }\nvar l = Location.Atic\n", Error::CompilerError,
       error, "Enum 'Location' does not contain a value 'Atic'", std::nullopt, "did you mean 'Attic'?", 2},
      {"missing_class_field", "class Suspect {\n name = \"x\"\n}\nvar a = Suspect.nam\n", Error::CompilerError,
       error, "Class 'Suspect' does not contain a field 'nam'", std::nullopt, "did you mean 'name'?", 4},
      {"missing_instance_field", "class Suspect {\n name = \"x\"\n}\nvar b = new Suspect {}\nvar c = b.age\n",
       Error::CompilerError, error, "Class 'Suspect' does not contain a field 'age'", std::nullopt, std::nullopt, 5},
      {"field_on_bool", "var t = true\nvar y = t.x\n", Error::CompilerError, error,
       "Cannot access field 'x' on a boolean", std::nullopt, std::nullopt, 2, {{2, 11}}},
      {"field_on_nil", "var z = nil\nvar y = z.x\n", Error::CompilerError, error, "Cannot access field 'x' on a nil",
       std::nullopt, std::nullopt, 2},
      {"unknown_map_method", "var m = Map{}\nm.cont()\n", Error::CompilerError, error, "Unknown method 'cont' on map",
       std::nullopt, "did you mean 'count'?", 2},
      {"static_type_follows_assignment", "var s = \"a\"\ns = 5\ns.length()\n", Error::CompilerError, error,
       "Cannot access field 'length' on a number", std::nullopt, std::nullopt, 3},
      // Assignment and new
      {"reassign_builtin_member", "print.x = 1\n", Error::CompilerError, error, "Cannot reassign field on a builtin",
       std::nullopt, std::nullopt, 1, {{1, 7}}},
      {"reassign_enum_member", "enum Location { Library }\nLocation.Library = 1\n", Error::CompilerError, error,
       "Cannot reassign field on a enum", std::nullopt, std::nullopt, 2},
      // The bough's anchor is only declared when the store is compiled.
      {"reassign_bough_member", "intro.x = 1\n=== intro {\n :: \"a\"\n}\n", Error::CompilerError, error,
       "Cannot reassign field on a anchor", std::nullopt, std::nullopt, 1},
      {"compound_on_enum_member", "enum Location { Library }\nLocation.Library += 1\n", Error::CompilerError, error,
       "Cannot assign to a enum member", std::nullopt, std::nullopt, 2},
      {"unknown_class", "var m = new Missing {}\n", Error::CompilerError, error, "Unknown class 'Missing'",
       std::nullopt, std::nullopt, 1, {{1, 13}}},
      {"not_a_class", "var m = new print {}\n", Error::CompilerError, error, "'print' is not a class", std::nullopt,
       std::nullopt, 1},
      {"class_used_before_its_statement", "var early = new Foo {}\nclass Foo {\n}\n", Error::CompilerError, error,
       "'Foo' is not a class", std::nullopt, std::nullopt, 1},
      {"variable_repeats_parameter", "fn f |a| {\n var a = 1\n}\n", Error::CompilerError, error,
       "'a' is already declared in this scope", std::nullopt, std::nullopt, 2},
      {"variable_named_like_enclosing_bough", "=== t {\n var t = 1\n}\n", Error::CompilerError, error,
       "Cannot assign to constant 't'", std::nullopt, std::nullopt, 2},
      {"unknown_new_field", "class Suspect {\n name = \"x\"\n}\nvar b = new Suspect { nme = \"y\" }\n",
       Error::CompilerError, error, "Class 'Suspect' has no field 'nme'", std::nullopt, "did you mean 'name'?", 4},
      // Compile-time defaults
      {"static_division_by_zero", "class A {\n x = 1 / 0\n}\n", Error::IllegalOperation, error,
       "Division by zero in static expression", std::nullopt, std::nullopt, 2},
      {"static_call", "class A {\n x = List{1, rnd(1, 2)}\n}\n", Error::IllegalOperation, error,
       "Only literal values are allowed here",
       "got a function call; constants must be numbers, strings, bools, nil, or lists/sets/maps of literals",
       std::nullopt, 2},
      {"static_string_math", "class A {\n x = \"a\" + \"b\"\n}\n", Error::IllegalOperation, error,
       "Static math only supported on numbers", std::nullopt, std::nullopt, 2},
      {"static_modulus", "class A {\n x = 7 % 2\n}\n", Error::IllegalOperation, error,
       "Operator not supported in static expressions", std::nullopt, std::nullopt, 2},
      {"static_missing_enum_member", "enum Dir { North, East }\nclass A {\n x = Dir.Est\n}\n",
       Error::IllegalOperation, error, "Cannot resolve this indexer at compile time",
       "could not resolve 'Dir.Est' at compile time", "did you mean 'East'?", 3},
      {"static_variable", "var v = 1\nclass A {\n x = v\n}\n", Error::CompilerError, error,
       "Identifier 'v' cannot be resolved", std::nullopt, std::nullopt, 3},
      {"static_interpolation", "var v = 1\nclass A {\n x = \"{v}\"\n}\n", Error::IllegalOperation, error,
       "Interpolated strings are not allowed as static default values", std::nullopt, std::nullopt, 3},
      {"static_unary", "class A {\n x = -true\n}\n", Error::IllegalOperation, error,
       "Unary operator not supported in static expressions", std::nullopt, std::nullopt, 2},
      {"static_ternary", "class A {\n x = if true 1 else 2\n}\n", Error::IllegalOperation, error,
       "Only literal values are allowed here",
       "got a ternary expression; constants must be numbers, strings, bools, nil, or lists/sets/maps of literals",
       std::nullopt, 2},
      {"static_subscript", "enum Dir { North }\nclass A {\n x = Dir[North]\n}\n", Error::IllegalOperation, error,
       "Cannot resolve this indexer at compile time", "could not resolve 'Dir.North' at compile time", std::nullopt,
       3},
      // Reachability
      {"unreachable_after_return", "fn f || {\n return void\n print(1)\n}\n", std::nullopt, warning,
       "Unreachable code after 'return'", std::nullopt, std::nullopt, 3, std::nullopt},
      {"unreachable_after_switch", "=== a {\n switch 1 {\n  1: fin,\n  else: fin\n }\n :: \"x\"\n}\n",
       std::nullopt, warning, "Unreachable code after 'switch'", "all prongs of this 'switch' exit", std::nullopt, 6},
      {"unreachable_past_nested_bough", "=== a {\n => b\n === inner {\n }\n :: \"x\"\n}\n=== b {\n}\n",
       std::nullopt, warning, "Unreachable code after 'divert'", std::nullopt, std::nullopt, 5},
      // Misplaced statements
      {"return_outside_function", "return 1\n", Error::CompilerError, error,
       "'return' can only be used inside a function", std::nullopt, std::nullopt, 1},
      {"break_outside_loop", "=== a {\n break\n}\n", Error::CompilerError, error,
       "'break' can only be used inside a loop", std::nullopt, std::nullopt, 2},
      {"continue_in_switch_without_loop", "switch 1 {\n 1: continue\n}\n", Error::CompilerError, error,
       "'continue' can only be used inside a loop", std::nullopt, std::nullopt, 2},
      {"break_in_function_inside_loop", "while true {\n fn f || {\n  break\n }\n}\n", Error::CompilerError, error,
       "'break' can only be used inside a loop", std::nullopt, std::nullopt, 3},
      {"divert_in_function", "=== a {\n}\nfn f || {\n => a\n}\n", Error::CompilerError, error,
       "Cannot divert from inside a function", std::nullopt, "call the function from a bough and divert there", 4},
      {"nested_function", "fn f || {\n fn g || {\n }\n}\n", Error::CompilerError, error,
       "Functions cannot be declared inside a function", std::nullopt, std::nullopt, 2},
      {"class_in_function", "fn f || {\n class C {\n }\n}\n", Error::CompilerError, error,
       "Classes cannot be declared inside a function", std::nullopt, std::nullopt, 2},
      {"extern_below_top_level", "=== a {\n extern fn host |x| {\n }\n}\n", Error::IllegalOperation, error,
       "Only global functions can be extern.", std::nullopt, std::nullopt, 2},
      // Operands past their width
      {"too_many_tags", ":: \"x\" " + repeat("#t", 256, " ") + "\n", Error::CompilerError, error,
       "Too many tags: 256 (at most 255)", std::nullopt, std::nullopt, 1},
      {"too_many_arguments", "var l = List{}\nprint(" + repeat("1", 256, ", ") + ")\n", Error::CompilerError, error,
       "Too many arguments in one call: 256 (at most 255)", std::nullopt, std::nullopt, 2},
      {"too_many_interpolations", "var v = 1\nvar s = \"" + repeat("{v}", 256, "") + "\"\n", Error::CompilerError,
       error, "Too many interpolated values: 256 (at most 255)", std::nullopt, std::nullopt, 2},
      // Includes
      {"unknown_include", "include \"missing.vesk\"\n", Error::ParserError, error, "", std::nullopt, std::nullopt},
  };
}

// Needs no set-up of its own; it only ties the parameter type to the test below and to the
// instantiation at the end.
class DiagnosticTest : public ::testing::TestWithParam<DiagnosticCase> {};

// Runs once for each row of the table. The checks go from coarse to fine: first whether the
// compilation failed as expected, then whether a diagnostic exists, then its text, and last its
// position.
TEST_P(DiagnosticTest, ReportsTheProblemAsTheAuthorReadsIt) {
  const DiagnosticCase& c = GetParam();
  Compiled compiled = compile_text(c.source);
  // A failed compilation must still hand back its module, because that is where the diagnostics
  // are kept. The assertion ends the test here, before the module is dereferenced further down.
  ASSERT_NE(compiled.module, nullptr);
  if (c.error) {
    ASSERT_TRUE(compiled.error.has_value()) << "compiled although it should fail";
    // Compares the names of the codes instead of their values, so that a mismatch prints something
    // readable.
    EXPECT_EQ(error_name(*c.error), error_name(*compiled.error));
    // A failed compilation must not yield a program as well, not even a partial one.
    EXPECT_FALSE(compiled.program.has_value());
  } else {
    // The streamed text is evaluated only when the check fails, and by then `error` holds a value,
    // so the dereference is valid.
    EXPECT_FALSE(compiled.error.has_value()) << error_name(*compiled.error);
  }
  const lang::Diagnostic* diagnostic = compiled.first(c.severity);
  ASSERT_NE(diagnostic, nullptr) << "no diagnostic of the expected severity";
  if (c.message.empty()) return;  // only that it fails with a diagnostic
  EXPECT_EQ(c.message, diagnostic->message);
  // Both sides are optionals: two empty ones are equal, and an empty one never equals a filled
  // one, so a missing hint and an unexpected hint both fail.
  EXPECT_EQ(c.note, diagnostic->note);
  EXPECT_EQ(c.help, diagnostic->help);
  // Rows that get this far are stories in a single text, which the compilation reports under this
  // name.
  EXPECT_EQ("main.vesk", diagnostic->path);
  if (c.line != 0) {
    EXPECT_EQ(c.line, diagnostic->token.line);
    // Stays empty when the diagnostic has no second token, so that its absence can be compared
    // like a value.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> other;
    if (diagnostic->other_token) other = {diagnostic->other_token->line, diagnostic->other_token->column};
    // The second token is compared for a warning in either case, so a warning row without `other`
    // demands that there is none. An error row without `other` leaves it uncompared; to check the
    // second token of an error, the row has to list it.
    if (c.other || c.severity == lang::Severity::warning) {
      EXPECT_EQ(c.other, other) << "second token";
    }
  }
  if (c.severity == lang::Severity::error) {
    // Counts over the whole list of diagnostics, because `first` alone would not show a follow-up
    // error caused by the first one. Warnings next to the error are allowed and not counted.
    std::size_t errors = 0;
    // The comparison yields a bool, which adds 1 for an error and 0 for anything else.
    for (const lang::Diagnostic& d : compiled.module->diagnostics) errors += d.severity == lang::Severity::error;
    EXPECT_EQ(1u, errors) << "the first error stops the compilation";
  }
}

// A top-level function's body is stepped over when a compilation parses the story and is
// parsed when the function is compiled; a syntax error inside it is reported as a whole
// parse reports it, which is also how it is reported inside a bough: the same message at
// the same place, shifted as the text is (the bough stands a line lower), whatever the
// error does to the braces after it.
TEST(DiagnosticInFunctionBody, IsTheOneTheSameErrorGivesOutsideAFunction) {
  struct Case {
    const char* name;
    // Holds complete lines, each ending in a newline, and is placed unchanged into both stories.
    // That is what makes the lines and columns comparable.
    std::string body;
  };
  // Several bodies upset the count of braces. With an extra opening brace, the "}" that follows
  // the body closes the 'if' and leaves the function open into the next bough. With an extra
  // closing brace, the function already ends on its first body line and that "}" is left over. The
  // others put braces or quotes inside strings and interpolations. The first entry is used again
  // by index after the loop and must stay first.
  const Case cases[] = {
      {"a brace in an expression", "  var q = 1 + {\n"},
      {"an extra opening brace", "  if true {\n    :: \"y\"\n"},
      {"an extra closing brace", "  var q = 1 }\n  :: \"y\"\n"},
      {"a brace left open after a closed body", "  if true {\n  }\n  while false {\n"},
      {"a string left open", "  :: \"open\n"},
      {"a string left open before a brace", "  var t = \"a\n  }\n"},
      {"a closing brace inside a string", "  var t = \"}\" + {\n"},
      {"an interpolation left open", "  :: \"say {tally\"\n"},
      {"a bad expression in an interpolation", "  :: \"{1 +} left\"\n"},
      {"a brace inside an interpolation", "  :: \"{ {1} }\"\n  var q = (\n"},
  };
  // Closes the function or bough around the body and adds an intact bough, so the broken body has
  // more story behind it and is not simply cut off by the end of the text.
  const std::string rest = "}\n=== s { :: \"x\" }\n";
  for (const Case& c : cases) {
    // Adds the case's name to failures within this iteration, since the assertions below are the
    // same lines for each case.
    SCOPED_TRACE(c.name);
    const Compiled in_function = compile_text("fn f || {\n" + c.body + rest);
    const Compiled in_bough = compile_text("// a line before\n=== b {\n" + c.body + rest);
    ASSERT_NE(in_function.module, nullptr);
    ASSERT_NE(in_bough.module, nullptr);
    const lang::Diagnostic* expected = in_bough.first(lang::Severity::error);
    const lang::Diagnostic* actual = in_function.first(lang::Severity::error);
    // Without this check a body that has stopped being an error would lead to a null dereference
    // instead of a failure that names the case.
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(expected->message, actual->message);
    EXPECT_EQ(expected->token.line, actual->token.line + 1);
    // Columns need no correction, because the body's own lines are the same text in both stories.
    EXPECT_EQ(expected->token.column, actual->token.column);
    // Reporting the diagnostic is not enough: the compilation must fail too, although the body is
    // only parsed when the function is compiled.
    EXPECT_TRUE(in_function.error.has_value());
  }
  // The loop only compares two compilations with each other and would accept a message or place
  // that is wrong in both. This part fixes one result in absolute terms.
  const Compiled reported = compile_text("fn f || {\n" + cases[0].body + rest);
  const lang::Diagnostic* diagnostic = reported.first(lang::Severity::error);
  ASSERT_NE(diagnostic, nullptr);
  EXPECT_EQ("Unexpected token in expression: '{'", diagnostic->message);
  EXPECT_EQ(2u, diagnostic->token.line);
  // In "  var q = 1 + {" the digit is at column 11, the plus at 13 and the second brace of the
  // story at 15.
  EXPECT_EQ(15u, diagnostic->token.column);
}

// A warning as the author reads it: its file, its line, its message.
struct Warning {
  // An owned copy of the diagnostic's path, so the collected lists stand on their own. The last
  // test uses the same type to hold errors.
  std::string path;
  std::uint32_t line;
  std::string message;
  // Compares path, line and message, so lists of these can be compared with EXPECT_EQ element by
  // element and in order.
  friend bool operator==(const Warning&, const Warning&) = default;
  // Lets GoogleTest print a differing list as readable entries such as "part.vesk:1 ..." instead
  // of raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const Warning& w) {
    return out << w.path << ":" << w.line << " " << w.message;
  }
};

// An include stands for the statements of the file it names, and the warnings about what
// a list of statements does see them there: the choices a fork takes from a file, the
// divert a choice's body takes from one, the code after an included divert. Each row
// gives the warnings of the story in two files (file, line, message), and the same story
// with the include written in place warns the same.
TEST(IncludedStatementWarnings, SeeTheIncludedStatementsWhereTheIncludeStands) {
  // Used in several rows and compared in full, so a change to the compiler's wording needs a
  // change here and in the table above.
  const std::string silent = "choice has no divert or 'fin' -- execution will end silently after this choice";
  const std::string after_divert = "Unreachable code after 'divert'";
  struct Case {
    const char* name;
    std::string root;
    std::string included;  // the file "part.vesk"
    std::vector<Warning> warnings;
  };
  // The include stands where a fork expects its choices, so the named file must consist of choices
  // or of includes that lead to them. Bough b gives those choices a target for "=> b".
  const std::string fork_of_part = "=== a {\n  fork {\n    include \"part.vesk\"\n  }\n}\n=== b {\n}\n";
  const Case cases[] = {
      {"a fork's choices all included, one silent", fork_of_part, "~ \"stay\" {\n  :: \"x\"\n}\n~ \"go\" {\n  fin\n}\n",
       {{"part.vesk", 1, silent}}},
      {"a fork's choices all included, all leaving", fork_of_part, "~ \"stay\" {\n  => b\n}\n~ \"go\" {\n  fin\n}\n", {}},
      {"a fork's choices partly included",
       "=== a {\n  fork {\n    ~ \"here\" {\n      :: \"y\"\n    }\n    include \"part.vesk\"\n  }\n}\n",
       "~ \"there\" {\n  :: \"x\"\n}\n", {{"main.vesk", 3, silent}, {"part.vesk", 1, silent}}},
      {"included choices of a fork^", "=== a {\n  fork^ {\n    include \"part.vesk\"\n  }\n}\n", "~ \"stay\" {\n}\n", {}},
      {"included choices through a second include", fork_of_part, "include \"more.vesk\"\n", {{"more.vesk", 1, silent}}},
      {"a choice whose body includes its divert",
       "=== a {\n  fork {\n    ~ \"go\" {\n      include \"part.vesk\"\n    }\n  }\n}\n=== b {\n}\n", "=> b\n", {}},
      {"a choice whose branches include their diverts",
       "=== a {\n  fork {\n    ~ \"go\" {\n      if true {\n        include \"part.vesk\"\n      } else {\n        fin\n"
       "      }\n    }\n  }\n}\n=== b {\n}\n",
       "=> b\n", {}},
      {"code after an included divert", "=== a {\n  include \"part.vesk\"\n  :: \"never\"\n}\n=== b {\n}\n", "=> b\n",
       {{"main.vesk", 3, after_divert}}},
      {"code after a divert in the included file", "=== a {\n  include \"part.vesk\"\n}\n=== b {\n}\n",
       "=> b\n:: \"never\"\n", {{"part.vesk", 2, after_divert}}},
  };
  // The file for the second level of including. It is available to each row, but only the row
  // whose part.vesk includes it makes use of it.
  const std::map<std::string, std::string> more = {{"more.vesk", "~ \"stay\" {\n  :: \"x\"\n}\n"}};
  // Replaces include directives with the text they name until none is left. It works on its own
  // copy of the text, so the row's root stays as it is.
  auto written_in_place = [&](std::string text, const std::string& included) {
    // The search starts from the beginning each time, so an include brought in by a replacement is
    // expanded as well: part.vesk turns into an include of more.vesk, and that into its choice. A
    // file that included itself would keep this loop running forever.
    for (std::size_t at; (at = text.find("include \"")) != std::string::npos;) {
      // The searched text, include plus a space and the opening quote, is 9 characters long, so
      // the name starts at `at + 9`. For "part.vesk" the closing quote is at `at + 18`, and 19
      // characters are replaced.
      const std::size_t end = text.find('"', at + 9);
      const std::string name = text.substr(at + 9, end - at - 9);
      // Any name other than part.vesk must be a key of `more`; `at` throws for an unknown one,
      // which makes a mistyped row fail instead of expanding to nothing.
      text.replace(at, end + 1 - at, name == "part.vesk" ? included : more.at(name));
    }
    return text;
  };
  // Keeps the warnings in the order in which the module lists them. It dereferences the module, so
  // callers must have checked it for null first.
  auto warnings_of = [](const Compiled& compiled) {
    std::vector<Warning> found;
    for (const lang::Diagnostic& d : compiled.module->diagnostics) {
      if (d.severity == lang::Severity::warning) found.push_back({std::string(d.path), d.token.line, d.message});
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh copy for each row, so one row's part.vesk does not reach the next.
    std::map<std::string, std::string> files = more;
    files["part.vesk"] = c.included;
    const Compiled split = compile_text(c.root, files);
    ASSERT_NE(split.module, nullptr);
    // Warnings alone must not make the compilation fail.
    EXPECT_FALSE(split.error.has_value()) << error_name(*split.error);
    const std::vector<Warning> warned = warnings_of(split);
    // The order counts as well as the content, since the lists are compared element by element.
    EXPECT_EQ(warned, c.warnings);
    const Compiled whole = compile_text(written_in_place(c.root, c.included));
    ASSERT_NE(whole.module, nullptr);
    const std::vector<Warning> whole_warned = warnings_of(whole);
    // Does not end the test on a mismatch, so the messages both lists have in common are still
    // compared below.
    EXPECT_EQ(whole_warned.size(), warned.size());
    // Only the messages are compared. Writing an include in place moves the lines that follow and
    // turns part.vesk positions into main.vesk ones, so path and line differ by design. The
    // smaller size keeps the index within both lists when they differ in length.
    for (std::size_t i = 0; i < std::min(warned.size(), whole_warned.size()); ++i) {
      EXPECT_EQ(whole_warned[i].message, warned[i].message);
    }
  }
}

// Every error of a story that spans files, in the order the compilation meets them (file,
// line, message): a missing include in a bough is its directive's error alone; an error in
// an included file leaves the root's own errors reported, and the syntax errors of every
// file are reported together; a function declared where no declaration is looked for (a
// switch's prong, a plain block) is a name of the scope it stands in, so a use outside
// that scope is an unknown name there, wherever the function's file stands.
TEST(ErrorsAcrossFiles, EveryErrorOfEveryFileTheCompilationReached) {
  struct Case {
    const char* name;
    std::string root;
    std::map<std::string, std::string> others;
    // The complete list in the order of reporting; an empty list means that the story must
    // compile.
    std::vector<Warning> errors;
  };
  const std::string misspelt_divert = "include \"lib.vesk\"\n=== START {\n  => HARBOR\n}\n=== HARBOUR {\n  fin\n}\n";
  const Case cases[] = {
      {"a missing include in a bough", "=== START {\n  include \"gone.vesk\"\n  :: \"x\"\n}\n", {},
       {{"main.vesk", 2, "Include file 'gone.vesk' not found"}}},
      {"a missing include in a nested bough's choice",
       "=== A {\n  === B {\n    fork {\n      ~ \"go\" {\n        include \"gone.vesk\"\n        fin\n      }\n    }\n  }\n}\n",
       {},
       {{"main.vesk", 5, "Include file 'gone.vesk' not found"}}},
      {"an included file's error and the root's divert", misspelt_divert, {{"lib.vesk", "var q = zz\n"}},
       {{"lib.vesk", 1, "Unknown name 'zz'"}, {"main.vesk", 3, "Could not find path 'HARBOR'"}}},
      {"syntax errors in two included files", "include \"a.vesk\"\ninclude \"b.vesk\"\n",
       {{"a.vesk", ":: \"x\" +\n"}, {"b.vesk", "var = 1\n"}},
       {{"a.vesk", 1, "Unexpected token in expression: '+'"},
        {"b.vesk", 1, "Expected current token to be '[identifier]', found '='"}}},
      {"a switch prong's function used after the switch",
       "switch 1 {\n  1: fn f || {\n    return 1\n  }\n}\nvar y = f()\n", {},
       {{"main.vesk", 6, "Unknown name 'f'"}}},
      {"a function of a file included in a prong", "switch 1 {\n  1: include \"lib.vesk\"\n}\nvar y = f()\n",
       {{"lib.vesk", "fn f || {\n  return 1\n}\n"}},
       {{"main.vesk", 4, "Unknown name 'f'"}}},
      {"a bough block's function used after the bough",
       "=== B {\n  {\n    fn f || {\n      return 1\n    }\n  }\n  :: \"{f()}\"\n}\n:: \"{f()}\"\n", {},
       {{"main.vesk", 9, "Unknown name 'f'"}}},
      // A plain block opens no scope: its function is the enclosing scope's, as its `var` is.
      {"a block's function used after the block", "{\n  fn f || {\n    return 1\n  }\n}\nvar y = f()\n", {}, {}},
      {"a function of a file included in a block", "{\n  include \"lib.vesk\"\n}\nvar y = f()\n",
       {{"lib.vesk", "fn f || {\n  return 1\n}\n"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compiled compiled = compile_text(c.root, c.others);
    ASSERT_NE(compiled.module, nullptr);
    // Gathers the errors with their places and leaves warnings out, so a warning in one of these
    // stories does not affect the comparison.
    std::vector<Warning> errors;
    for (const lang::Diagnostic& d : compiled.module->diagnostics) {
      if (d.severity == lang::Severity::error) errors.push_back({std::string(d.path), d.token.line, d.message});
    }
    // Compares the whole list, so an extra follow-up error fails the row just as a missing one
    // does.
    EXPECT_EQ(errors, c.errors);
    // The error code and the list must agree: a reported error without a failed compilation is
    // wrong, and so is a failure without a reported error.
    EXPECT_EQ(compiled.error.has_value(), !c.errors.empty());
    // The counterpart for the result: there is a program exactly when no error is expected.
    EXPECT_EQ(compiled.program.has_value(), c.errors.empty());
  }
}

// Creates one test per row and takes its name from the row instead of an index, so a single
// diagnostic can be run with a filter and keeps its name when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Compiler, DiagnosticTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DiagnosticCase>& info) { return std::string(info.param.name); });

}  // namespace diagnostics_test
}  // namespace bh::compiler::testing
