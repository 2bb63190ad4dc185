#include <gtest/gtest.h>

#include "compiler/function.h"
#include "compiler/statement_list.h"
#include "compiler_fixture.h"
#include "vm/opcodes.h"

namespace bh::compiler {
namespace {

using FunctionTest = testing::CompilerFixture;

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
    std::vector<lang::Stmt> body;
    for (lang::StmtKind kind : c.body) body.push_back(stmt(kind, 2));
    auto function_object = compile_function(*compiler, function("f", {}, body));
    ASSERT_TRUE(function_object.ok());
    EXPECT_EQ(listing((*function_object)->code), c.code);
  }
  EXPECT_TRUE(top.code.empty());  // nothing leaked into the enclosing chunk
}

TEST_F(FunctionTest, ObjectCarriesNameArityAndSlots) {
  lang::Stmt method = function("heal", {"amount", "times"}, {stmt(lang::StmtKind::return_void, 7)}, true, 5);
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

TEST_F(FunctionTest, RepeatedParametersFailTheFunction) {
  struct Case {
    const char* name;
    std::vector<std::string_view> parameters;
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
  EXPECT_EQ(compiler->program.objects.object_count(), 0u);

  std::vector<std::string> many;
  for (int i = 0; i < 256; ++i) many.push_back("p" + std::to_string(i));
  auto compiled = compile_function(*compiler, function("wide", {many.begin(), many.end()}, {}));
  ASSERT_FALSE(compiled.ok());
  EXPECT_EQ(module->diagnostics.back().message, "Function 'wide' has more than 255 parameters");
}

TEST_F(FunctionTest, ReturnOutsideAFunctionIsAnError) {
  Status status = check_reachability(*compiler, list({stmt(lang::StmtKind::return_void, 3)}));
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
    std::vector<lang::Stmt> statements;
    for (auto [kind, line] : c.statements) statements.push_back(stmt(kind, line));
    ASSERT_TRUE(check_reachability(*compiler, list(statements)).ok());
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

TEST_F(FunctionTest, AlwaysExits) {
  using K = lang::StmtKind;
  auto divert = [&](bool backup) {
    lang::Stmt s = stmt(K::divert, 1);
    s.divert = lang::DivertStmt{};
    s.divert.backup = backup;
    return s;
  };
  auto fork = [&](bool backup) {
    lang::Stmt s = stmt(K::fork, 1);
    s.fork = lang::ForkStmt{};
    s.fork.backup = backup;
    return s;
  };
  auto branch = [&](std::vector<lang::Stmt> body) { return list(std::move(body)); };
  auto if_statement = [&](std::vector<lang::Stmt> then_body, std::optional<std::vector<lang::Stmt>> else_body) {
    lang::Stmt s = stmt(K::if_, 1);
    s.if_ = lang::IfStmt{};
    s.if_.then_body = branch(std::move(then_body));
    if (else_body) s.if_.else_body = branch(std::move(*else_body));
    return s;
  };
  auto prong = [&](bool is_else, std::vector<lang::Stmt> body) {
    lang::Stmt s = stmt(K::prong, 1);
    s.prong = lang::ProngStmt{};
    static lang::Expr value;
    if (!is_else) s.prong.values = lang::Slice<lang::Expr>{&value, 1};
    s.prong.body = branch(std::move(body));
    return s;
  };
  auto switch_statement = [&](std::vector<lang::Stmt> prongs) {
    lang::Stmt s = stmt(K::switch_, 1);
    s.switch_ = lang::SwitchStmt{};
    s.switch_.prongs = list(std::move(prongs));
    return s;
  };
  lang::Stmt fin = stmt(K::fin, 1);
  lang::Stmt comment = stmt(K::comment, 1);
  lang::Stmt block = stmt(K::block, 1);
  block.block.statements = list({fin});
  lang::Stmt loop = stmt(K::while_, 1);
  loop.while_ = lang::WhileStmt{};
  loop.while_.body = list({stmt(K::break_, 1)});

  struct Case {
    const char* name;
    lang::Stmt statement;
    bool exits;
  } cases[] = {
      {"fin", fin, true},
      {"return", stmt(K::return_, 1), true},
      {"divert", divert(false), true},
      {"divert with return", divert(true), false},
      {"fork", fork(false), true},
      {"fork with return", fork(true), false},
      {"if and else both exit", if_statement({comment, fin}, {{divert(false)}}), true},
      {"if without else", if_statement({fin}, std::nullopt), false},
      {"if with an empty else", if_statement({fin}, {{}}), false},
      {"else that does not exit", if_statement({fin}, {{comment}}), false},
      {"switch whose prongs all exit", switch_statement({prong(false, {fin}), prong(true, {divert(false)})}), true},
      {"switch without an else prong", switch_statement({prong(false, {fin}), prong(false, {fin})}), false},
      {"switch with an empty prong", switch_statement({prong(false, {}), prong(true, {fin})}), false},
      {"switch without prongs", switch_statement({}), false},
      {"block holding fin", block, false},
      {"while ending in break", loop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(always_exits(c.statement), c.exits);
  }
}

}  // namespace
}  // namespace bh::compiler
