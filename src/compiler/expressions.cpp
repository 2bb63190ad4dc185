// Expressions: every expression leaves exactly one value on the stack once its code has
// run. Literals, operators, conditional expressions, variable reads and visit counts are
// compiled here; calls and member access are in calls.cpp, assignments and `new` in
// assignment.cpp.
//
// Equal number literals share one constant (by their bit pattern, so a literal never
// changes value) and member, field, tag and speaker names share one interned text each;
// string literals are never shared.

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "compiler/codegen.h"
#include "fmt/format.h"
#include "io/hash.h"

namespace bh::compiler {

namespace {

constexpr std::size_t U8_OPERAND_LIMIT = std::numeric_limits<std::uint8_t>::max();
constexpr std::size_t U16_LIMIT = std::numeric_limits<std::uint16_t>::max();

Status compile_number(Compiler& compiler, const lang::Expr& expression) {
  const float value = expression.number_literal().value();
  const auto bits = std::bit_cast<std::uint32_t>(value);
  std::uint32_t index = 0;
  if (auto found = compiler.number_constants.find(bits); found != compiler.number_constants.end()) {
    index = found->second;
  } else {
    BH_TRY_ASSIGN(index, add_constant(compiler, vm::Value::from_number(value)));
    compiler.number_constants.emplace(bits, index);
  }
  emit_op_u32(compiler, vm::OpCode::OP_CONSTANT, index, expression.token());
  return {};
}

Status compile_string(Compiler& compiler, const lang::Expr& expression) {
  return emit_format(compiler, expression, vm::OpCode::OP_STRING, vm::ObjectId::zero(), expression.token());
}

// A backslash and the byte after it become one byte: a line feed for "n", a carriage
// return for "r", a tab for "t", the byte itself for anything else; a backslash that ends
// the text stays. Notes where an escaped "{" landed when asked.
std::string unescape(std::string_view text, std::vector<std::size_t>* escaped_braces) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out.push_back(c);
      continue;
    }
    const char next = text[++i];
    if (next == '{' && escaped_braces != nullptr) escaped_braces->push_back(out.size());
    switch (next) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      default: out.push_back(next); break;
    }
  }
  return out;
}

