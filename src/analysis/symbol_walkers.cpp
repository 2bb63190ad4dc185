/*
 * Turns one file's parsed statements into its symbol lists with two recursive passes that fill the
 * same SymbolCollector. Each pass pairs a loop over a statement list with a switch on a single
 * statement, and the two call each other down the tree. The definitions pass hands the line scope,
 * outline parent and dotted prefix down as arguments, so returning needs no cleanup; the local
 * depth is kept in the collector and restored by a guard object. The references pass carries the
 * current function's parameter names, which decide how a variable's span is marked. A file goes
 * through definitions, then references, then `finish`.
 */
#include "analysis/symbol_walkers.h"

#include <algorithm>

namespace bh::analysis {
namespace {

using lang::Expr;
using lang::ExprKind;
using lang::Stmt;
using lang::StmtKind;

// The line of the body's last statement, or `fallback` for an empty body.
std::uint64_t last_line_of(const lang::StmtList& body, std::uint64_t fallback) noexcept {
  return body.empty() ? fallback : body.back().line();
}

// Turns a 1-based position into a 0-based one, so 7 becomes 6. Zero stays 0, because the unsigned
// subtraction would otherwise wrap to 4294967295.
std::uint32_t from_one(std::uint32_t position) noexcept { return position > 0 ? position - 1 : 0; }

// An empty prefix gives the bare name, so paths at the root have no leading dot. "a.b" and "c"
// give "a.b.c", with 3 + 1 + 1 characters reserved before the appends.
std::string dotted(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string path;
  path.reserve(prefix.size() + 1 + name.size());
  path.append(prefix).append(".").append(name);
  return path;
}

// Judges by the outermost expression's kind and evaluates nothing: `3` is a number, while `1 + 2`
// is a binary expression and stays unknown. An empty initializer must be caught before its kind is
// asked.
ValueHint hint_of(const Expr& initializer) noexcept {
  if (!initializer) return ValueHint::unknown;
  switch (initializer.kind()) {
    case ExprKind::boolean_literal: return ValueHint::bool_;
    case ExprKind::number_literal: return ValueHint::number;
    case ExprKind::string_literal: return ValueHint::string;
    case ExprKind::list_literal: return ValueHint::list;
    case ExprKind::set_literal: return ValueHint::set;
    case ExprKind::map_literal: return ValueHint::map;
    case ExprKind::instance: return ValueHint::instance;
    default: return ValueHint::unknown;
  }
}

// Gives an empty view for anything but an instance expression, so callers can store the result
// without testing the kind themselves.
std::string_view instance_class_of(const Expr& initializer) noexcept {
  if (!initializer || initializer.kind() != ExprKind::instance) return {};
  return initializer.instance().class_name();
}

// Line numbers are narrowed from 64 to 32 bits here. Variable declarations pass a hint and a value
// text; loop captures, parameters and nested enums, functions and classes rely on the defaults.
void add_scoped(SymbolCollector& collector, std::string_view name, std::uint64_t line, LineScope scope, DefinitionKind kind,
                ValueHint hint = ValueHint::unknown, std::string_view value_text = {}) {
  ScopedVariable& variable = collector.symbols.scoped_variables.emplace_back();
  variable.name = name;
  variable.declaration_line = static_cast<std::uint32_t>(line);
  variable.scope_first_line = static_cast<std::uint32_t>(scope.first);
  variable.scope_last_line = static_cast<std::uint32_t>(scope.last);
  variable.value_text = value_text;
  variable.value_hint = hint;
  variable.kind = kind;
}

// Callers finish filling the returned reference before they add another definition, so they don't
// depend on it surviving growth of the list.
Definition& add_definition(SymbolCollector& collector, std::string_view name, const lang::Token& at,
                           DefinitionKind kind) {
  Definition& definition = collector.symbols.definitions.emplace_back();
  definition.name = name;
  definition.line = at.line;
  definition.column = at.column;
  definition.kind = kind;
  return definition;
}

// The path's text has to outlive this call. Callers therefore pass the path held by an outline
// node, or a string stored through the collector's `keep`, rather than the temporary that `dotted`
// returns.
Definition& add_flow_path(SymbolCollector& collector, std::string_view path, const lang::Token& at,
                          const lang::LineId& line_id, bool line_id_written) {
  Definition& definition = add_definition(collector, path, at, DefinitionKind::flow_path);
  definition.line_id = line_id;
  definition.line_id_written = line_id_written;
  definition.flow_target = true;
  return definition;
}

// A new outline node under `parent`, or among the outline's roots.
SymbolNode& attach_node(SymbolCollector& collector, SymbolNode* parent, SymbolNode::Kind kind, std::string_view name,
                        std::string_view prefix, std::uint64_t first_line, std::uint64_t last_line) {
  // The node is allocated on its own, so its address and path text stay put while the sibling list
  // grows. The walk depends on this: it holds the node as parent, and a view of its path as
  // prefix, while children are added.
  auto node = std::make_unique<SymbolNode>();
  node->name = name;
  node->path = dotted(prefix, name);
  node->first_line = first_line;
  node->last_line = last_line;
  node->kind = kind;
  node->parent = parent;
  // The chosen list takes ownership of the node; the parent pointer stored in it is only a link
  // back.
  auto& siblings = parent ? parent->children : collector.symbols.outline;
  return *siblings.emplace_back(std::move(node));
}

// Counts a switch or function the walk is inside while it lives.
class LocalBody {
 public:
  // A counter is needed because these bodies nest: a switch inside a function raises the depth to
  // 2, and leaving the switch brings it back to 1. The destructor also runs on the `break` that
  // leaves a case's block.
  explicit LocalBody(SymbolCollector& collector) noexcept : m_collector(collector) { ++collector.local_depth; }
  ~LocalBody() { --m_collector.local_depth; }
  // A copy would lower the depth a second time for a single increase.
  LocalBody(const LocalBody&) = delete;
  LocalBody& operator=(const LocalBody&) = delete;

