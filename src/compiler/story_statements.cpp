// Story statements: boughs, dialogue lines, forks, choices, diverts and `fin`. Boughs,
// forks and choices work with the anchors the declaration pass registered: each one sets
// its anchor's entry offset and counts its visit with OP_VISIT; diverts and choices name
// their anchor by its constant index.
//
// Emitted sequences (T = a patched target; T0 is the anchor's entry offset):
//   bough      OP_JUMP T1; T0: OP_VISIT a; body; OP_END; T1:
//   dialogue   [tags]; [interpolations]; OP_LOC c, n; [speaker]; OP_DIALOGUE s, t
//              or, for a plain text without tags, OP_SAY_LINE c or OP_SAY_LINE_SPEAKER c, s
//   choice     [tags]; T0: [interpolations]; OP_LOC c, n; OP_CHOICE T2, u, a, t; OP_JUMP T3;
//              T2: OP_VISIT a; body; OP_END; T3:
//   fork       T0: OP_VISIT a; choices; OP_FORK
//   fork^      T0: OP_VISIT a; choices; OP_BACKUP T4, 1; OP_FORK; T4:
//   => P       [clean-up of open loops and switches]; OP_DIVERT a
//   =>^ P      OP_BACKUP T4, 0; OP_DIVERT a; T4:

#include <array>
#include <limits>

#include "compiler/codegen.h"
#include "fmt/format.h"