// An escaped brace written before digits and a closing brace (\{0}) would read as a
// placeholder once the escape is gone. When the text has interpolations, each such brace
// becomes a placeholder of its own, numbered after the interpolations, whose value is the
// text "{". Returns the processed text and how many values it formats.
std::pair<std::string, std::size_t> format_text(std::string_view raw, std::size_t interpolations) {
  std::vector<std::size_t> escaped_braces;
  std::string out = unescape(raw, &escaped_braces);
  if (interpolations == 0 || escaped_braces.empty()) return {std::move(out), interpolations};

  const auto reads_as_placeholder = [&](std::size_t open) {
    const std::size_t close = out.find('}', open + 1);
    if (close == std::string::npos || close == open + 1 || close - open > 4) return false;
    return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(open + 1),
                       out.begin() + static_cast<std::ptrdiff_t>(close), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string brace = "{" + std::to_string(interpolations) + "}";
  std::string replaced;
  replaced.reserve(out.size() + 8);
  std::size_t copied = 0;
  bool any = false;
  for (std::size_t open : escaped_braces) {
    if (!reads_as_placeholder(open)) continue;
    replaced.append(out, copied, open - copied);
    replaced += brace;
    copied = open + 1;
    any = true;
  }
  if (!any) return {std::move(out), interpolations};
  replaced.append(out, copied, std::string::npos);
  return {std::move(replaced), interpolations + 1};
}

Status compile_collection(Compiler& compiler, const lang::Expr& expression, lang::ExprList items,
                          vm::OpCode op) {
  BH_TRY(check_count(compiler, items.size(), U16_LIMIT, expression, "items in one collection literal"));
  for (const lang::Expr& item : items) BH_TRY(compile_expression(compiler, item));
  const lang::Token token = expression.token();
  emit_op(compiler, op, token);
  emit_u16(compiler, static_cast<std::uint16_t>(items.size()), token);
  return {};
}

vm::OpCode binary_opcode(lang::BinaryOp op) noexcept {
  switch (op) {
    case lang::BinaryOp::add: return vm::OpCode::OP_ADD;
    case lang::BinaryOp::subtract: return vm::OpCode::OP_SUBTRACT;
    case lang::BinaryOp::multiply: return vm::OpCode::OP_MULTIPLY;
    case lang::BinaryOp::divide: return vm::OpCode::OP_DIVIDE;
    case lang::BinaryOp::modulus: return vm::OpCode::OP_MODULUS;
    case lang::BinaryOp::less_than:
    case lang::BinaryOp::greater_than: return vm::OpCode::OP_GREATER_THAN;
    case lang::BinaryOp::less_than_equal:
    case lang::BinaryOp::greater_than_equal: return vm::OpCode::OP_GREATER_THAN_EQUAL;
    case lang::BinaryOp::equal_to: return vm::OpCode::OP_EQUAL;
    case lang::BinaryOp::not_equal_to: return vm::OpCode::OP_NOT_EQUAL;
    case lang::BinaryOp::logical_and: return vm::OpCode::OP_AND;
    case lang::BinaryOp::logical_or: return vm::OpCode::OP_OR;
    default: return vm::OpCode::OP_END;  // not an operator with an opcode of its own
  }
}

// `a < b` is compiled as `b > a` (and `<=` as `>=`), so the right operand runs first.
// `and` and `or` evaluate both operands.
Status compile_binary(Compiler& compiler, const lang::Expr& expression) {
  const lang::BinaryExpr binary = expression.binary();
  if (lang::is_assignment(binary.op())) return compile_assignment(compiler, expression);
  const bool reversed = binary.op() == lang::BinaryOp::less_than || binary.op() == lang::BinaryOp::less_than_equal;
  BH_TRY(compile_expression(compiler, reversed ? binary.right() : binary.left()));
  BH_TRY(compile_expression(compiler, reversed ? binary.left() : binary.right()));
  const vm::OpCode op = binary_opcode(binary.op());
  if (op == vm::OpCode::OP_END) {
    const auto value = static_cast<unsigned>(binary.op());
    const std::string_view text = value < lang::BINARY_OP_COUNT ? lang::binary_op_text(binary.op()) : "+";
    return report_error(compiler, expression.token(), "Unknown operation '" + std::string(text) + "'", std::nullopt,
                        std::nullopt, std::nullopt, Error::IllegalOperation);
  }
  emit_op(compiler, op, expression.token());
  return {};
}

Status compile_ternary(Compiler& compiler, const lang::Expr& expression) {
  const lang::TernaryExpr ternary = expression.ternary();
  BH_TRY(compile_expression(compiler, ternary.condition()));
  const lang::Token token = expression.token();
  std::size_t to_else = emit_jump(compiler, vm::OpCode::OP_JUMP_IF_FALSE, token);
  BH_TRY(compile_expression(compiler, ternary.then_branch()));
  std::size_t to_end = emit_jump(compiler, vm::OpCode::OP_JUMP, token);
  BH_TRY(patch_to_here(compiler, to_else));
  BH_TRY(compile_expression(compiler, ternary.else_branch()));
  return patch_to_here(compiler, to_end);
}

// The names of A.B.C (or A[B][C] with bare names) in source order, when the indexer is a
// chain of names; a visit count can be read by such a path.
bool collect_member_path(const lang::Expr& expression, std::vector<std::string_view>& names) {
  lang::Expr node = expression;
  while (node.kind() == lang::ExprKind::indexer) {
    const lang::Expr index = node.indexer().index();
    if (index.kind() != lang::ExprKind::variable) return false;
    names.push_back(index.variable().name());
    node = node.indexer().target();
  }
  if (node.kind() != lang::ExprKind::variable) return false;
  names.push_back(node.variable().name());
  std::reverse(names.begin(), names.end());
  return true;
}

}  // namespace