 private:
  SymbolCollector& m_collector;
};

// Each recursive call below passes `top_level` as false, even for a plain block. Enums, functions,
// classes and variables found deeper therefore become scoped variables instead of definitions, and
// a nested bough gets its flow path and outline node without a bough definition.
void collect_definition(const Stmt& stmt, LineScope scope, SymbolNode* parent, std::string_view prefix, bool top_level,
                        SymbolCollector& collector) {
  switch (stmt.kind()) {
    case StmtKind::block:
      // A plain block opens no scope: what it declares is the enclosing scope's.
      collect_definitions(stmt.block().statements(), scope, parent, prefix, false, collector);
      break;
    // The flag holds when no bough or named fork has added to the prefix and no switch or function
    // encloses the include. An `if` or a loop changes neither, so an include inside one still
    // passes, with that body's line range.
    case StmtKind::include:
      // An include adds nothing to the outline; where it stands says whose names the
      // file it takes declares.
      collector.symbols.includes.push_back(IncludeSite{std::string(stmt.include().path()),
                                                       prefix.empty() && collector.local_depth == 0,
                                                       static_cast<std::uint32_t>(scope.first),
                                                       static_cast<std::uint32_t>(scope.last)});
      break;
    case StmtKind::bough: {
      const lang::BoughStmt bough = stmt.bough();
      const lang::Token name_token = bough.name_token();
      const std::uint64_t first = name_token.line;
      const std::uint64_t last = last_line_of(bough.body(), first);
      // A top-level bough enters the definitions twice, once under its bare name and once as a
      // flow path.
      if (top_level) add_definition(collector, bough.name(), name_token, DefinitionKind::bough);
      SymbolNode& node = attach_node(collector, parent, SymbolNode::Kind::bough, bough.name(), prefix, first, last);
      add_flow_path(collector, node.path, name_token, bough.line_id(), bough.has_line_id());
      collect_definitions(bough.body(), {first, last}, &node, node.path, false, collector);
      break;
    }
    case StmtKind::choice: {
      const lang::ChoiceStmt choice = stmt.choice();
      // This has to be a named local: for a choice without a name, `name` can point into its text,
      // which must still exist when the path is joined below.
      const io::LineId line_id = choice.line_id();
      const std::string_view name = choice.name().empty() ? line_id.text() : choice.name();
      // The joined path is a temporary, so `keep` gives it storage that lasts. The name counts as
      // made up only if the choice has neither a name nor a written line ID.
      add_flow_path(collector, collector.keep(dotted(prefix, name)), stmt.token(), line_id, choice.has_line_id())
          .made_up_name = choice.name().empty() && !choice.has_line_id();
      // The choice's own name stays out of the prefix: under bough `a`, a choice `y` inside choice
      // `x` gets "a.y", not "a.x.y". The scope keeps the enclosing first line and ends at the
      // choice's last statement.
      collect_definitions(choice.body(), {scope.first, last_line_of(choice.body(), scope.first)}, parent,
                          prefix, false, collector);
      break;
    }
    // The speaker is added for each dialogue statement that has one, so repeated names reach the
    // list as they occur.
    case StmtKind::dialogue:
      if (!stmt.dialogue().speaker().empty()) collector.symbols.speaker_names.emplace_back(stmt.dialogue().speaker());
      break;
    case StmtKind::enum_: {
      const lang::EnumStmt enumeration = stmt.enum_();
      // A nested enum keeps its name and line range; its values are gathered only at the top
      // level.
      if (!top_level) {
        add_scoped(collector, enumeration.name(), enumeration.name_token().line, scope, DefinitionKind::enum_);
        break;
      }
      Definition& definition =
          add_definition(collector, enumeration.name(), enumeration.name_token(), DefinitionKind::enum_);
      definition.enum_values = std::make_unique<EnumValues>();
      for (const lang::TokenView value : enumeration.values()) definition.enum_values->values.emplace_back(value.text());
      break;
    }
    case StmtKind::for_: {
      const lang::ForStmt loop = stmt.for_();
      const LineScope body{stmt.line(), last_line_of(loop.body(), stmt.line())};
      add_scoped(collector, loop.capture(), loop.capture_token().line, body, DefinitionKind::variable);
      collect_definitions(loop.body(), body, parent, prefix, false, collector);
      break;
    }
    case StmtKind::fork: {
      const lang::ForkStmt fork = stmt.fork();
      // An unnamed fork takes its line ID's text as the last part of its path and gets no outline
      // node. Its body keeps the enclosing parent, prefix and scope, so the choices in it hang
      // directly off the surrounding path.
      if (fork.name().empty()) {
        const io::LineId line_id = fork.line_id();
        add_flow_path(collector, collector.keep(dotted(prefix, line_id.text())), stmt.token(), line_id, fork.has_line_id())
            .made_up_name = !fork.has_line_id();
        collect_definitions(fork.body(), scope, parent, prefix, false, collector);
        break;
      }
      // The fork's head ends on its name (or on the line ID written after it).
      const std::uint64_t name_line = fork.head_token().line;
      SymbolNode& node =
          attach_node(collector, parent, SymbolNode::Kind::fork, fork.name(), prefix, stmt.line(), name_line);
      add_flow_path(collector, node.path, stmt.token(), fork.line_id(), fork.has_line_id());
      // The name closes the fork, so its line also ends the body's scope. Unlike a choice, a named
      // fork extends the prefix: a choice `c` in fork `f` of bough `a` gets "a.f.c".
      collect_definitions(fork.body(), {scope.first, name_line}, &node, node.path, false, collector);
      break;
    }
    case StmtKind::function: {
      const lang::FunctionStmt function = stmt.function();
      const lang::Token name_token = function.name_token();
      const std::uint64_t line = name_token.line;
      if (top_level) {
        Definition& definition = add_definition(collector, function.name(), name_token, DefinitionKind::function);
        if (!function.parameters().empty()) {
          std::vector<std::string_view> names;
          names.reserve(function.parameters().size());
          for (const lang::TokenView parameter : function.parameters()) names.push_back(parameter.text());
          // The local vector dies with this block, so the collector takes the list over and the
          // definition refers to the kept one.
          definition.parameters = collector.keep_list(std::move(names));
        }
      } else {
        add_scoped(collector, function.name(), line, scope, DefinitionKind::function);
      }
      // An extern function has no body for its parameters to be visible in, so the case ends once
      // its name is recorded, before the local depth is raised.
      if (function.is_extern()) break;
      const LocalBody local(collector);
      // Parameters share the body's range, which starts on the name's line. The function's own
      // name was recorded above for the file or the enclosing scope, so it is visible outside the
      // body too.
      const LineScope body{line, last_line_of(function.body(), line)};
      for (const lang::TokenView parameter : function.parameters()) {
        add_scoped(collector, parameter.text(), line, body, DefinitionKind::variable);
      }
      collect_definitions(function.body(), body, parent, prefix, false, collector);
      break;
    }
    case StmtKind::if_: {
      const lang::IfStmt branch = stmt.if_();
      const std::uint64_t line = stmt.line();
      collect_definitions(branch.then_body(), {line, last_line_of(branch.then_body(), line)}, parent, prefix,
                          false, collector);
      if (branch.else_body()) {
        collect_definitions(*branch.else_body(), {line, last_line_of(*branch.else_body(), line)}, parent,
                            prefix, false, collector);
      }
      break;
    }
    case StmtKind::class_: {
      const lang::ClassStmt klass = stmt.class_();
      if (top_level) {
        Definition& definition = add_definition(collector, klass.name(), klass.name_token(), DefinitionKind::class_);
        definition.class_members = std::make_unique<ClassMembers>();
        ClassMembers& members = *definition.class_members;
        for (const lang::TokenView field : klass.field_names()) members.fields.emplace_back(field.text());
        for (const Stmt& method : klass.methods()) {
          // The methods come as a general statement list, so the kind must be checked before a
          // statement is read as a function.
          if (method.kind() == StmtKind::function) members.methods.emplace_back(method.function().name());
        }
      } else {
        add_scoped(collector, klass.name(), klass.name_token().line, scope, DefinitionKind::class_);
      }
      // Since `top_level` is false here, each method is also recorded as a scoped function over
      // the class's enclosing scope, and its parameters and locals are collected by the function
      // case.
      collect_definitions(klass.methods(), scope, parent, prefix, false, collector);
      break;
    }
    case StmtKind::variable: {
      const lang::VariableStmt variable = stmt.variable();
      const ValueHint hint = hint_of(variable.value());
      // A nested variable keeps its line range, hint and instance class; mutability is recorded
      // only for top-level ones.
      if (!top_level) {
        add_scoped(collector, variable.name(), variable.name_token().line, scope, DefinitionKind::variable, hint,
                   instance_class_of(variable.value()));
        break;
      }
      Definition& definition =
          add_definition(collector, variable.name(), variable.name_token(), DefinitionKind::variable);
      definition.value_hint = hint;
      definition.value_text = instance_class_of(variable.value());
      definition.has_value = true;
      definition.is_mutable = variable.is_mutable();
      break;
    }
    case StmtKind::while_: {
      const std::uint64_t line = stmt.line();
      collect_definitions(stmt.while_().body(), {line, last_line_of(stmt.while_().body(), line)}, parent,
                          prefix, false, collector);
      break;
    }
    case StmtKind::switch_: {
      // Raising the depth for the prongs keeps an include inside one from counting as file-level.
      const LocalBody local(collector);
      collect_definitions(stmt.switch_().prongs(), scope, parent, prefix, false, collector);
      break;
    }
    case StmtKind::prong:
      collect_definitions(stmt.prong().body(), {scope.first, last_line_of(stmt.prong().body(), scope.first)},
                          parent, prefix, false, collector);
      break;
    default:
      break;  // expressions, diverts, returns, fin, break, continue, comments
  }
}

void record(SymbolCollector& collector, std::string_view name, const lang::Token& at, SpanKind kind) {
  collector.add_use(name, at.line, at.column);
  collector.symbols.spans.push_back(
      SymbolSpan{from_one(at.line), from_one(at.column), static_cast<std::uint32_t>(name.size()), kind});
}

bool is_parameter(std::string_view name, std::span<const std::string_view> parameters) noexcept {
  return std::find(parameters.begin(), parameters.end(), name) != parameters.end();
}

// Elements go on without the empty test that `walk` makes, so the list must hold no empty
// expressions.
void walk_all(const lang::ExprList& expressions, SymbolCollector& collector, std::span<const std::string_view> parameters) {
  for (const Expr& expression : expressions) collect_expression_refs(expression, collector, parameters);
}

// Takes the optional parts of a statement, such as a variable's initializer, and skips those that
// are absent.
void walk(const Expr& expression, SymbolCollector& collector, std::span<const std::string_view> parameters) {
  if (expression) collect_expression_refs(expression, collector, parameters);
}

// Both sides, the left one first.
void walk_both(const Expr& left, const Expr& right, SymbolCollector& collector, std::span<const std::string_view> parameters) {
  walk(left, collector, parameters);
  walk(right, collector, parameters);
}

void collect_reference(const Stmt& stmt, SymbolCollector& collector, std::span<const std::string_view> parameters) {
  switch (stmt.kind()) {
    case StmtKind::block: collect_references(stmt.block().statements(), collector, parameters); break;
    case StmtKind::bough:
      record(collector, stmt.bough().name(), stmt.bough().name_token(), SpanKind::bough);
      // Parameter names belong to a function's body, so a bough's body starts with none.
      collect_references(stmt.bough().body(), collector, {});
      break;
    case StmtKind::choice:
      walk(stmt.choice().content(), collector, parameters);
      collect_references(stmt.choice().body(), collector, parameters);
      break;
    case StmtKind::dialogue:
      // The speaker stands right after the opening colon.
      if (!stmt.dialogue().speaker().empty()) {
        // The colon's 1-based column equals the 0-based column of the character after it, so no
        // conversion is needed: a colon in column 5 puts the speaker at 0-based column 5. A
        // missing column of 0 is treated as 1.
        const std::uint32_t column = stmt.token().column > 0 ? stmt.token().column : 1;
        collector.symbols.spans.push_back(SymbolSpan{from_one(static_cast<std::uint32_t>(stmt.line())), column,
                                                     static_cast<std::uint32_t>(stmt.dialogue().speaker().size()),
                                                     SpanKind::speaker});
      }
      walk(stmt.dialogue().content(), collector, parameters);
      break;
    case StmtKind::enum_: record(collector, stmt.enum_().name(), stmt.enum_().name_token(), SpanKind::enum_); break;
    case StmtKind::expression: walk(stmt.expression().expr(), collector, parameters); break;
    case StmtKind::return_: walk(stmt.return_().value(), collector, parameters); break;
    case StmtKind::for_:
      walk(stmt.for_().iterable(), collector, parameters);
      collect_references(stmt.for_().body(), collector, parameters);
      break;
    case StmtKind::fork: collect_references(stmt.fork().body(), collector, parameters); break;
    case StmtKind::while_:
      walk(stmt.while_().condition(), collector, parameters);
      collect_references(stmt.while_().body(), collector, parameters);
      break;
    case StmtKind::switch_:
      walk(stmt.switch_().subject(), collector, parameters);
      collect_references(stmt.switch_().prongs(), collector, parameters);
      break;
    case StmtKind::prong:
      walk_all(stmt.prong().values(), collector, parameters);
      collect_references(stmt.prong().body(), collector, parameters);
      break;
    case StmtKind::function: {
      const lang::FunctionStmt function = stmt.function();
      record(collector, function.name(), function.name_token(), SpanKind::function);
      // This list replaces the enclosing function's rather than adding to it, so inside a nested
      // function an outer parameter is marked as a plain variable. The vector must live until the
      // body has been walked, because the walk only views it.
      std::vector<std::string_view> names;
      names.reserve(function.parameters().size());
      for (const lang::TokenView parameter : function.parameters()) names.push_back(parameter.text());
      collect_references(function.body(), collector, names);
      break;
    }
    case StmtKind::if_:
      walk(stmt.if_().condition(), collector, parameters);
      collect_references(stmt.if_().then_body(), collector, parameters);
      if (stmt.if_().else_body()) collect_references(*stmt.if_().else_body(), collector, parameters);
      break;
    case StmtKind::divert:
      // Each part of the path is recorded at its own token, so a divert to `a.b.c` gives three
      // uses and three spans.
      for (const lang::TokenView part : stmt.divert().path()) {
        record(collector, part.text(), part.token(), SpanKind::divert_target);
      }
      break;
    case StmtKind::class_: {
      const lang::ClassStmt klass = stmt.class_();
      record(collector, klass.name(), klass.name_token(), SpanKind::class_);
      // Field values are walked with the surrounding function's parameters, while methods start
      // with none and bring in their own.
      walk_all(klass.field_values(), collector, parameters);
      collect_references(klass.methods(), collector, {});
      break;
    }
    case StmtKind::variable:
      record(collector, stmt.variable().name(), stmt.variable().name_token(), SpanKind::variable);
      walk(stmt.variable().value(), collector, parameters);
      break;
    default:
      break;  // includes, return void, fin, break, continue, comments
  }
}

}  // namespace

// Statements are taken in source order, so the lists built here follow the order of the file.
void collect_definitions(const lang::StmtList& statements, LineScope scope, SymbolNode* parent,
                         std::string_view prefix, bool top_level, SymbolCollector& collector) {
  for (const Stmt& stmt : statements) collect_definition(stmt, scope, parent, prefix, top_level, collector);
}

void collect_references(const lang::StmtList& statements, SymbolCollector& collector,
                        std::span<const std::string_view> parameters) {
  for (const Stmt& stmt : statements) collect_reference(stmt, collector, parameters);
}

// The expression must not be empty, as its kind is read at once; callers with an optional one go
// through `walk`.
void collect_expression_refs(const lang::Expr& expression, SymbolCollector& collector,
                             std::span<const std::string_view> parameters) {
  switch (expression.kind()) {
    case ExprKind::variable: {
      const std::string_view name = expression.variable().name();
      record(collector, name, expression.token(), is_parameter(name, parameters) ? SpanKind::parameter : SpanKind::variable);
      break;
    }
    case ExprKind::function_call: {
      // A plain name being called is marked as a function even if it is also a parameter. Any
      // other callee is walked as an expression: in `f(1)(2)` the outer callee is itself a call,
      // and walking it records `f`.
      const Expr callee = expression.function_call().callee();
      if (callee && callee.kind() == ExprKind::variable) {
        record(collector, callee.variable().name(), callee.token(), SpanKind::function);
      } else {
        walk(callee, collector, parameters);
      }
      walk_all(expression.function_call().arguments(), collector, parameters);
      break;
    }
    case ExprKind::instance:
      record(collector, expression.instance().class_name(), expression.instance().class_name_token(), SpanKind::class_);
      walk_all(expression.instance().field_values(), collector, parameters);
      break;
    // Only the expressions embedded in the string are walked; its literal text gives no uses or
    // spans.
    case ExprKind::string_literal: walk_all(expression.string_literal().expressions(), collector, parameters); break;
    case ExprKind::list_literal: walk_all(expression.list_literal().elements(), collector, parameters); break;
    case ExprKind::set_literal: walk_all(expression.set_literal().elements(), collector, parameters); break;
    // The entries are expressions too, and each map entry comes back through the case below, key
    // before value.
    case ExprKind::map_literal: walk_all(expression.map_literal().entries(), collector, parameters); break;
    case ExprKind::map_entry: walk_both(expression.map_entry().key(), expression.map_entry().value(), collector, parameters); break;
    case ExprKind::range: walk_both(expression.range().from(), expression.range().to(), collector, parameters); break;
    case ExprKind::indexer: walk_both(expression.indexer().target(), expression.indexer().index(), collector, parameters); break;
    case ExprKind::binary: walk_both(expression.binary().left(), expression.binary().right(), collector, parameters); break;
    case ExprKind::unary: walk(expression.unary().operand(), collector, parameters); break;
    case ExprKind::ternary:
      walk(expression.ternary().condition(), collector, parameters);
      walk(expression.ternary().then_branch(), collector, parameters);
      walk(expression.ternary().else_branch(), collector, parameters);
      break;
    default:
      break;  // extern, booleans, numbers, nil
  }
}

FileSymbols collect_file_statements(const lang::StmtList& statements) {
  // One collector per thread, so its lists and tables keep their room from file to file.
  thread_local SymbolCollector collector;
  // An empty file has no last statement to take the scope's end from, so both walks are skipped
  // and `finish` still supplies the result.
  if (!statements.empty()) {
    collect_definitions(statements, {1, statements.back().line()}, nullptr, {}, true, collector);
    collect_references(statements, collector, {});
  }
  // The next file on this thread uses the same collector, so a run has to end with `finish`. The
  // local depth is already back where it started, since the guards are gone by now.
  return collector.finish();
}

}  // namespace bh::analysis
