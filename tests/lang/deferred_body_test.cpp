// A compilation's parse steps over top-level function bodies and builds each one again
// when asked: the body it builds must be the one a whole parse builds, token positions
// included, and the file's other statements must not change.

#include <gtest/gtest.h>

#include <string>

#include "lang/deferred_body.h"
#include "parse_helpers.h"

namespace bh::lang {
namespace deferred_body_test {

// Declared ahead because the two overloads call each other: a statement describes its nested
// lists, and a list describes its statements.
std::string describe(const StmtList& statements);

// Kind, first token's place and the parts that differ between the kinds the bodies use.
std::string describe(const Stmt& statement) {
  // Line and column reveal a body that was parsed from a wrong starting place, and the end offset
  // a token of the wrong length, even where the tree has the right shape.
  const Token token = statement.token();
  std::string out = std::to_string(static_cast<int>(statement.kind())) + "@" + std::to_string(token.line) + ":" +
                    std::to_string(token.column) + "-" + std::to_string(token.end);
  // A function has no case of its own, so it adds only its kind and place. describe_file appends
  // the body, which after a deferring parse has to be built first.
  switch (statement.kind()) {
    case StmtKind::expression: out += " " + test::show(statement.expression().expr()); break;
    case StmtKind::variable: out += " " + test::show(statement.variable().value()); break;
    case StmtKind::return_:
      if (statement.return_().value()) out += " " + test::show(statement.return_().value());
      break;
    case StmtKind::dialogue:
      out += " " + std::string(statement.dialogue().speaker()) + " " + test::show(statement.dialogue().content());
      // A fresh ID comes from the parse's seed; a written one from the text.
      if (statement.dialogue().has_line_id()) out += " " + std::string(statement.dialogue().line_id().text());
      break;
    case StmtKind::if_:
      out += " " + test::show(statement.if_().condition()) + describe(statement.if_().then_body());
      // The word "else" keeps an if whose else body is empty apart from an if without one.
      if (statement.if_().else_body()) out += " else" + describe(*statement.if_().else_body());
      break;
    case StmtKind::while_:
      out += " " + test::show(statement.while_().condition()) + describe(statement.while_().body());
      break;
    case StmtKind::for_: out += " " + test::show(statement.for_().iterable()) + describe(statement.for_().body()); break;
    case StmtKind::block: out += describe(statement.block().statements()); break;
    case StmtKind::switch_: out += " " + test::show(statement.switch_().subject()) + describe(statement.switch_().prongs()); break;
    case StmtKind::prong: out += describe(statement.prong().body()); break;
    default: break;
  }
  return out;
}

std::string describe(const StmtList& statements) {
  std::string out = " {";
  for (const Stmt& statement : statements) out += " " + describe(statement) + ";";
  return out + " }";
}

// The file's statements, with each function's body as `body_of` gives it.
template <typename BodyOf>
std::string describe_file(const StmtList& statements, BodyOf&& body_of) {
  std::string out;
  for (const Stmt& statement : statements) {
    out += describe(statement);
    // body_of is the only point where the two parses are read differently; everything else in the
    // text comes from the same code, so a difference lies in the body or in a neighbouring
    // statement.
    if (statement.kind() == StmtKind::function) out += describe(body_of(statement.function()));
    out += "\n";
  }
  return out;
}

test::Parsed parse_with(io::Io& io, std::string_view source, ParseMode mode) {
  test::Parsed parsed;
  parsed.module = Module::without_folder(io);
  parsed.file = *module_add_file(*parsed.module, "");
  // The arena copy lives as long as the module, so the text is still there when DeferredBodyParser
  // reads the file after this function has returned.
  parsed.file->source = parsed.module->arena.copy_string(source);
  // The status is stored and not asserted, since one test below hands in sources whose parse may
  // fail.
  parsed.status = parse_file(*parsed.file, mode);
  return parsed;
}

// Gives a function of 404 lines: the header, the variable, 400 additions, the return and the
// closing brace.
std::string long_body() {
  std::string body = "fn long |a| {\n  var t = a\n";
  for (int i = 0; i < 400; ++i) body += "  t += a * " + std::to_string(i) + "\n";
  return body + "  return t\n}\n";
}

TEST(DeferredBody, BuiltAgainAsAWholeParseBuildsIt) {
  struct Case {
    const char* name;
    std::string source;
  };
  const Case cases[] = {
      {"between other statements", "var x = 1\nfn f |a, b| {\n  var t = a\n  return t + b\n}\n:: \"after\"\n"},
      {"comments inside and after", "fn f || {\n  // first\n  var t = 1 // trailing\n  // last\n}\n// after\n"
                                    "fn g || { return 2 }\n"},
      {"braces in strings and maps",
       "fn f |a| {\n  var m = Map{1: a}\n  var s = \"x {a} y {Map{1: 2}} {g(\"q\")} z\"\n  return \"}\"\n}\n"},
      {"nested control flow",
       "fn f |a| {\n  var t = a\n  if a > 1 {\n    while t < 9 {\n      t += 1\n    }\n  } else {\n    for 0..2 |k| {\n"
       "      t = t + k\n    }\n  }\n  switch t {\n    1: return 1,\n    else: { return t }\n  }\n}\n"},
      {"lines and line ids", "fn f || {\n  :Ada: \"hi {1}\" @1a2b3c4d-5e6f7a8b\n  :: \"plain\"\n}\n"},
      {"byte-order mark on the first line", "\xEF\xBB\xBF fn f || { return 1 }\nfn g || {\n\treturn 2\n}\n"},
      {"a large body then small ones", long_body() + "fn small |a| {\n  return a\n}\n" + long_body()},
      {"a body that is one statement", "fn f |a| return a\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    test::MemoryIo io;
    // The whole parse is the reference; the expected text is taken from it and not written out by
    // hand.
    const test::Parsed whole = parse_with(io, row.source, ParseMode::whole);
    ASSERT_TRUE(whole.status.ok());
    const std::string expected = describe_file(whole.statements(), [](const FunctionStmt& f) { return f.body(); });

    const test::Parsed deferred = parse_with(io, row.source, ParseMode::defer_function_bodies);
    ASSERT_TRUE(deferred.status.ok());
    // One parser builds all the bodies of a file in turn, so anything left from a large body would
    // show up in the small one that follows.
    DeferredBodyParser bodies(*deferred.file);
    const std::string rebuilt = describe_file(deferred.statements(), [&](const FunctionStmt& function) {
      // A function whose body the parse has built already is read directly and takes no part in
      // the rebuilding.
      if (!function.body_deferred()) return function.body();
      Result<StmtList> body = bodies.parse(function);
      // ASSERT_TRUE cannot be used here, because it returns nothing and this lambda returns a
      // StmtList. A failed build gives an empty list, and the comparison below then runs as usual.
      EXPECT_TRUE(body.ok());
      return body.ok() ? *body : StmtList();
    });
    EXPECT_EQ(rebuilt, expected);
  }
}

TEST(DeferredBody, ABodyThatDoesNotParseFailsWhenBuilt) {
  const char* const cases[] = {
      "fn f || {\n  var t = \n}\n",
      "fn f || {\n  :: \"open\n}\n",
      "fn f || {\n  return (1 +\n}\n",
  };
  // The error may come out in one of two places: in the first parse, which ends the case, or when
  // the body is built. A source that passes both fails the test.
  for (const char* source : cases) {
    SCOPED_TRACE(source);
    test::MemoryIo io;
    const test::Parsed deferred = parse_with(io, source, ParseMode::defer_function_bodies);
    const bool stepped_over = deferred.status.ok();
    if (!stepped_over) continue;  // the step over the body met the error itself
    // The body's error must not leak into the file's own statements, where the function is the
    // only one.
    ASSERT_EQ(deferred.statements().size(), 1u);
    DeferredBodyParser bodies(*deferred.file);
    EXPECT_FALSE(bodies.parse(deferred.statements()[0].function()).ok());
  }
}

}  // namespace deferred_body_test
}  // namespace bh::lang
