/*
 * Checks how function bodies are compiled and how statements that end control flow are recognised.
 * Small pieces of source go through the fixture's helpers into compile_function,
 * check_reachability or always_exits, and the tests compare the resulting bytecode, function
 * object, diagnostics or answer. The cases of a table share one compiler and one module, so tests
 * that count diagnostics clear them before each case. Several checks also confirm that the
 * enclosing chunk, scope and counters are unchanged after a function compiles or fails.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/function.h"
#include "compiler/statement_list.h"
#include "compiler_fixture.h"
#include "vm/opcodes.h"

namespace bh::compiler {
namespace function_test {

using FunctionTest = testing::CompilerFixture;

// A written return is not doubled, and a comment adds no code, so both bodies give the same
// listing as an empty one. A closing fin does not count as the return: OP_RETURN_VOID still
// follows it.
TEST_F(FunctionTest, BodiesEndInExactlyOneReturn) {
  struct Case {
    const char* name;
    std::vector<lang::StmtKind> body;
    const char* code;
  } cases[] = {
      {"empty body", {}, "0000 OP_RETURN_VOID   \n"},
      {"ends in return", {lang::StmtKind::return_void}, "0000 OP_RETURN_VOID   \n"},
      {"ends in fin", {lang::StmtKind::fin}, "0000 OP_FIN           \n0001 OP_RETURN_VOID   \n"},
      {"only a comment", {lang::StmtKind::comment}, "0000 OP_RETURN_VOID   \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> body;
    for (lang::StmtKind kind : c.body) body.push_back(statement_text(kind));
    auto function_object = compile_function(*compiler, function("f", {}, body));
    ASSERT_TRUE(function_object.ok());
    EXPECT_EQ(listing((*function_object)->code), c.code);
  }
  EXPECT_TRUE(top.code.empty());  // nothing leaked into the enclosing chunk
}

TEST_F(FunctionTest, ObjectCarriesNameArityAndSlots) {
  lang::Stmt method = function("heal", {"amount", "times"}, {"", "return void"}, true, 5);
  // A value other than zero lets the check at the end tell a mark that was restored from one that
  // was merely reset.
  compiler->slot_high_water = 3;
  auto compiled = compile_function(*compiler, method);
  ASSERT_TRUE(compiled.ok());
  vm::FunctionObject& object = **compiled;
  EXPECT_EQ(object.name, "heal");
  EXPECT_EQ(object.arity, 3);  // self, amount, times
  EXPECT_TRUE(object.has_self);
  EXPECT_EQ(object.slot_count, 3u);
  EXPECT_EQ(object.family, vm::ObjectFamily::compile_time);
  EXPECT_FALSE(object.id.is_zero());
  ASSERT_EQ(object.line_tables.size(), 1u);
  EXPECT_EQ(object.line_tables[0].file_name, "main.vesk");
  // The return and the padding after it.
  EXPECT_EQ(object.line_tables[0].ranges, (std::vector<vm::LineRange>{{0, static_cast<std::uint32_t>(1 + vm::CODE_PADDING), 7}}));

  // The enclosing state is as it was.
  EXPECT_EQ(compiler->chunk, &top);
  EXPECT_EQ(compiler->scope, compiler->global_scope);
  EXPECT_EQ(compiler->slot_high_water, 3u);
  EXPECT_EQ(compiler->function_depth, 0u);
  EXPECT_EQ(compiler->program.objects.object_count(), 1u);
}

// A method gets self as an implicit first parameter, so an explicit self collides just as a
// repeated name does.
TEST_F(FunctionTest, RepeatedParametersFailTheFunction) {
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    bool is_method;
  } cases[] = {
      {"two parameters of one name", {"a", "b", "a"}, false},
      {"a method parameter named self", {"self"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module->diagnostics.clear();
    auto compiled = compile_function(*compiler, function("f", c.parameters, {}, c.is_method));
    ASSERT_FALSE(compiled.ok());
    EXPECT_EQ(compiled.error(), Error::SymbolAlreadyDeclared);
    ASSERT_EQ(module->diagnostics.size(), 1u);
    EXPECT_EQ(module->diagnostics[0].severity, lang::Severity::error);
    EXPECT_EQ(compiler->chunk, &top);
    EXPECT_EQ(compiler->scope, compiler->global_scope);
  }
  // A function that fails must leave no object behind in the program.
  EXPECT_EQ(compiler->program.objects.object_count(), 0u);

  // The names p0 to p255 are all different, so the failure comes from the count of 256, one above
  // the limit, and not from a repeated name.
  std::vector<std::string> many;
  for (int i = 0; i < 256; ++i) many.push_back("p" + std::to_string(i));
  auto compiled = compile_function(*compiler, function("wide", many, {}));
  ASSERT_FALSE(compiled.ok());
  // The diagnostic of the last case above is still in the list, so only the newest one is read.
  EXPECT_EQ(module->diagnostics.back().message, "Function 'wide' has more than 255 parameters");
}

// The function depth is still zero here, which is what makes the return an error instead of a
// warning.
TEST_F(FunctionTest, ReturnOutsideAFunctionIsAnError) {
  Status status = check_reachability(*compiler, statements_at(3, {"return void"}));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), Error::CompilerError);
  EXPECT_EQ(module->diagnostics.back().message, "'return' can only be used inside a function");
  EXPECT_TRUE(top.code.empty());
}

TEST_F(FunctionTest, UnreachableCodeWarnsOncePerList) {
  using K = lang::StmtKind;
  struct Case {
    const char* name;
    std::vector<std::pair<K, std::uint32_t>> statements;  // kind and line
    const char* message;                                  // none when empty
    std::uint32_t line;
  } cases[] = {
      {"fin then two more", {{K::fin, 1}, {K::comment, 2}, {K::fin, 3}}, "Unreachable code after 'fin'", 2},
      {"return void then a statement", {{K::return_void, 1}, {K::block, 2}}, "Unreachable code after 'return'", 2},
      {"exit last", {{K::comment, 1}, {K::fin, 2}}, "", 0},
      {"nothing exits", {{K::comment, 1}, {K::block, 2}}, "", 0},
  };
  compiler->function_depth = 1;  // return is allowed here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module->diagnostics.clear();
    std::string source;
    // The newlines so far plus one give the line the next statement lands on, so blank lines are
    // added until it matches. The lines of a case must therefore ascend.
    for (auto [kind, line] : c.statements) {
      while (std::count(source.begin(), source.end(), '\n') + 1 < line) source += '\n';
      source += statement_text(kind) + "\n";
    }
    // Unreachable code is only a warning, so the check still succeeds.
    ASSERT_TRUE(check_reachability(*compiler, parse(source)).ok());
    if (std::string_view(c.message).empty()) {
      EXPECT_TRUE(module->diagnostics.empty());
      continue;
    }
    ASSERT_EQ(module->diagnostics.size(), 1u);
    EXPECT_EQ(module->diagnostics[0].severity, lang::Severity::warning);
    EXPECT_EQ(module->diagnostics[0].message, c.message);
    EXPECT_EQ(module->diagnostics[0].token.line, c.line);
    EXPECT_FALSE(module->diagnostics[0].note.has_value());
  }
}

// The answer is true only when no path can continue past the statement. Diverts and forks marked
// with ^ come back, an if needs an else that exits too, and a switch needs an else prong and an
// exit in every prong. A bare block or a loop counts as not exiting, even with fin or break
// inside.
TEST_F(FunctionTest, AlwaysExits) {
  struct Case {
    const char* name;
    const char* source;  // its first statement is the one asked about
    bool exits;
  } cases[] = {
      {"fin", "fin", true},
      {"return", "return 1", true},
      {"divert", "=> a", true},
      {"divert with return", "=>^ a", false},
      {"fork", "fork {}", true},
      {"fork with return", "fork^ {}", false},
      {"if and else both exit", "if c {\n  x = 1\n  fin\n} else {\n  => a\n}", true},
      {"if without else", "if c { fin }", false},
      {"if with an empty else", "if c { fin } else {}", false},
      {"else that does not exit", "if c { fin } else { x = 1 }", false},
      {"switch whose prongs all exit", "switch x { 1: fin, else: => a }", true},
      {"switch without an else prong", "switch x { 1: fin, 2: fin }", false},
      {"switch with an empty prong", "switch x { 1: {}, else: fin }", false},
      {"block holding fin", "{ fin }", false},
      {"while ending in break", "while x { break }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lang::StmtList statements = parse(c.source);
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(always_exits(statements[0]), c.exits);
  }
  // The parser never builds a switch without prongs.
  HandTree tree(*module, "switch");
  // With no prongs, the condition that every prong exits would hold trivially, yet the answer must
  // be false.
  lang::StmtNode empty_switch;
  empty_switch.kind = lang::StmtKind::switch_;
  empty_switch.tag = lang::TokenTag::switch_;
  EXPECT_FALSE(always_exits(tree.stmt(tree.place(empty_switch))));
}

}  // namespace function_test
}  // namespace bh::compiler