Status compile_indexer(Compiler& compiler, const lang::Expr& expression, IndexerUse use) {
  std::vector<std::string_view> path;
  if (use == IndexerUse::value && collect_member_path(expression, path)) {
    if (auto index = find_divert_target(compiler, path)) {
      emit_op_u32(compiler, vm::OpCode::OP_GET_GLOBAL, *anchor_visit_global(compiler, *index), expression.token());
      return {};
    }
  }
  BH_TRY_ASSIGN(std::optional<std::uint32_t> name, compile_member_access(compiler, expression, use));
  (void)name;
  return {};
}

std::string unescape_string(std::string_view text) { return unescape(text, nullptr); }

namespace {

Status compile_interpolations(Compiler& compiler, const lang::Expr& literal) {
  const lang::StringLiteralExpr text = literal.string_literal();
  BH_TRY(check_count(compiler, text.expressions().size(), U8_OPERAND_LIMIT, literal, "interpolated values"));
  for (const lang::Expr& part : text.expressions()) BH_TRY(compile_expression(compiler, part));
  return {};
}

}  // namespace

namespace {

// Appends line `text_constant` to the program's line table, with the place of its ID
// (see vm::LineIdRun); its position there, OP_LOC's operand.
Result<std::uint32_t> add_line(Compiler& compiler, std::uint32_t text_constant, std::uint32_t id_place, bool written) {
  vm::CompiledProgram& program = compiler.program;
  const std::size_t line = program.line_texts.size();
  if (line >= 0xFFFFFFFFu) return fail(Error::OutOfMemory);
  // A failed allocation throws to the compile's entry point, which drops the program.
  program.line_texts.push_back(text_constant);
  program.line_id_places.push_back(id_place);
  program.line_id_written.push_back(written);
  return static_cast<std::uint32_t>(line);
}

// Starts a run of lines for `tree` when the line before came from another tree: another
// file, or a function body parsed on its own, which has written IDs of its own.
void note_line_file(Compiler& compiler, const lang::SyntaxTree& tree) {
  std::vector<vm::LineIdRun>& runs = compiler.program.line_id_runs;
  const std::byte* written_ids =
      tree.written_ids != nullptr ? reinterpret_cast<const std::byte*>(&tree.written_ids[0].id) : nullptr;
  if (!runs.empty() && runs.back().file_index == tree.file_index && runs.back().seed == tree.line_id_seed &&
      runs.back().written_ids == written_ids) {
    return;
  }
  vm::LineIdRun run;
  run.first_line = static_cast<std::uint32_t>(compiler.program.line_texts.size());
  run.file_index = tree.file_index;
  run.seed = tree.line_id_seed;
  run.written_ids = written_ids;
  run.written_stride = written_ids != nullptr ? sizeof(lang::WrittenLineRecord) : 0;
  runs.push_back(run);
}

// The constant of a line's text that needs no unescaping, a view of the module's text.
// The texts of many lines recur ("yes", "the river"); a line whose text a recent line had
// takes that line's constant. The table of recent texts has a fixed number of entries,
// found by the text's hash, each the latest text of its hash: a story whose lines all
// differ keeps no more than that table for them.
// A text that is not the module's own (`kept` false) is copied to the module's arena when
// a constant of its own is made for it.
Result<std::uint32_t> line_text_constant(Compiler& compiler, std::string_view text, bool kept) {
  constexpr std::size_t RECENT_LINE_TEXTS = 4096;
  static_assert((RECENT_LINE_TEXTS & (RECENT_LINE_TEXTS - 1)) == 0);
  std::vector<std::uint64_t>& recent = compiler.recent_line_texts;
  if (recent.empty()) recent.assign(RECENT_LINE_TEXTS, 0);
  // An entry holds the high half of its text's hash above its constant's index + 1, so a
  // text of another hash is told apart without reading the constants.
  const std::uint64_t hash = io::wyhash(text);
  const std::uint64_t tag = hash & 0xFFFFFFFF00000000u;
  std::uint64_t& entry = recent[hash & (RECENT_LINE_TEXTS - 1)];
  const std::vector<vm::Value>& constants = compiler.program.constants;
  const auto held = static_cast<std::uint32_t>(entry);
  if (held != 0 && (entry & 0xFFFFFFFF00000000u) == tag && held <= constants.size()) {
    const vm::Value earlier = constants[held - 1];
    if (earlier.is(vm::ValueTag::const_string) && earlier.as_const_string() == text) return held - 1;
  }
  if (!kept) text = compiler.module.arena.copy_string(text);
  BH_TRY_ASSIGN(std::uint32_t index, add_constant(compiler, vm::Value::from_const_string(text)));
  if (index < 0xFFFFFFFFu) entry = tag | (index + 1);
  return index;
}

}  // namespace

