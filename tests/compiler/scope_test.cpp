/*
 * Checks how the compiler's scopes number, find and refuse names, and the helpers around them:
 * qualified names, static types read from initializers, and reports about clashing declarations.
 * The scope tests push and pop on the fixture's compiler, where `c.scope` is the current scope,
 * and read slots and kinds from the symbols that come back. Slots count up within one frame, so
 * the number tells whether a block continued its parent's frame or started a new one. The last
 * test stands apart and checks a name filter against a large set of names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace bh::compiler {
namespace scope_test {

using ScopeTest = testing::CompilerFixture;

// For declarations that must succeed: a refusal is recorded as a test failure and gives null, so a
// caller may read the symbol straight away only when the name is new in that scope. Tests that
// expect a refusal call `declare_symbol` themselves.
Symbol* declare(Scope& scope, std::string_view name, bool is_mutable = true) {
  auto symbol = declare_symbol(scope, name, is_mutable);
  EXPECT_TRUE(symbol.ok()) << name;
  return symbol.ok() ? symbol.value() : nullptr;
}

TEST_F(ScopeTest, SlotsByFrame) {
  Compiler& c = *compiler;
  EXPECT_EQ(declare(*c.scope, "score")->slot, 0u);
  EXPECT_EQ(declare(*c.scope, "name")->slot, 1u);

  // A bough body directly under the global scope starts the main frame's slots at 0.
  push_scope(c, ScopeKind::block);
  EXPECT_EQ(declare(*c.scope, "a")->slot, 0u);
  EXPECT_EQ(declare(*c.scope, "b")->scope_kind, ScopeKind::block);
  // A nested bough continues after the outer block's locals.
  push_scope(c, ScopeKind::block);
  Symbol* inner = declare(*c.scope, "c");
  EXPECT_EQ(inner->slot, 2u);
  // A function starts again at 0.
  push_scope(c, ScopeKind::function);
  EXPECT_EQ(declare(*c.scope, "p")->slot, 0u);
  push_scope(c, ScopeKind::block);
  EXPECT_EQ(declare(*c.scope, "q")->slot, 1u);
  ASSERT_TRUE(pop_scope(c).ok());
  // `p` and `q` were alive together in the function's frame, so the mark stands at 2 although the
  // outer blocks hold three locals.
  EXPECT_EQ(c.slot_high_water, 2u);
  ASSERT_TRUE(pop_scope(c).ok());  // function: its count plus the parent's
  // The function's one local `p` on top of the parent's `a`, `b` and `c` makes 1 + 3 = 4.
  EXPECT_EQ(c.slot_high_water, 4u);
  ASSERT_TRUE(pop_scope(c).ok());
  ASSERT_TRUE(pop_scope(c).ok());
  EXPECT_EQ(c.scope, c.global_scope);
  // The global scope has no parent to return to, so popping it is refused and leaves it current.
  EXPECT_EQ(pop_scope(c).error(), Error::OutOfScope);
  EXPECT_EQ(c.scope, c.global_scope);
}

TEST_F(ScopeTest, DeclareAndFindInEnclosingScopes) {
  Compiler& c = *compiler;
  Symbol* global = declare(*c.scope, "gold", false);
  EXPECT_EQ(global->scope_kind, ScopeKind::global);
  EXPECT_FALSE(global->is_mutable);
  // The clash is decided by name alone: asking for a mutable `gold` does not get past the
  // immutable one, and the count stays at 1.
  EXPECT_EQ(declare_symbol(*c.scope, "gold", true).error(), Error::SymbolAlreadyDeclared);
  EXPECT_EQ(c.scope->count, 1u);

  push_scope(c, ScopeKind::block);
  EXPECT_EQ(find_in_enclosing_scopes(*c.scope, "gold"), global);
  Symbol* local = declare(*c.scope, "gold");  // shadowing is allowed (with a warning)
  EXPECT_EQ(find_in_enclosing_scopes(*c.scope, "gold"), global);  // never the scope itself
  EXPECT_EQ(c.scope->find("gold"), local);
  EXPECT_EQ(find_in_enclosing_scopes(*c.scope, "silver"), nullptr);
  ASSERT_EQ(c.scope->symbol_count(), 1u);
  EXPECT_EQ(c.scope->symbol(0).name, "gold");
}

// A scope past a handful of names indexes them; symbols never move as the scope grows.
TEST_F(ScopeTest, ManyNamesStayFoundAndInPlace) {
  Compiler& c = *compiler;
  push_scope(c, ScopeKind::block);
  std::vector<std::string> names;
  // All strings exist before the first declaration, because a growing vector moves its strings and
  // would leave views of the short ones dangling.
  for (int i = 0; i < 300; ++i) names.push_back("name_" + std::to_string(i));
  std::vector<Symbol*> declared;
  for (const std::string& name : names) declared.push_back(declare(*c.scope, name));
  ASSERT_EQ(c.scope->symbol_count(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(c.scope->find(names[i]), declared[i]);
    // Lookup by name and by index must both give the pointer handed out at declaration; for the
    // first name, that is after 299 more were added.
    EXPECT_EQ(&c.scope->symbol(i), declared[i]);
    EXPECT_EQ(declared[i]->slot, i);
  }
  EXPECT_EQ(c.scope->find("name_300"), nullptr);
  auto again = declare_symbol(*c.scope, "name_17", true);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), Error::SymbolAlreadyDeclared);
  EXPECT_EQ(c.scope->symbol_count(), names.size());
}

// A scope pushed after others were popped starts empty: none of their names, whether
// few (searched in order) or many (indexed), is found in it, and its slots and kind are
// its own.
TEST_F(ScopeTest, AScopeAfterPoppedOnesHoldsNoneOfTheirNames) {
  Compiler& c = *compiler;
  for (const std::size_t count : {std::size_t{3}, std::size_t{40}}) {
    SCOPED_TRACE(count);
    // Function then block here, block then function below: at each depth the kind is swapped, so a
    // kind left over from a popped scope would show.
    push_scope(c, ScopeKind::function);
    push_scope(c, ScopeKind::block);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("local_" + std::to_string(i));
    for (const std::string& name : names) declare(*c.scope, name);
    ASSERT_TRUE(pop_scope(c).ok());
    ASSERT_TRUE(pop_scope(c).ok());

    push_scope(c, ScopeKind::block);
    push_scope(c, ScopeKind::function);
    Scope& fresh = *c.scope;
    EXPECT_EQ(fresh.kind, ScopeKind::function);
    EXPECT_EQ(fresh.symbol_count(), 0u);
    for (const std::string& name : names) EXPECT_EQ(fresh.find(name), nullptr) << name;
    Symbol* first = declare(fresh, "local_1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->slot, 0u);
    EXPECT_EQ(first->scope_kind, ScopeKind::function);
    EXPECT_EQ(fresh.find("local_1"), first);
    ASSERT_TRUE(pop_scope(c).ok());
    ASSERT_TRUE(pop_scope(c).ok());
  }
}

TEST_F(ScopeTest, QualifiedNames) {
  // With no bough open the name stays bare; otherwise the path is joined in front of it with dots.
  EXPECT_EQ(qualify_name(*compiler, "intro"), "intro");
  compiler->bough_path = {"intro", "questions"};
  EXPECT_EQ(qualify_name(*compiler, "ask"), "intro.questions.ask");
}

// The type is read from the form of the initializer, without evaluating it: `1 + 2` gives none
// although `1` gives number, and a call or a plain name gives none too.
TEST_F(ScopeTest, StaticTypeFollowsTheInitializerKind) {
  struct Case {
    const char* initializer;
    StaticType type;
    std::string_view class_name = {};
  } cases[] = {
      {"true", StaticType::bool_},        {"1", StaticType::number},        {"\"a\"", StaticType::string},
      {"List{}", StaticType::list},       {"Set{}", StaticType::set},       {"Map{}", StaticType::map},
      {"nil", StaticType::nil},           {"f()", StaticType::none},        {"y", StaticType::none},
      {"1 + 2", StaticType::none},        {"new Hero {}", StaticType::instance, "Hero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initializer);
    const lang::StmtList statements = parse(std::string("var x = ") + c.initializer);
    ASSERT_EQ(statements.size(), 1u);
    const StaticTypeInfo info = static_type_of(statements[0].variable().value());
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.class_name, c.class_name);
  }
}

TEST_F(ScopeTest, DeclarationDiagnostics) {
  lang::Token statement = token(4, 0, 1);
  lang::Token name = token(4, 0, 5);
  ASSERT_TRUE(warn_shadowing(*compiler, statement, "hp", name).ok());
  // Both helpers add a diagnostic, but the warning returns ok so that compiling can go on, while
  // the duplicate returns CompilerError for the caller to pass up.
  Status duplicate = report_already_declared(*compiler, statement, "hp", name);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), Error::CompilerError);

  ASSERT_EQ(module->diagnostics.size(), 2u);
  const lang::Diagnostic& warning = module->diagnostics[0];
  EXPECT_EQ(warning.severity, lang::Severity::warning);
  EXPECT_EQ(warning.message, "'hp' hides a variable from an outer scope");
  EXPECT_EQ(warning.path, "story/main.vesk");
  EXPECT_EQ(warning.token, statement);
  EXPECT_EQ(warning.other_token, name);
  EXPECT_FALSE(warning.note.has_value());
  EXPECT_FALSE(warning.help.has_value());
  const lang::Diagnostic& error = module->diagnostics[1];
  EXPECT_EQ(error.severity, lang::Severity::error);
  EXPECT_EQ(error.message, "'hp' is already declared in this scope");
  EXPECT_EQ(error.other_token, name);

  // Reports carry the path of the file being compiled at the time.
  compiler->current_file = module->files[1];
  ASSERT_TRUE(warn_shadowing(*compiler, statement, "x", name).ok());
  EXPECT_EQ(module->diagnostics.back().path, "story/parts/other.vesk");
}

// The filter may say "maybe" for a name it lacks, never "no" for one it holds, also when it
// holds more names than it was sized for.
TEST(NameFilter, NeverMissesAHeldName) {
  for (std::size_t sized_for : {std::size_t{0}, std::size_t{20000}}) {
    SCOPED_TRACE(sized_for);
    NameFilter filter;
    filter.reserve(sized_for);
    std::vector<std::string> held;
    for (int i = 0; i < 20000; ++i) held.push_back("scene_" + std::to_string(i));
    for (const std::string& name : held) filter.insert(name);
    for (const std::string& name : held) ASSERT_TRUE(filter.may_contain(name)) << name;
    // With no room reserved the filter is overfull and may answer yes for names it lacks, so the
    // rate of false answers is measured for the sized filter alone.
    if (sized_for == 0) continue;
    int false_answers = 0;
    for (int i = 0; i < 20000; ++i) false_answers += filter.may_contain("other_" + std::to_string(i)) ? 1 : 0;
    // None of the `other_` names was inserted, so each yes is false; fewer than 200 of 20000 means
    // under 1 percent.
    EXPECT_LT(false_answers, 200);
  }
  EXPECT_FALSE(NameFilter().may_contain("scene"));
}

}  // namespace scope_test
}  // namespace bh::compiler