namespace bh::compiler {

namespace {

// The anchor of the element whose qualified name is `dotted`: its constant index and
// where its entry offset goes.
struct FoundAnchor {
  std::uint32_t index;
  std::uint32_t* entry;
};

// A missing anchor is reported at the statement, and at a bough's name.
Result<FoundAnchor> find_anchor(Compiler& compiler, const std::string& dotted, const lang::Stmt& statement) {
  const std::optional<std::uint32_t> index = is_unnamed_element(statement)
                                                 ? find_unnamed_anchor(compiler, statement)
                                                 : compiler.global_names.find_in_order(dotted, compiler.next_element_name);
  if (index) {
    if (std::uint32_t* entry = anchor_entry(compiler, *index)) return FoundAnchor{*index, entry};
  }
  std::optional<lang::Token> name_token;
  if (statement.kind() == lang::StmtKind::bough) name_token = statement.bough().name_token();
  Status reported = report_error(compiler, statement.token(), "Could not find anchor '" + dotted + "'", name_token,
                                 std::nullopt, suggest_anchor(compiler, dotted));
  return fail(reported.error());
}

Status check_tag_count(Compiler& compiler, const lang::Stmt& statement, std::size_t count) {
  return check_count(compiler, count, 255, statement, "tags");
}

Status emit_tags(Compiler& compiler, const lang::Stmt& statement, lang::TokenList tags) {
  BH_TRY(check_tag_count(compiler, statement, tags.size()));
  if (tags.empty()) return {};
  const lang::Token token = statement.token();
  for (const lang::Tag& tag : tags) BH_TRY(emit_string_constant(compiler, tag.text(), token));
  return {};
}

Status compile_body(Compiler& compiler, lang::StmtList body) {
  push_scope(compiler, ScopeKind::block);
  BH_TRY(check_reachability(compiler, body));
  return pop_scope(compiler);
}

// What leaving every open loop and switch of this body at once needs: the subjects and
// placeholders off the value stack and the iterators closed, innermost first.
void emit_leave_all(Compiler& compiler, const lang::Token& token) {
  for (auto kind = compiler.controls.rbegin(); kind != compiler.controls.rend(); ++kind) {
    if (*kind == ControlKind::while_loop) continue;
    emit_op(compiler, vm::OpCode::OP_POP, token);
    if (*kind == ControlKind::for_loop) emit_op(compiler, vm::OpCode::OP_ITER_END, token);
  }
}

}  // namespace

Status compile_bough(Compiler& compiler, const lang::Stmt& statement) {
  const lang::BoughStmt bough = statement.bough();
  const std::string dotted = qualify_name(compiler, bough.name());
  BoughPathEntry path(compiler, bough.name());
  // A bough is entered only through its anchor, never from the code around it, so none
  // of the enclosing loops or switches is open inside it.
  FreshBody body(compiler);

  const lang::Token token = statement.token();
  std::size_t jump = emit_jump(compiler, vm::OpCode::OP_JUMP, token);
  push_scope(compiler, ScopeKind::block);
  BH_TRY_ASSIGN(FoundAnchor found, find_anchor(compiler, dotted, statement));
  BH_TRY_ASSIGN(*found.entry, code_offset(compiler));
  emit_visit(compiler, found.index, token);
  BH_TRY(check_reachability(compiler, bough.body()));
  emit_op(compiler, vm::OpCode::OP_END, token);
  BH_TRY(pop_scope(compiler));
  return patch_to_here(compiler, jump);
}

Status compile_dialogue(Compiler& compiler, const lang::Stmt& statement) {
  const lang::DialogueStmt dialogue = statement.dialogue();
  const lang::Token token = statement.token();
  const lang::Expr content = dialogue.content();
  const lang::TokenList tags = dialogue.tags();
  const std::string_view speaker = dialogue.speaker();
  if (tags.empty()) {
    BH_TRY_ASSIGN(const std::optional<std::uint32_t> plain, add_plain_line(compiler, content, statement, dialogue));
    if (plain) {
      if (speaker.empty()) {
        emit_op(compiler, vm::OpCode::OP_SAY_LINE, content.token());
        emit_u32(compiler, *plain, token);
        return {};
      }
      BH_TRY_ASSIGN(const std::uint32_t speaker_constant, intern_string(compiler, speaker));
      emit_op(compiler, vm::OpCode::OP_SAY_LINE_SPEAKER, content.token());
      emit_u32(compiler, *plain, token);
      emit_operand_u32(compiler, speaker_constant, token);
      return {};
    }
  }
  BH_TRY(emit_tags(compiler, statement, tags));
  BH_TRY(emit_line_content(compiler, content, statement, dialogue, token));
  if (!speaker.empty()) BH_TRY(emit_string_constant(compiler, speaker, token));
  emit_op(compiler, vm::OpCode::OP_DIALOGUE, content.token());
  emit_u8(compiler, speaker.empty() ? 0 : 1, token);
  emit_u8(compiler, static_cast<std::uint8_t>(tags.size()), token);
  return {};
}

Status compile_choice(Compiler& compiler, const lang::Stmt& statement) {
  const lang::ChoiceStmt choice = statement.choice();
  const lang::Token token = statement.token();
  BH_TRY(emit_tags(compiler, statement, choice.tags()));

  const io::LineId line_id = choice.line_id();
  const std::string_view name = choice.name().empty() ? line_id.text() : choice.name();
  const std::string dotted = qualify_name(compiler, name);
  BoughPathEntry path(compiler, name);
  BH_TRY_ASSIGN(std::uint32_t entry, code_offset(compiler));
  BH_TRY_ASSIGN(FoundAnchor found, find_anchor(compiler, dotted, statement));
  *found.entry = entry;

  BH_TRY(emit_line_content(compiler, choice.content(), statement, choice, token));
  emit_op(compiler, vm::OpCode::OP_CHOICE, token);
  std::size_t target = emit_u32(compiler, JUMP_PLACEHOLDER, token);
  emit_u8(compiler, choice.unique() ? 1 : 0, token);
  emit_operand_u32(compiler, found.index, token);
  emit_u8(compiler, static_cast<std::uint8_t>(choice.tags().size()), token);
  std::size_t skip = emit_jump(compiler, vm::OpCode::OP_JUMP, token);

  BH_TRY(patch_to_here(compiler, target));
  push_scope(compiler, ScopeKind::block);
  emit_visit(compiler, found.index, token);
  BH_TRY(check_reachability(compiler, choice.body()));
  emit_op(compiler, vm::OpCode::OP_END, token);
  BH_TRY(pop_scope(compiler));
  return patch_to_here(compiler, skip);
}

Status compile_fork(Compiler& compiler, const lang::Stmt& statement) {
  const lang::ForkStmt fork = statement.fork();
  const lang::Token token = statement.token();
  if (fork.name().empty() && compiler.bough_path.empty()) return report_error(compiler, token, "fork must be inside a bough");

  const io::LineId line_id = fork.line_id();
  const std::string_view name = fork.name().empty() ? line_id.text() : fork.name();
  const std::string dotted = qualify_name(compiler, name);
  BoughPathEntry path(compiler, name);
  BH_TRY_ASSIGN(std::uint32_t entry, code_offset(compiler));
  BH_TRY_ASSIGN(FoundAnchor found, find_anchor(compiler, dotted, statement));
  *found.entry = entry;

  emit_visit(compiler, found.index, token);
  std::vector<SilentChoice> silent;
  if (!fork.backup()) silent = find_silent_choices(compiler, fork.body());
  BH_TRY(compile_body(compiler, fork.body()));
  if (!fork.backup()) {
    warn_silent_choices(compiler, silent);
    emit_op(compiler, vm::OpCode::OP_FORK, token);
    return {};
  }
  emit_op(compiler, vm::OpCode::OP_BACKUP, token);
  std::size_t back = emit_u32(compiler, JUMP_PLACEHOLDER, token);
  emit_u8(compiler, 1, token);
  emit_op(compiler, vm::OpCode::OP_FORK, token);
  return patch_to_here(compiler, back);
}

Status compile_divert(Compiler& compiler, const lang::Stmt& statement) {
  const lang::DivertStmt divert = statement.divert();
  const lang::Token token = statement.token();
  const lang::TokenList path = divert.path();
  if (compiler.function_depth > 0) {
    return report_error(compiler, token, "Cannot divert from inside a function", path[0].token(), std::nullopt,
                        std::string("call the function from a bough and divert there"));
  }
  // Most paths have a part or two: their texts go on the stack.
  std::array<std::string_view, 4> few;
  std::vector<std::string_view> many;
  if (path.size() > few.size()) many.resize(path.size());
  const std::span<std::string_view> parts = many.empty() ? std::span<std::string_view>(few.data(), path.size())
                                                         : std::span<std::string_view>(many);
  for (std::size_t i = 0; i < path.size(); ++i) parts[i] = path[i].text();
  std::optional<std::uint32_t> anchor = find_divert_target(compiler, parts);
  if (!anchor) {
    const std::string dotted = join_path(parts);
    return report_error(compiler, token, "Could not find path '" + dotted + "'", path[0].token(), std::nullopt,
                        suggest_anchor(compiler, dotted));
  }
  if (!divert.backup()) {
    emit_leave_all(compiler, token);
    emit_op_u32(compiler, vm::OpCode::OP_DIVERT, *anchor, token);
    return {};
  }
  emit_op(compiler, vm::OpCode::OP_BACKUP, token);
  std::size_t back = emit_u32(compiler, JUMP_PLACEHOLDER, token);
  emit_u8(compiler, 0, token);
  emit_op_u32(compiler, vm::OpCode::OP_DIVERT, *anchor, token);
  return patch_to_here(compiler, back);
}

void compile_fin(Compiler& compiler, const lang::Stmt& statement) {
  emit_op(compiler, vm::OpCode::OP_FIN, statement.token());
}

}  // namespace bh::compiler
