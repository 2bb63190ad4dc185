// Compile-time evaluation of class field defaults: literals, collections of literals,
// compile-time constants, enum members, other classes' defaults and a little number
// arithmetic, turned into values without emitting code. Anything else is refused with a
// diagnostic that names what was met.
//
// The objects made here go into the program's heap like every compile-time object, and a
// default taken from a constant is that constant's own object: the heap frees each object
// once, however many constants and fields hold it.

#include <vector>

#include "compiler/codegen.h"
#include "fmt/format.h"
#include "io/line_id.h"

namespace bh::compiler {

namespace {

// Reports the diagnostic at `token` and hands its error back as a failed value, so an evaluator
// can end with `return refuse(...)`. The error code is IllegalOperation unless the caller passes
// another, as the unresolved identifier case in `eval_static` does.
Result<vm::Value> refuse(Compiler& compiler, const lang::Token& token, std::string message,
                         std::optional<std::string> note = std::nullopt, std::optional<std::string> help = std::nullopt,
                         Error code = Error::IllegalOperation) {
  Status reported = report_error(compiler, token, std::move(message), std::nullopt, std::move(note), std::move(help), code);
  return fail(reported.error());
}

// Lists, sets and maps each take a new id from the module's io, so two equal literals still become
// objects with different ids. Strings do not come through here; they are made with the zero id.
vm::ObjectId fresh_id(Compiler& compiler) {
  return vm::ObjectId::from_text(io::new_line_id(*compiler.module.io).text());
}

// Creates the object in the program's heap and wraps the pointer in a value. The heap keeps
// ownership, and a failed allocation is passed on to the caller as an error.
template <typename T, typename... Args>
Result<vm::Value> make_object(Compiler& compiler, const vm::ObjectId& id, Args&&... args) {
  BH_TRY_ASSIGN(T * object, compiler.program.objects.make<T>(id, std::forward<Args>(args)...));
  return vm::Value::from_object(object);
}

// Elements are evaluated in source order and the first failure ends the whole literal. The list
// object is made last, so for [1, [2, 3]] the inner list exists before the outer one does.
Result<vm::Value> eval_list(Compiler& compiler, const lang::Expr& expression) {
  std::vector<vm::Value> items;
  items.reserve(expression.list_literal().elements().size());
  for (const lang::Expr& element : expression.list_literal().elements()) {
    BH_TRY_ASSIGN(vm::Value item, eval_static(compiler, element));
    items.push_back(item);
  }
  return make_object<vm::ListObject>(compiler, fresh_id(compiler), std::move(items));
}

// `set_put` can fail on its own account, apart from the element's evaluation, and that error is
// returned unchanged. The set object is made only once every element is in.
Result<vm::Value> eval_set(Compiler& compiler, const lang::Expr& expression) {
  vm::ValueSet set;
  for (const lang::Expr& element : expression.set_literal().elements()) {
    BH_TRY_ASSIGN(vm::Value item, eval_static(compiler, element));
    BH_TRY(vm::set_put(set, item));
  }
  return make_object<vm::SetObject>(compiler, fresh_id(compiler), std::move(set));
}

Result<vm::Value> eval_map(Compiler& compiler, const lang::Expr& expression) {
  vm::ValueMap map;
  for (const lang::Expr& entry : expression.map_literal().entries()) {
    // An entry without a separate key stands for both sides: a bare 5 maps 5 to 5. It is then
    // evaluated twice, so a bare list literal would give two list objects, one as the key and one
    // as the value.
    lang::Expr key_expression = entry;
    lang::Expr value_expression = entry;
    if (entry.kind() == lang::ExprKind::map_entry) {
      key_expression = entry.map_entry().key();
      value_expression = entry.map_entry().value();
    }
    BH_TRY_ASSIGN(vm::Value key, eval_static(compiler, key_expression));
    BH_TRY_ASSIGN(vm::Value value, eval_static(compiler, value_expression));
    BH_TRY(vm::map_put(map, key, value));
  }
  return make_object<vm::MapObject>(compiler, fresh_id(compiler), std::move(map));
}

// Resolves `Name.member` for enums and classes. Both sides must be plain names, so a longer path
// such as `a.b.c`, whose target is itself an indexer, is refused at the first check.
Result<vm::Value> eval_indexer(Compiler& compiler, const lang::Expr& expression) {
  const lang::Expr target = expression.indexer().target();
  const lang::Expr key = expression.indexer().index();
  constexpr std::string_view MESSAGE = "Cannot resolve this indexer at compile time";
  if (target.kind() != lang::ExprKind::variable || key.kind() != lang::ExprKind::variable) {
    return refuse(compiler, expression.token(), std::string(MESSAGE));
  }
  const std::string_view target_name = target.variable().name();
  const std::string_view key_name = key.variable().name();
  // An unknown target is not reported here. `constant` keeps its default state, and the refusal at
  // the end then quotes both names in its note.
  std::optional<std::uint32_t> index = resolve_constant_name(compiler, target_name);
  vm::Value constant;
  if (index) {
    BH_TRY_ASSIGN(constant, declared_value(compiler, *index));
  }
  const auto* enumeration = constant.object_as<vm::EnumObject>();
  const auto* klass = constant.object_as<vm::ClassObject>();

  // The dot form and the bracket form share this expression kind, and the token tells them apart.
  // Only after a dot is the key a member's name; in brackets it would be a variable to look up, so
  // that form falls through to the refusal.
  if (expression.token_tag() == lang::TokenTag::dot) {
    if (enumeration != nullptr) {
      for (std::size_t i = 0; i < enumeration->members.size(); ++i) {
        // An enum member's value is its position in the declaration: with members A, B, C, the
        // third gives 2. Reordering members therefore changes the defaults computed from them.
        if (enumeration->members[i] == key_name) return vm::Value::from_number(static_cast<float>(i));
      }
    }
    if (klass != nullptr) {
      if (auto field = find_field_index(*klass, key_name)) return klass->fields[*field].default_value;
    }
  }

  // A suggestion needs a known enum or class to search. When the target itself did not resolve to
  // one, the help stays empty.
  std::optional<std::string> help;
  if (enumeration != nullptr) {
    std::vector<std::string_view> candidates(enumeration->members.begin(), enumeration->members.end());
    help = suggest_similar(candidates, key_name);
  } else if (klass != nullptr) {
    help = suggest_class_member(*klass, key_name);
  }
  return refuse(compiler, expression.token(), std::string(MESSAGE),
                fmt::format("could not resolve '{}.{}' at compile time", target_name, key_name), std::move(help));
}

// Both operands are evaluated before their types are checked, so an error in the right one is
// reported even if the left is no number. Nested math folds from the inside: 2 * 3 + 1 gives 6,
// then 7. Strings are not joined here.
Result<vm::Value> eval_binary(Compiler& compiler, const lang::Expr& expression) {
  const lang::BinaryExpr binary = expression.binary();
  BH_TRY_ASSIGN(vm::Value left, eval_static(compiler, binary.left()));
  BH_TRY_ASSIGN(vm::Value right, eval_static(compiler, binary.right()));
  if (!left.is(vm::ValueTag::number) || !right.is(vm::ValueTag::number)) {
    return refuse(compiler, expression.token(), "Static math only supported on numbers");
  }
  const float a = left.as_number();
  const float b = right.as_number();
  switch (binary.op()) {
    case lang::BinaryOp::add: return vm::Value::from_number(a + b);
    case lang::BinaryOp::subtract: return vm::Value::from_number(a - b);
    case lang::BinaryOp::multiply: return vm::Value::from_number(a * b);
    case lang::BinaryOp::divide:
      // Without this check a float division would store an infinity or a NaN as the default.
      // Negative zero compares equal to 0.0f, so dividing by -0 is refused too.
      if (b == 0.0f) return refuse(compiler, expression.token(), "Division by zero in static expression");
      return vm::Value::from_number(a / b);
    default: return refuse(compiler, expression.token(), "Operator not supported in static expressions");
  }
}

// Names the kinds `eval_static` has no case for. The last label stands for whatever remains, so a
// new expression kind needs a case here or there, or the diagnostic will call it a ternary
// expression.
std::string_view unsupported_kind(lang::ExprKind kind) noexcept {
  switch (kind) {
    case lang::ExprKind::function_call: return "function call";
    case lang::ExprKind::extern_: return "extern";
    case lang::ExprKind::instance: return "instance";
    case lang::ExprKind::map_entry: return "map entry";
    case lang::ExprKind::range: return "range";
    default: return "ternary expression";
  }
}

}  // namespace

// The collection, unary and binary cases all recurse through this function, so checking the depth
// here, before any descent, covers every nesting level. Too deep a literal ends in a diagnostic
// instead of using up the native stack.
Result<vm::Value> eval_static(Compiler& compiler, const lang::Expr& expression) {
  NestingGuard nesting(compiler);
  if (nesting.too_deep()) return fail(report_too_deep(compiler, expression.token()).error());

  switch (expression.kind()) {
    case lang::ExprKind::number_literal: return vm::Value::from_number(expression.number_literal().value());
    case lang::ExprKind::boolean_literal: return vm::Value::from_bool(expression.boolean_literal().value());
    case lang::ExprKind::nil: return vm::Value::nil();
    case lang::ExprKind::string_literal:
      // Filling in an interpolation takes emitted code, and none is emitted for a default.
      if (!expression.string_literal().expressions().empty()) {
        return refuse(compiler, expression.token(), "Interpolated strings are not allowed as static default values");
      }
      return make_object<vm::OwnedStringObject>(compiler, vm::ObjectId::zero(),
                                           unescape_string(expression.string_literal().template_()));
    case lang::ExprKind::list_literal: return eval_list(compiler, expression);
    case lang::ExprKind::set_literal: return eval_set(compiler, expression);
    case lang::ExprKind::map_literal: return eval_map(compiler, expression);
    case lang::ExprKind::variable: {
      if (auto index = resolve_constant_name(compiler, expression.variable().name())) return declared_value(compiler, *index);
      return refuse(compiler, expression.token(),
                    "Identifier '" + std::string(expression.variable().name()) + "' cannot be resolved", std::nullopt,
                    std::nullopt, Error::CompilerError);
    }
    case lang::ExprKind::indexer: return eval_indexer(compiler, expression);
    case lang::ExprKind::unary: {
      // The operand is reduced first, so -(2 + 3) becomes 5 and then -5. Types must match the
      // operator exactly: nothing is converted to a bool, so a logical not of a number is refused.
      BH_TRY_ASSIGN(vm::Value operand, eval_static(compiler, expression.unary().operand()));
      if (expression.unary().op() == lang::UnaryOp::negate && operand.is(vm::ValueTag::number)) {
        return vm::Value::from_number(-operand.as_number());
      }
      if (expression.unary().op() == lang::UnaryOp::logical_not && operand.is(vm::ValueTag::bool_)) {
        return vm::Value::from_bool(!operand.as_bool());
      }
      return refuse(compiler, expression.token(), "Unary operator not supported in static expressions");
    }
    case lang::ExprKind::binary: return eval_binary(compiler, expression);
    default:
      return refuse(compiler, expression.token(), "Only literal values are allowed here",
                    fmt::format("got a {}; constants must be numbers, strings, bools, nil, or lists/sets/maps of literals",
                                unsupported_kind(expression.kind())));
  }
}

}  // namespace bh::compiler
