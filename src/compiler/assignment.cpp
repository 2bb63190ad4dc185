// Assignments are expressions: a store leaves the stored value on the stack, unless the
// assignment is a statement of its own, whose value nobody reads. Stores into named
// variables go through emit_store_variable; stores into elements and members compile the
// target's object (and key) and end with OP_SET_MEMBER or OP_SET_PROPERTY. Also `new`
// instance creation.

#include <limits>

#include "compiler/codegen.h"
#include "fmt/format.h"

namespace bh::compiler {

namespace {

constexpr std::string_view TARGET_NOTE =
    "assignment targets must be a variable or an indexer (e.g. `list[0]` or `obj.field`)";

std::string_view object_kind_word(vm::ObjectKind kind) noexcept {
  switch (kind) {
    case vm::ObjectKind::string: return "string";
    case vm::ObjectKind::enum_: return "enum";
    case vm::ObjectKind::list: return "list";
    case vm::ObjectKind::map: return "map";
    case vm::ObjectKind::set: return "set";
    case vm::ObjectKind::function: return "function";
    case vm::ObjectKind::extern_function: return "extern function";
    case vm::ObjectKind::builtin: return "builtin";
    case vm::ObjectKind::class_: return "class";
    case vm::ObjectKind::instance: return "instance";
    case vm::ObjectKind::anchor: return "anchor";
    default: return "object";
  }
}

// Both assignment paths come here when the left side is neither a variable nor an indexer. The
// error names the target's kind, and TARGET_NOTE tells the author which forms are accepted.
Status report_bad_target(Compiler& compiler, const lang::Expr& target) {
  return report_error(compiler, target.token(), "Cannot assign to a " + std::string(lang::expr_kind_description(target.kind())),
                      std::nullopt, std::string(TARGET_NOTE));
}

// value -> (value when it is wanted). The value is below the target on the stack: the
// store pops the target (and key) and the value.
Status emit_property_store(Compiler& compiler, const lang::Expr& target, const lang::Token& token, ResultUse use) {
  // The copy has to be made before the target is compiled, while the value is still on top. For
  // `list[0]` the stack then runs value, value, object, key; the store takes the last three and
  // the first stays as the result.
  if (use == ResultUse::value) emit_op(compiler, vm::OpCode::OP_DUP, token);
  // With IndexerUse::store no read is emitted. The result tells the two forms apart: a name
  // constant for `obj.field`, which travels as the operand of OP_SET_MEMBER, or none for
  // `list[0]`, whose key is already on the stack.
  BH_TRY_ASSIGN(std::optional<std::uint32_t> name, compile_member_access(compiler, target, IndexerUse::store));
  if (name) {
    emit_op_u32(compiler, vm::OpCode::OP_SET_MEMBER, *name, token);
    return {};
  }
  emit_op(compiler, vm::OpCode::OP_SET_PROPERTY, token);
  return {};
}

// `assigned` is the value's expression, or none when the value is computed (x += e).
Status store_variable(Compiler& compiler, std::string_view name, const lang::Token& token,
                      const lang::Expr& assigned, ResultUse use) {
  Symbol* symbol = find_symbol(*compiler.scope, name);
  // check_member_access reads this type later, so it has to follow each plain assignment. A
  // compound assignment passes an empty expression and leaves the recorded type as it was.
  if (symbol != nullptr && assigned) symbol->static_type = static_type_here(compiler, assigned);
  BH_TRY(emit_store_variable(compiler, name, symbol, token, false));
  // The store uses up the value, so a discarded result needs no pop, while a wanted one is read
  // back with a load.
  if (use == ResultUse::discarded) return {};
  return emit_load_variable(compiler, name, token);
}

Status compile_plain_assignment(Compiler& compiler, const lang::Expr& expression, ResultUse use) {
  const lang::Expr target = expression.binary().left();
  const lang::Expr value = expression.binary().right();
  const lang::Token token = expression.token();
  if (target.kind() == lang::ExprKind::variable) {
    BH_TRY(compile_expression(compiler, value));
    return store_variable(compiler, target.variable().name(), token, value, use);
  }
  if (target.kind() != lang::ExprKind::indexer) return report_bad_target(compiler, target);

  const lang::Expr object = target.indexer().target();
  const lang::Expr member = target.indexer().index();
  if (object.kind() == lang::ExprKind::variable) {
    if (auto index = resolve_constant_name(compiler, object.variable().name())) {
      BH_TRY_ASSIGN(const vm::Value constant, declared_value(compiler, *index));
      // For an enum Color, `Color.red = 1` stops here with "Cannot reassign field on a enum". The
      // form of the access is not looked at, so `Color["red"] = 1` stops too. A constant that is
      // not an object goes on to the store.
      if (constant.is_object()) {
        return report_error(compiler, object.token(),
                            "Cannot reassign field on a " + std::string(object_kind_word(constant.as_object()->kind)),
                            member.token());
      }
    } else {
      // compile_member_access makes this check again for the store; making it here as well reports
      // a bad member ahead of any error inside the value.
      BH_TRY(check_member_access(compiler, object, member, target.token_tag()));
    }
  }
  // The value goes first so that it ends up below the object and key, as emit_property_store
  // expects. At run time the right side is therefore evaluated before the parts of the target.
  BH_TRY(compile_expression(compiler, value));
  return emit_property_store(compiler, target, token, use);
}

// Whether evaluating the expression can change a variable: a call (which may assign a
// captured variable) or an assignment can, reads and arithmetic cannot.
bool has_side_effects(const lang::Expr& expression) noexcept {
  switch (expression.kind()) {
    case lang::ExprKind::number_literal:
    case lang::ExprKind::boolean_literal:
    case lang::ExprKind::nil:
    case lang::ExprKind::variable: return false;
    case lang::ExprKind::string_literal:
      for (const lang::Expr& part : expression.string_literal().expressions()) {
        if (has_side_effects(part)) return true;
      }
      return false;
    case lang::ExprKind::unary: return has_side_effects(expression.unary().operand());
    case lang::ExprKind::binary:
      return lang::is_assignment(expression.binary().op()) || has_side_effects(expression.binary().left()) ||
             has_side_effects(expression.binary().right());
    case lang::ExprKind::indexer:
      return has_side_effects(expression.indexer().target()) || has_side_effects(expression.indexer().index());
    // Kinds not listed count as having effects. The answer may err only in this direction: a
    // needless true costs the short form of `x += e`, while a wrong false would let `e` change x
    // before x is read.
    default: return true;
  }
}

Status compile_compound_assignment(Compiler& compiler, const lang::Expr& expression, ResultUse use) {
  const lang::BinaryExpr binary = expression.binary();
  const lang::Expr target = binary.left();
  const lang::Token token = expression.token();
  // `x += e` on a local, as a statement, adds in place. The local is read after `e`
  // rather than before it, which is the same unless `e` changes the local: only an `e`
  // that cannot is compiled so.
  if (use == ResultUse::discarded && binary.op() == lang::BinaryOp::add_assign &&
      target.kind() == lang::ExprKind::variable && !has_side_effects(binary.right()) &&
      !resolve_constant_name(compiler, target.variable().name())) {
    Symbol* symbol = find_symbol(*compiler.scope, target.variable().name());
    // A symbol that fails one of these tests is not an error; it takes the general path below. The
    // slot limit comes from the two-byte operand: slot 65535 still fits, 65536 does not.
    if (symbol != nullptr && symbol->is_mutable &&
        (symbol->scope_kind == ScopeKind::block || symbol->scope_kind == ScopeKind::function) &&
        symbol->slot <= std::numeric_limits<std::uint16_t>::max()) {
      // Only the right side is pushed; OP_ADD_TO_LOCAL finds the other operand through its slot.
      // Nobody reads the result, so no load follows.
      BH_TRY(compile_expression(compiler, binary.right()));
      emit_op(compiler, vm::OpCode::OP_ADD_TO_LOCAL, token);
      emit_u16(compiler, static_cast<std::uint16_t>(symbol->slot), token);
      return {};
    }
  }
  // The old value is read before the right side runs, so in `x += f()` a new value that f assigns
  // to x does not become the left operand.
  BH_TRY(compile_expression(compiler, target));
  BH_TRY(compile_expression(compiler, binary.right()));
  // OP_ADD serves add_assign, which has no case of its own in the switch.
  vm::OpCode op = vm::OpCode::OP_ADD;
  switch (binary.op()) {
    case lang::BinaryOp::subtract_assign: op = vm::OpCode::OP_SUBTRACT; break;
    case lang::BinaryOp::multiply_assign: op = vm::OpCode::OP_MULTIPLY; break;
    case lang::BinaryOp::divide_assign: op = vm::OpCode::OP_DIVIDE; break;
    case lang::BinaryOp::modulus_assign: op = vm::OpCode::OP_MODULUS; break;
    default: break;
  }
  emit_op(compiler, op, token);

  if (target.kind() == lang::ExprKind::variable) {
    return store_variable(compiler, target.variable().name(), token, lang::Expr(), use);
  }
  if (target.kind() != lang::ExprKind::indexer) return report_bad_target(compiler, target);

  const lang::Expr object = target.indexer().target();
  const lang::Expr member = target.indexer().index();
  if (object.kind() == lang::ExprKind::variable) {
    if (auto index = resolve_constant_name(compiler, object.variable().name())) {
      BH_TRY_ASSIGN(const vm::Value constant, declared_value(compiler, *index));
      // Only these three kinds are refused, where a plain assignment refuses any constant object.
      // For an enum Color, `Color.red += 1` gives "Cannot assign to a enum member".
      for (vm::ObjectKind kind : {vm::ObjectKind::enum_, vm::ObjectKind::function, vm::ObjectKind::class_}) {
        if (!constant.is_object(kind)) continue;
        return report_error(compiler, object.token(),
                            "Cannot assign to a " + std::string(object_kind_word(kind)) + " member", member.token());
      }
    } else {
      BH_TRY(check_member_access(compiler, object, member, target.token_tag()));
    }
  }
  // The computed value is now on top, where the store needs it. The object and key are compiled a
  // second time here, since the read above has used up its own.
  return emit_property_store(compiler, target, token, use);
}

}  // namespace

Status compile_assignment(Compiler& compiler, const lang::Expr& expression, ResultUse use) {
  if (expression.binary().op() == lang::BinaryOp::assign) return compile_plain_assignment(compiler, expression, use);
  return compile_compound_assignment(compiler, expression, use);
}

// Initializers x = 1 and y = 2 leave 1, "x", 2, "y" and then the class on the stack. OP_INSTANCE
// follows with the count 2, which tells it how many pairs lie below the class.
Status compile_instance(Compiler& compiler, const lang::Expr& expression) {
  const lang::InstanceExpr instance = expression.instance();
  const std::string name(instance.class_name());
  // The class is found as every declared name is, from the innermost enclosing bough out.
  std::optional<std::uint32_t> index = resolve_constant_name(compiler, instance.class_name());
  if (!index) {
    return report_error(compiler, expression.token(), "Unknown class '" + name + "'", instance.class_name_token());
  }
  BH_TRY_ASSIGN(const vm::Value constant, declared_value(compiler, *index));
  const auto* klass = constant.object_as<vm::ClassObject>();
  if (klass == nullptr) {
    return report_error(compiler, expression.token(), "'" + name + "' is not a class", instance.class_name_token());
  }
  // The count is written as a single byte at the end, so 255 is the most it can hold.
  BH_TRY(check_count(compiler, instance.field_names().size(), 255, expression, "field initializers in one 'new'"));
  const lang::Token token = expression.token();
  for (std::size_t i = 0; i < instance.field_names().size(); ++i) {
    const std::string_view field = instance.field_names()[i].text();
    // Only fields can be initialized, so the name of a method is refused as well. Testing before
    // the value is compiled reports an unknown field ahead of an error inside its value.
    if (!find_field_index(*klass, field)) {
      return report_error(compiler, instance.field_names()[i].token(),
                          fmt::format("Class '{}' has no field '{}'", name, field), std::nullopt, std::nullopt,
                          suggest_class_member(*klass, field));
    }
    BH_TRY(compile_expression(compiler, instance.field_values()[i]));
    BH_TRY(emit_string_constant(compiler, field, token));
  }
  emit_op_u32(compiler, vm::OpCode::OP_CONSTANT, *index, token);
  emit_op(compiler, vm::OpCode::OP_INSTANCE, token);
  emit_u8(compiler, static_cast<std::uint8_t>(instance.field_names().size()), token);
  return {};
}

}  // namespace bh::compiler
