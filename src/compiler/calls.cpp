// Calls, subscripts and member access, with the checks a story author sees before the
// story runs: the argument count of a call to a declared function, the members of a
// declared enum or class, and the members and methods used on a variable whose static
// type is known. The method names accepted here agree with the machine's method tables.

#include <algorithm>
#include <limits>

#include "compiler/codegen.h"
#include "fmt/format.h"

namespace bh::compiler {

namespace {

// In the order their did-you-mean candidates are offered.
constexpr std::string_view STRING_METHODS[] = {"length", "has", "upper", "lower", "replace", "split", "substr", "trim"};
constexpr std::string_view COLLECTION_METHODS[] = {"count", "add", "remove", "has", "clear"};

bool contains_name(std::span<const std::string_view> names, std::string_view name) noexcept {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The arity of the function a bare callee names, found by the same qualified look-ups as
// a name read inside the current bough path.
std::optional<std::uint8_t> declared_arity(const Compiler& compiler, std::string_view name) {
  if (auto found = find_qualified_name(compiler, compiler.function_arities, name)) return static_cast<std::uint8_t>(*found);
  return std::nullopt;
}

Status member_error(Compiler& compiler, const lang::Expr& object, const lang::Expr& member, std::string message,
                    std::optional<std::string> help = std::nullopt) {
  return report_error(compiler, object.token(), std::move(message), member.token(), std::nullopt, std::move(help));
}

std::string class_member_message(std::string_view class_name, std::string_view member) {
  return fmt::format("Class '{}' does not contain a field '{}'", class_name, member);
}

}  // namespace

// Gives the position of the first match in klass.fields. The compile-time checks only ask whether
// there is one.
std::optional<std::size_t> find_field_index(const vm::ClassObject& klass, std::string_view name) noexcept {
  for (std::size_t i = 0; i < klass.fields.size(); ++i) {
    if (klass.fields[i].name == name) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_method_index(const vm::ClassObject& klass, std::string_view name) noexcept {
  for (std::size_t i = 0; i < klass.methods.size(); ++i) {
    if (klass.methods[i].name == name) return i;
  }
  return std::nullopt;
}

// Fields are offered before methods. The candidates are views into the class's own names, so they
// hold only as long as klass does, which covers this call.
std::optional<std::string> suggest_class_member(const vm::ClassObject& klass, std::string_view name) {
  std::vector<std::string_view> candidates;
  for (const vm::ClassField& field : klass.fields) candidates.push_back(field.name);
  for (const vm::ClassMethod& method : klass.methods) candidates.push_back(method.name);
  return suggest_similar(candidates, name);
}

Status compile_call(Compiler& compiler, const lang::Expr& expression) {
  const lang::FunctionCallExpr call = expression.function_call();
  const lang::Expr callee = call.callee();
  const std::size_t count = call.arguments().size();
  if (callee.kind() == lang::ExprKind::variable) {
    // Only a call by bare name to a function with a recorded arity is checked: `f(1)` for an f of
    // two parameters reports "'f' expects 2 argument(s), but got 1". Other callees go on
    // unchecked.
    if (auto arity = declared_arity(compiler, callee.variable().name()); arity && *arity != count) {
      return report_error(compiler, expression.token(),
                          fmt::format("'{}' expects {} argument(s), but got {}", callee.variable().name(), *arity, count),
                          std::nullopt, format_previous_declaration(compiler, callee.variable().name()));
    }
  }
  // A method call passes its receiver as the first argument.
  const std::size_t receiver = callee.kind() == lang::ExprKind::indexer ? 1 : 0;
  // The receiver shares the one-byte count with the arguments, so a plain call may have 255
  // arguments and a method call 254. Without this limit the cast below would wrap, and 256 would
  // be written as 0.
  BH_TRY(check_count(compiler, count + receiver, std::numeric_limits<std::uint8_t>::max(), expression,
                     "arguments in one call"));
  if (receiver == 1) {
    // The callee form of the access has to leave the receiver on the stack for the call, since the
    // count below includes it: `s.has(x)` writes 2.
    BH_TRY(compile_indexer(compiler, callee, IndexerUse::callee));
  } else {
    BH_TRY(compile_expression(compiler, callee));
  }
  for (const lang::Expr& argument : call.arguments()) BH_TRY(compile_expression(compiler, argument));
  const lang::Token token = expression.token();
  emit_op(compiler, vm::OpCode::OP_CALL, token);
  emit_u8(compiler, static_cast<std::uint8_t>(count + receiver), token);
  return {};
}

// Compiles the object, then the access for one of three uses. A store gets no access opcode: the
// caller emits it, with the returned name constant after "." or, when none is returned, with the
// key left on the stack.
Result<std::optional<std::uint32_t>> compile_member_access(Compiler& compiler, const lang::Expr& expression,
                                                          IndexerUse use) {
  const lang::Expr object = expression.indexer().target();
  const lang::Expr member = expression.indexer().index();
  BH_TRY(compile_expression(compiler, object));
  if (expression.token_tag() != lang::TokenTag::dot) {
    BH_TRY(compile_expression(compiler, member));
    if (use == IndexerUse::store) return std::optional<std::uint32_t>();
    emit_op(compiler, use == IndexerUse::value ? vm::OpCode::OP_GET_INDEX : vm::OpCode::OP_INDEX, expression.token());
    return std::optional<std::uint32_t>();
  }
  // After "." the parser always gives the member as a bare name.
  const std::string_view name = member.kind() == lang::ExprKind::variable ? member.variable().name() : std::string_view{};

  if (object.kind() == lang::ExprKind::variable) {
    std::optional<std::uint32_t> index = resolve_constant_name(compiler, object.variable().name());
    // Stays at its default for a name that is no declared constant. Both object_as tests then
    // miss, and the last branch checks the variable's static type instead.
    vm::Value constant;
    if (index) {
      BH_TRY_ASSIGN(constant, declared_value(compiler, *index));
    }
    if (auto* enumeration = constant.object_as<vm::EnumObject>()) {
      if (std::find(enumeration->members.begin(), enumeration->members.end(), name) == enumeration->members.end()) {
        std::vector<std::string_view> candidates(enumeration->members.begin(), enumeration->members.end());
        // member_error gives a Status while this function returns a Result, so the error is taken
        // out and wrapped again.
        return fail(member_error(compiler, object, member,
                                 fmt::format("Enum '{}' does not contain a value '{}'", object.variable().name(), name),
                                 suggest_similar(candidates, name))
                        .error());
      }
    } else if (auto* klass = constant.object_as<vm::ClassObject>()) {
      // Either a field or a method will do, since the same check serves reads and callees.
      if (!find_field_index(*klass, name) && !find_method_index(*klass, name)) {
        return fail(member_error(compiler, object, member, class_member_message(object.variable().name(), name),
                                 suggest_class_member(*klass, name))
                        .error());
      }
    } else if (!index) {
      // A declared constant of another kind, such as a function, passes without a check of its
      // members.
      BH_TRY(check_member_access(compiler, object, member, expression.token_tag()));
    }
  }
  // The name travels as a constant index in the opcode's operand, so unlike a computed key it
  // takes no place on the stack.
  BH_TRY_ASSIGN(std::uint32_t name_constant, intern_string(compiler, name));
  if (use != IndexerUse::store) {
    emit_op_u32(compiler, use == IndexerUse::value ? vm::OpCode::OP_GET_MEMBER : vm::OpCode::OP_GET_METHOD,
                name_constant, expression.token());
  }
  return std::optional<std::uint32_t>(name_constant);
}

// Success means only that nothing is known to be wrong: what the recorded static type cannot
// decide passes, and an error is returned when that type has no such member. The assignment paths
// call this too, before they store.
Status check_member_access(Compiler& compiler, const lang::Expr& object, const lang::Expr& member,
                           lang::TokenTag tag) {
  // `x[k]` passes because its key is computed, and `f().name` because only a variable has a symbol
  // whose type can be looked up here.
  if (tag != lang::TokenTag::dot || object.kind() != lang::ExprKind::variable ||
      member.kind() != lang::ExprKind::variable) {
    return {};
  }
  // A declared constant takes precedence over a symbol of the same name, as it does in
  // compile_member_access, which checks enums and classes itself.
  if (resolve_constant_name(compiler, object.variable().name())) return {};
  const Symbol* symbol = find_symbol(*compiler.scope, object.variable().name());
  if (symbol == nullptr) return {};

  const std::string_view name = member.variable().name();
  switch (symbol->static_type.type) {
    // Numbers, booleans and nil have no members at all, so whatever the name is, it is an error.
    case StaticType::number:
      return member_error(compiler, object, member, fmt::format("Cannot access field '{}' on a number", name));
    case StaticType::bool_:
      return member_error(compiler, object, member, fmt::format("Cannot access field '{}' on a boolean", name));
    case StaticType::nil:
      return member_error(compiler, object, member, fmt::format("Cannot access field '{}' on a nil", name));
    case StaticType::string:
      // `s.length` passes, while `s.size` gives "Unknown method 'size' on string", with a similar
      // name as help if one is found.
      if (contains_name(STRING_METHODS, name)) return {};
      return member_error(compiler, object, member, fmt::format("Unknown method '{}' on string", name),
                          suggest_similar(STRING_METHODS, name));
    case StaticType::list:
    case StaticType::set:
    case StaticType::map: {
      // The three collections share one table, and the kind below only picks the word for the
      // message. A map is held to it as well, so `m.title` is an error on a variable known to hold
      // a map.
      if (contains_name(COLLECTION_METHODS, name)) return {};
      const std::string_view kind = symbol->static_type.type == StaticType::list  ? "list"
                                    : symbol->static_type.type == StaticType::set ? "set"
                                                                                  : "map";
      return member_error(compiler, object, member, fmt::format("Unknown method '{}' on {}", name, kind),
                          suggest_similar(COLLECTION_METHODS, name));
    }
    case StaticType::instance: {
      // The type refers to its class by constant index. With NO_CONSTANT, or an index that yields
      // no class object, the class is not known and the access passes.
      const std::uint32_t index = symbol->static_type.class_constant;
      const auto* klass = index != StaticTypeInfo::NO_CONSTANT ? constant_object<vm::ClassObject>(compiler, index) : nullptr;
      if (klass == nullptr || find_field_index(*klass, name) || find_method_index(*klass, name)) return {};
      return member_error(compiler, object, member, class_member_message(klass->name, name),
                          suggest_class_member(*klass, name));
    }
    default: return {};
  }
}

}  // namespace bh::compiler