Status emit_format(Compiler& compiler, const lang::Expr& literal, vm::OpCode op, const vm::ObjectId& id,
                   const lang::Token& token) {
  const lang::StringLiteralExpr text = literal.string_literal();
  BH_TRY(compile_interpolations(compiler, literal));
  vm::StringObject* object = nullptr;
  std::size_t count = text.expressions().size();
  std::string_view template_text = text.template_(compiler.template_room);
  if (template_text.find('\\') == std::string_view::npos) {
    // Nothing to unescape: the constant views the template, which the module keeps (the
    // source text itself, or a copy in its arena for an interpolated string).
    if (text.interpolated()) template_text = compiler.module.arena.copy_string(template_text);
    BH_TRY_ASSIGN(object, compiler.program.objects.make<vm::StringObject>(id, vm::StringObject::Borrowed{},
                                                                          template_text));
  } else {
    auto [format, formatted] = format_text(template_text, text.expressions().size());
    count = formatted;
    if (count > text.expressions().size()) {
      BH_TRY(check_count(compiler, count, U8_OPERAND_LIMIT, literal, "interpolated values"));
      BH_TRY(emit_string_constant(compiler, "{", literal.token()));
    }
    BH_TRY_ASSIGN(object, compiler.program.objects.make<vm::OwnedStringObject>(id, std::move(format)));
  }
  BH_TRY_ASSIGN(std::uint32_t index, add_constant(compiler, vm::Value::from_object(object)));
  // A line's text object carries its ID itself.
  if (op == vm::OpCode::OP_LOC) {
    BH_TRY_ASSIGN(index, add_line(compiler, index, 0, false));
  }
  emit_op_u32(compiler, op, index, token);
  emit_u8(compiler, static_cast<std::uint8_t>(count), token);
  return {};
}

namespace {

bool needs_unescaping(std::string_view template_text) noexcept {
  return template_text.find('\\') != std::string_view::npos;
}

// Nothing to unescape: the constant views the template in the module, and the line's ID
// goes into the program's line table as the place its file's seed or written IDs give it.
// The new line's index.
Result<std::uint32_t> add_viewed_line(Compiler& compiler, const lang::StringLiteralExpr& literal,
                                      std::string_view template_text, const lang::Stmt& statement,
                                      const lang::LineIdView& line) {
  BH_TRY_ASSIGN(const std::uint32_t text, line_text_constant(compiler, template_text, !literal.interpolated()));
  const bool written = line.has_line_id();
  note_line_file(compiler, statement.tree());
  const std::uint32_t place = written ? line.written_id_place() - 1 : statement.start();
  return add_line(compiler, text, place, written);
}

}  // namespace

Status emit_line_content(Compiler& compiler, const lang::Expr& content, const lang::Stmt& statement,
                         const lang::LineIdView& line, const lang::Token& token) {
  const lang::StringLiteralExpr literal = content.string_literal();
  const std::string_view template_text = literal.template_(compiler.line_template_room);
  if (needs_unescaping(template_text)) {
    const vm::ObjectId id = vm::ObjectId::from_text(line.line_id().text());
    return emit_format(compiler, content, vm::OpCode::OP_LOC, id, token);
  }
  BH_TRY(compile_interpolations(compiler, content));
  BH_TRY_ASSIGN(const std::uint32_t index, add_viewed_line(compiler, literal, template_text, statement, line));
  emit_op_u32(compiler, vm::OpCode::OP_LOC, index, token);
  emit_u8(compiler, static_cast<std::uint8_t>(literal.expressions().size()), token);
  return {};
}

