// The declaration pass: before any code is generated, every bough, fork and choice gets a
// visit counter (a global) and an anchor constant under its dotted name, and every enum,
// function and class a named placeholder constant, so code can refer to elements defined
// further down or in another file. The first name declared twice ends the compilation
// with one error that points at the earlier declaration.

#include "compiler/codegen.h"
#include "fmt/format.h"
#include "vm/object.h"

namespace bh::compiler {

namespace {

// The note of a duplicate: the earlier declaration of the qualified name, else of the name
// as shown, else none (a name taken by a builtin has no declaring statement).
std::optional<std::string> duplicate_note(const Compiler& compiler, std::string_view shown_name) {
  std::string qualified = qualify_name(compiler, shown_name);
  if (std::optional<std::string> note = format_previous_declaration(compiler, qualified)) return note;
  return format_previous_declaration(compiler, shown_name);
}

Status report_duplicate(Compiler& compiler, std::string_view what, std::string_view shown_name,
                        const lang::Stmt& statement, std::optional<lang::Token> name_token) {
  return report_error(compiler, statement.token(), fmt::format("{} '{}' is already declared", what, shown_name),
                      name_token, duplicate_note(compiler, shown_name));
}

// Where the text of an element's dotted name is: in a buffer of the declaration pass, or
// already in a text of the module, which outlives the program; or nowhere, for a fork or
// choice named by the ID its parse gave it (see PendingAnchor::UNNAMED).
enum class NameText : std::uint8_t { temporary, in_module, none };

// Starts a run of pending anchors when the one before came from another file.
void note_anchor_file(Compiler& compiler, const lang::SyntaxTree& tree) {
  std::vector<AnchorFileRun>& runs = compiler.anchor_file_runs;
  if (!runs.empty() && runs.back().file_index == tree.file_index) return;
  runs.push_back(AnchorFileRun{static_cast<std::uint32_t>(compiler.pending_anchors.size()), tree.file_index,
                               tree.line_id_seed, tree.written_ids});
}

// Declares the visit counter and the anchor constant of a bough, fork or choice, whose
// object is made later (see PendingAnchor). The counter carries the line ID only when the
// source writes one: the random ID a parse gives an unstamped statement changes with
// every parse, and a save keyed by it could never find the counter again.
Result<std::uint32_t> declare_anchor(Compiler& compiler, std::string_view dotted, NameText text,
                                     const lang::Stmt& statement, const lang::LineIdView& line) {
  const bool has_line_id = line.has_line_id();
  if (text != NameText::none && compiler.global_names.contains(dotted)) return fail(Error::SymbolAlreadyDeclared);
  const std::optional<std::uint32_t> parent = compiler.enclosing_anchor;
  // The first element inside another is declared right after it, so its name can extend
  // the enclosing one's in place. An element named by its parse's ID keeps no name yet.
  const std::string_view dotted_name =
      text == NameText::in_module ? dotted
      : text == NameText::none    ? std::string_view()
      : parent                    ? compiler.module.arena.copy_string_after(compiler.enclosing_anchor_name, dotted)
                                  : compiler.module.arena.copy_string(dotted);
  // A counter takes its slot without a symbol: the global scope finds the counters of
  // top-level elements by their names (Scope::find_counters_with).
  if (compiler.global_scope->count == 0xFFFFFFFFu) return fail(Error::OutOfMemory);
  const std::uint32_t slot = compiler.global_scope->count++;
  // The record's position stands for its counter's slot.
  if (slot != compiler.pending_anchors.size()) return fail(Error::NotInitialized);
  if (has_line_id) {
    if (compiler.written_counter_ids.size() <= slot) compiler.written_counter_ids.resize(slot + 1, false);
    compiler.written_counter_ids[slot] = true;
  }

  PendingAnchor pending;
  pending.parent = parent.value_or(PendingAnchor::NO_PARENT);
  pending.start = statement.start();
  pending.written = line.written_id_place();
  std::uint32_t constant = 0;
  if (text == NameText::none) {
    pending.written = PendingAnchor::UNNAMED;
    BH_TRY_ASSIGN(constant, add_constant(compiler, vm::Value{}));
  } else {
    // Its declaring statement is found from the record (see `declaration_place`).
    BH_TRY_ASSIGN(constant, add_named_constant(compiler, dotted_name, vm::Value{}, nullptr));
  }
  note_anchor_file(compiler, statement.tree());
  std::vector<AnchorConstantRun>& runs = compiler.anchor_constant_runs;
  const auto position = static_cast<std::uint32_t>(compiler.pending_anchors.size());
  if (runs.empty() || runs.back().constant + (position - runs.back().first) != constant) {
    runs.push_back(AnchorConstantRun{position, constant});
  }
  compiler.pending_anchors.push_back(pending);
  compiler.enclosing_anchor_name = dotted_name;
  return constant;
}

Status declare_body(Compiler& compiler, lang::StmtList body) {
  for (const lang::Stmt& statement : body) BH_TRY(declare_symbols(compiler, statement));
  return {};
}

// Where a duplicate element's name is shown: a bough's name, a fork's head; a choice has
// none of its own.
std::optional<lang::Token> element_name_token(const lang::Stmt& statement) {
  if (statement.kind() == lang::StmtKind::bough) return statement.bough().name_token();
  if (statement.kind() == lang::StmtKind::fork) return statement.fork().head_token();
  return std::nullopt;
}

// Declares a bough, fork or choice named `name` and then what its body holds.
Status declare_element(Compiler& compiler, const lang::Stmt& statement, std::string_view what, std::string_view name,
                       const lang::LineIdView& line, lang::StmtList body) {
  // A top-level bough's dotted name is its name, which views the source: a story of many
  // small boughs keeps no copy of each.
  const bool named_in_source = statement.kind() == lang::StmtKind::bough && compiler.bough_path.empty();
  const bool unnamed = is_unnamed_element(statement);
  const std::string qualified = named_in_source || unnamed ? std::string() : qualify_name(compiler, name);
  const std::string_view dotted = named_in_source ? name : std::string_view(qualified);
  const std::string_view outer_name = compiler.enclosing_anchor_name;
  const NameText text = named_in_source ? NameText::in_module : unnamed ? NameText::none : NameText::temporary;
  Result<std::uint32_t> declared = declare_anchor(compiler, dotted, text, statement, line);
  if (!declared.ok()) {
    if (declared.error() != Error::SymbolAlreadyDeclared) return fail(declared.error());
    return report_duplicate(compiler, what, name, statement, element_name_token(statement));
  }
  BoughPathEntry entry(compiler, name);
  const std::optional<std::uint32_t> outer = compiler.enclosing_anchor;
  compiler.enclosing_anchor = declared.value();
  Status status = declare_body(compiler, body);
  compiler.enclosing_anchor = outer;
  compiler.enclosing_anchor_name = outer_name;
  return status;
}

Status declare_fork(Compiler& compiler, const lang::Stmt& statement) {
  const lang::ForkStmt fork = statement.fork();
  if (fork.name().empty() && compiler.bough_path.empty()) {
    return report_error(compiler, statement.token(), "fork must be inside a bough", fork.head_token());
  }
  const io::LineId line_id = fork.line_id();
  std::string_view name = fork.name().empty() ? line_id.text() : fork.name();
  return declare_element(compiler, statement, "Fork", name, fork, fork.body());
}

// Enums, classes and functions: a placeholder constant under the qualified name, which is
// kept in the module's arena (and in `kept`, when given).
Status declare_placeholder(Compiler& compiler, const lang::Stmt& statement, std::string_view what,
                           std::string_view name, const lang::Token& name_token, std::string_view* kept = nullptr) {
  const std::string_view dotted = compiler.module.arena.copy_string(qualify_name(compiler, name));
  if (kept != nullptr) *kept = dotted;
  const lang::Token statement_token = statement.token();
  auto added = add_named_constant(compiler, dotted, vm::Value::nil(), &statement_token);
  if (added.ok()) return {};
  if (added.error() != Error::SymbolAlreadyDeclared) return fail(added.error());
  return report_duplicate(compiler, what, dotted, statement, name_token);
}

// A class or enum, also recorded for a use that comes before its statement (see
// DeclaredType).
Status declare_type(Compiler& compiler, const lang::Stmt& statement, std::string_view what, std::string_view name,
                    const lang::Token& name_token) {
  std::string_view dotted;
  BH_TRY(declare_placeholder(compiler, statement, what, name, name_token, &dotted));
  const std::optional<std::uint32_t> index = compiler.global_names.find(dotted);
  if (!index) return fail(Error::NotInitialized);
  record_declared_type(compiler, *index, statement, dotted);
  return {};
}

Status declare_function(Compiler& compiler, const lang::Stmt& statement) {
  const lang::FunctionStmt function = statement.function();
  BH_TRY(check_count(compiler, function.parameters().size(), 255, statement, "parameters"));
  std::string_view qualified;
  BH_TRY(declare_placeholder(compiler, statement, "Function", function.name(), function.name_token(), &qualified));
  const auto arity = static_cast<std::uint8_t>(function.parameters().size());
  // A name declared twice ended the compilation above, so this one is new.
  compiler.function_arities.insert(qualified, arity);
  if (!function.is_extern()) return {};

  BH_TRY_ASSIGN(vm::ExternFunctionObject * object,
                compiler.program.objects.make<vm::ExternFunctionObject>(vm::ObjectId::zero()));
  object->name = function.name();
  object->arity = arity;
  BH_TRY(add_constant(compiler, vm::Value::from_object(object)));
  return {};
}

}  // namespace

Status declare_symbols(Compiler& compiler, const lang::Stmt& statement) {
  NestingGuard nesting(compiler);
  if (nesting.too_deep()) return report_too_deep(compiler, statement.token());

  switch (statement.kind()) {
    case lang::StmtKind::bough: {
      const lang::BoughStmt bough = statement.bough();
      return declare_element(compiler, statement, "Bough", bough.name(), bough, bough.body());
    }
    case lang::StmtKind::choice: {
      const lang::ChoiceStmt choice = statement.choice();
      const io::LineId line_id = choice.line_id();
      std::string_view name = choice.name().empty() ? line_id.text() : choice.name();
      return declare_element(compiler, statement, "Choice", name, choice, choice.body());
    }
    case lang::StmtKind::fork: return declare_fork(compiler, statement);
    case lang::StmtKind::enum_:
      return declare_type(compiler, statement, "Enum", statement.enum_().name(), statement.enum_().name_token());
    case lang::StmtKind::class_:
      return declare_type(compiler, statement, "Class", statement.class_().name(), statement.class_().name_token());
    case lang::StmtKind::function: return declare_function(compiler, statement);
    case lang::StmtKind::include:
      return for_each_included_statement(
          compiler, statement, [&](const lang::Stmt& included) { return declare_symbols(compiler, included); });
    case lang::StmtKind::if_:
      BH_TRY(declare_body(compiler, statement.if_().then_body()));
      if (statement.if_().else_body()) BH_TRY(declare_body(compiler, *statement.if_().else_body()));
      return {};
    case lang::StmtKind::for_: return declare_body(compiler, statement.for_().body());
    case lang::StmtKind::while_: return declare_body(compiler, statement.while_().body());
    default: return {};
  }
}

}  // namespace bh::compiler