Result<std::optional<std::uint32_t>> add_plain_line(Compiler& compiler, const lang::Expr& content,
                                                    const lang::Stmt& statement, const lang::LineIdView& line) {
  const lang::StringLiteralExpr literal = content.string_literal();
  if (!literal.expressions().empty()) return std::optional<std::uint32_t>();
  const std::string_view template_text = literal.template_(compiler.line_template_room);
  if (needs_unescaping(template_text)) return std::optional<std::uint32_t>();
  BH_TRY_ASSIGN(const std::uint32_t index, add_viewed_line(compiler, literal, template_text, statement, line));
  return std::optional<std::uint32_t>(index);
}

Result<std::uint32_t> intern_string(Compiler& compiler, std::string_view text) {
  if (auto found = compiler.interned_strings.find(text); found != compiler.interned_strings.end()) {
    return found->second;
  }
  BH_TRY_ASSIGN(std::uint32_t index, add_constant(compiler, vm::Value::from_const_string(text)));
  compiler.interned_strings.emplace(text, index);
  return index;
}

Status emit_string_constant(Compiler& compiler, std::string_view text, const lang::Token& token) {
  BH_TRY_ASSIGN(std::uint32_t index, intern_string(compiler, text));
  emit_op_u32(compiler, vm::OpCode::OP_CONSTANT, index, token);
  return {};
}

Status compile_expression(Compiler& compiler, const lang::Expr& expression) {
  NestingGuard nesting(compiler);
  if (nesting.too_deep()) return report_too_deep(compiler, expression.token());

  lang::Expr node = expression;
  // A map entry pushes its key, then its value.
  while (node.kind() == lang::ExprKind::map_entry) {
    BH_TRY(compile_expression(compiler, node.map_entry().key()));
    node = node.map_entry().value();
  }
  switch (node.kind()) {
    case lang::ExprKind::boolean_literal:
      emit_op(compiler, node.boolean_literal().value() ? vm::OpCode::OP_TRUE : vm::OpCode::OP_FALSE, node.token());
      return {};
    case lang::ExprKind::number_literal: return compile_number(compiler, node);
    case lang::ExprKind::string_literal: return compile_string(compiler, node);
    case lang::ExprKind::list_literal:
      return compile_collection(compiler, node, node.list_literal().elements(), vm::OpCode::OP_LIST);
    case lang::ExprKind::set_literal:
      return compile_collection(compiler, node, node.set_literal().elements(), vm::OpCode::OP_SET);
    case lang::ExprKind::map_literal:
      return compile_collection(compiler, node, node.map_literal().entries(), vm::OpCode::OP_MAP);
    case lang::ExprKind::range:
      BH_TRY(compile_expression(compiler, node.range().to()));
      BH_TRY(compile_expression(compiler, node.range().from()));
      emit_op(compiler, vm::OpCode::OP_RANGE, node.token());
      return {};
    case lang::ExprKind::unary:
      BH_TRY(compile_expression(compiler, node.unary().operand()));
      emit_op(compiler, node.unary().op() == lang::UnaryOp::negate ? vm::OpCode::OP_NEGATE : vm::OpCode::OP_NOT,
              node.token());
      return {};
    case lang::ExprKind::binary: return compile_binary(compiler, node);
    case lang::ExprKind::ternary: return compile_ternary(compiler, node);
    case lang::ExprKind::variable: return emit_read_identifier(compiler, node.variable().name(), node.token());
    case lang::ExprKind::indexer: return compile_indexer(compiler, node, IndexerUse::value);
    case lang::ExprKind::function_call: return compile_call(compiler, node);
    case lang::ExprKind::instance: return compile_instance(compiler, node);
    case lang::ExprKind::nil:
      emit_op(compiler, vm::OpCode::OP_NIL, node.token());
      return {};
    default:
      return report_error(compiler, node.token(), "This expression cannot be compiled", std::nullopt, std::nullopt,
                          std::nullopt, Error::NotYetImplemented);
  }
}

}  // namespace bh::compiler
