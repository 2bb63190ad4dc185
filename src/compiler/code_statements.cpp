// Code statements: variables and constants, expression statements, returns, `if`,
// `while`, `for`, `break`/`continue`, `switch`, and the declarations of functions,
// classes and enums, which emit no code but fill the constants the declaration pass
// registered.
//
// Emitted sequences (H = loop head, T = a patched target):
//   var/const   initializer; OP_DECL_GLOBAL slot | OP_SET_LOCAL slot
//   if          cond; OP_JUMP_IF_FALSE T1; then; OP_JUMP T2; T1: else; T2:
//   while       H: cond; OP_JUMP_IF_FALSE T; body; OP_JUMP H; T:
//   for         iterable; OP_ITER_START; OP_JUMP N; B: body; N: OP_ITER_LOOP_LOCAL item, B;
//               T: OP_ITER_END; OP_POP (OP_ITER_PAIR_LOCAL for a body that reads the item
//               only as item.key and item.value)
//   for a..b    a..b; OP_ITER_START_RANGE count; OP_JUMP N; B: body; N: OP_ITER_COUNT_LOCAL
//               item, B; T: OP_ITER_END; OP_POP (the range's count in the slot below the item)
//   switch      subject; per prong: values, OP_PRONG Ti, n; [OP_PRONG Td, 0];
//               per prong: Ti: body, OP_JUMP end; [Td: OP_JUMP end]; end: OP_POP
// The fusion pass (compiler/fusion.h) then joins common sequences into single
// instructions.
//
// Stack balance: a `for` keeps its placeholder value on the stack while its body runs and
// a `switch` its subject, so `break` lands on the `for`'s T like the exhausted iterator,
// and leaving a switch through `break` or `continue` pops the subjects of the switches it
// leaves.

#include <limits>
#include <span>

#include "compiler/codegen.h"
#include "io/hash.h"
#include "io/line_id.h"

namespace bh::compiler {

namespace {

constexpr std::size_t U8_LIMIT = std::numeric_limits<std::uint8_t>::max();

Status compile_expression_list(Compiler& compiler, lang::ExprList expressions) {
  for (const lang::Expr& expression : expressions) BH_TRY(compile_expression(compiler, expression));
  return {};
}

// The jumps out of the open switches between here and the innermost loop, or none when no
// loop is open.
std::optional<std::size_t> switches_inside_loop(const Compiler& compiler) noexcept {
  std::size_t switches = 0;
  for (auto kind = compiler.controls.rbegin(); kind != compiler.controls.rend(); ++kind) {
    if (*kind != ControlKind::switch_) return switches;
    ++switches;
  }
  return std::nullopt;
}

void emit_iterator_ends(Compiler& compiler, const lang::Token& token) {
  for (ControlKind kind : compiler.controls) {
    if (kind == ControlKind::for_loop) emit_op(compiler, vm::OpCode::OP_ITER_END, token);
  }
}

// Whether the instruction at `offset` has a two-byte operand equal to `slot`: the form in
// which every instruction names a local (some name a count that only looks like one).
bool names_slot(std::span<const std::uint8_t> code, std::size_t offset, const vm::OpCodeInfo& info,
                std::uint32_t slot) noexcept {
  std::size_t position = offset + 1;
  for (std::size_t i = 0; i < info.operand_count; ++i) {
    if (info.widths[i] == 2 && vm::read_u16(code, position) == slot) return true;
    position += info.widths[i];
  }
  return false;
}

// Whether a loop body (the code from `body` to `end`) reads the loop's element only as
// `element.key` or `element.value` (a read of its local followed by the member's read),
// and no function declared inside reaches it. The pair a map loop puts into the element
// then never outlives its round, so the loop may put each entry into the same pair.
bool element_read_only_as_entry(const Compiler& compiler, const Symbol& element, std::size_t body, std::size_t end) {
  if (element.captured) return false;
  const std::span<const std::uint8_t> code = compiler.chunk->code;
  for (std::size_t offset = body; offset < end;) {
    const vm::OpCodeInfo* info = vm::opcode_info(code[offset]);
    if (info == nullptr || offset + info->size > end) return false;
    const std::size_t next = offset + info->size;
    if (names_slot(code, offset, *info, element.slot)) {
      constexpr std::size_t MEMBER_SIZE = vm::instruction_size(vm::OpCode::OP_GET_MEMBER);
      if (code[offset] != static_cast<std::uint8_t>(vm::OpCode::OP_GET_LOCAL) || next + MEMBER_SIZE > end ||
          code[next] != static_cast<std::uint8_t>(vm::OpCode::OP_GET_MEMBER)) {
        return false;
      }
      const vm::Value name = constant_at(compiler, vm::read_u32(code, next + 1));
      if (!name.is(vm::ValueTag::const_string)) return false;
      if (name.as_const_string() != "key" && name.as_const_string() != "value") return false;
    }
    offset = next;
  }
  return true;
}

Status check_not_in_function(Compiler& compiler, const lang::Stmt& statement, std::string_view what) {
  if (compiler.function_depth == 0) return {};
  return report_error(compiler, statement.token(), std::string(what) + " cannot be declared inside a function");
}

}  // namespace

Status set_constant(Compiler& compiler, std::string_view qualified_name, vm::Value value, const lang::Token& token) {
  std::optional<std::uint32_t> index = compiler.global_names.find_in_order(qualified_name, compiler.next_placeholder_name);
  if (!index) return report_error(compiler, token, "Constant " + std::string(qualified_name) + " not found");
  compiler.program.constants[*index] = value;
  return {};
}

Status compile_variable(Compiler& compiler, const lang::Stmt& statement) {
  const lang::VariableStmt variable = statement.variable();
  const std::string name(variable.name());
  if (is_builtin_name(variable.name())) {
    return report_error(compiler, statement.token(),
                        "'" + name + "' is a builtin function and cannot be used as a variable name",
                        variable.name_token(), std::nullopt, std::nullopt, Error::IllegalOperation);
  }
  Scope& scope = *compiler.scope;
  if (&scope != compiler.global_scope && find_in_enclosing_scopes(scope, variable.name()) != nullptr) {
    BH_TRY(warn_shadowing(compiler, statement.token(), variable.name(), variable.name_token()));
  }
  Result<Symbol*> declared = declare_symbol(scope, variable.name(), variable.is_mutable());
  if (!declared.ok()) {
    if (declared.error() != Error::SymbolAlreadyDeclared) return fail(declared.error());
    return report_already_declared(compiler, statement.token(), variable.name(), variable.name_token());
  }
  Symbol* symbol = declared.value();
  BH_TRY(compile_expression(compiler, variable.value()));
  BH_TRY(emit_store_variable(compiler, variable.name(), symbol, statement.token(), true));
  symbol->static_type = static_type_here(compiler, variable.value());
  return {};
}

Status compile_expression_statement(Compiler& compiler, const lang::Stmt& statement) {
  const lang::Expr expression = statement.expression().expr();
  if (expression.kind() == lang::ExprKind::binary && lang::is_assignment(expression.binary().op())) {
    NestingGuard nesting(compiler);
    if (nesting.too_deep()) return report_too_deep(compiler, expression.token());
    return compile_assignment(compiler, expression, ResultUse::discarded);
  }
  BH_TRY(compile_expression(compiler, expression));
  emit_op(compiler, vm::OpCode::OP_POP, statement.token());
  return {};
}

// A return leaves every open iterator of the function behind, so it closes them first;
// the value stack is cut back by the return itself.
Status compile_return(Compiler& compiler, const lang::Stmt& statement) {
  if (compiler.function_depth == 0) {
    return report_error(compiler, statement.token(), "'return' can only be used inside a function");
  }
  const lang::Token token = statement.token();
  if (statement.kind() == lang::StmtKind::return_void) {
    emit_iterator_ends(compiler, token);
    emit_op(compiler, vm::OpCode::OP_RETURN_VOID, token);
    return {};
  }
  BH_TRY(compile_expression(compiler, statement.return_().value()));
  emit_iterator_ends(compiler, token);
  emit_op(compiler, vm::OpCode::OP_RETURN_VALUE, token);
  return {};
}

Status compile_if(Compiler& compiler, const lang::Stmt& statement) {
  const lang::IfStmt if_statement = statement.if_();
  const lang::Token token = statement.token();
  BH_TRY(compile_expression(compiler, if_statement.condition()));
  std::size_t to_else = emit_jump(compiler, vm::OpCode::OP_JUMP_IF_FALSE, token);
  BH_TRY(check_reachability(compiler, if_statement.then_body()));
  // A missing else needs no code: the false branch lands where the if ends, and the true
  // branch runs on into it.
  if (!if_statement.else_body()) return patch_to_here(compiler, to_else);
  std::size_t to_end = emit_jump(compiler, vm::OpCode::OP_JUMP, token);
  BH_TRY(patch_to_here(compiler, to_else));
  BH_TRY(check_reachability(compiler, *if_statement.else_body()));
  return patch_to_here(compiler, to_end);
}

Status compile_while(Compiler& compiler, const lang::Stmt& statement) {
  const lang::WhileStmt loop = statement.while_();
  const lang::Token token = statement.token();
  push_scope(compiler, ScopeKind::block);
  BH_TRY_ASSIGN(std::uint32_t head, code_offset(compiler));
  BH_TRY(compile_expression(compiler, loop.condition()));
  std::size_t exit = emit_jump(compiler, vm::OpCode::OP_JUMP_IF_FALSE, token);
  {
    ControlScope open(compiler, ControlKind::while_loop);
    BH_TRY(check_reachability(compiler, loop.body()));
  }
  emit_op_u32(compiler, vm::OpCode::OP_JUMP, head, token);
  BH_TRY(patch_to_here(compiler, exit));
  BH_TRY_ASSIGN(std::uint32_t end, code_offset(compiler));
  patch_placeholders(compiler, head, BREAK_PLACEHOLDER, end);
  patch_placeholders(compiler, head, CONTINUE_PLACEHOLDER, head);
  return pop_scope(compiler);
}

// iterable; OP_ITER_START; OP_JUMP next; body: the body; next: OP_ITER_LOOP_LOCAL item,
// body; end: OP_ITER_END; OP_POP (the placeholder OP_ITER_START left). The step that takes
// the next element also jumps back, so a round costs one instruction more than its body.
// A break leaves at `end` like the exhausted iterator, a continue goes to `next`.
// A range written in the head (`for 0..n |i|`) keeps its count in a slot of the frame
// below the item, a local no name reaches, as a numeric `for` keeps its counter: a round
// then reads and writes the frame only.
Status compile_for(Compiler& compiler, const lang::Stmt& statement) {
  const lang::ForStmt loop = statement.for_();
  const lang::Token token = statement.token();
  const bool over_range = loop.iterable().kind() == lang::ExprKind::range;
  BH_TRY(compile_expression(compiler, loop.iterable()));
  push_scope(compiler, ScopeKind::block);
  if (over_range) {
    // A name with a space in it, which no source can write.
    BH_TRY_ASSIGN(Symbol * count, declare_symbol(*compiler.scope, "range count", false));
    emit_op(compiler, vm::OpCode::OP_ITER_START_RANGE, token);
    emit_u16(compiler, static_cast<std::uint16_t>(count->slot), token);
  } else {
    emit_op(compiler, vm::OpCode::OP_ITER_START, token);
  }
  BH_TRY_ASSIGN(Symbol * item, declare_symbol(*compiler.scope, loop.capture(), false));
  if (item->slot > std::numeric_limits<std::uint16_t>::max()) {
    BH_TRY(check_count(compiler, item->slot, std::numeric_limits<std::uint16_t>::max(), loop.capture_token(),
                       "local variables"));
  }
  std::size_t to_next = emit_jump(compiler, vm::OpCode::OP_JUMP, token);
  BH_TRY_ASSIGN(std::uint32_t body, code_offset(compiler));
  {
    ControlScope open(compiler, ControlKind::for_loop);
    BH_TRY(check_reachability(compiler, loop.body()));
  }
  BH_TRY(patch_to_here(compiler, to_next));
  BH_TRY_ASSIGN(std::uint32_t next, code_offset(compiler));
  // A range written in the head (`for 0..n |i|`) walks with the counting round; a body
  // that only reads the key and value of its element walks a map with one pair.
  vm::OpCode round = vm::OpCode::OP_ITER_LOOP_LOCAL;
  if (over_range) {
    round = vm::OpCode::OP_ITER_COUNT_LOCAL;
  } else if (element_read_only_as_entry(compiler, *item, body, next)) {
    round = vm::OpCode::OP_ITER_PAIR_LOCAL;
  }
  emit_op(compiler, round, token);
  emit_u16(compiler, static_cast<std::uint16_t>(item->slot), token);
  emit_operand_u32(compiler, body, token);
  BH_TRY_ASSIGN(std::uint32_t end, code_offset(compiler));
  patch_placeholders(compiler, body, BREAK_PLACEHOLDER, end);
  patch_placeholders(compiler, body, CONTINUE_PLACEHOLDER, next);
  BH_TRY(pop_scope(compiler));
  emit_op(compiler, vm::OpCode::OP_ITER_END, token);
  emit_op(compiler, vm::OpCode::OP_POP, token);
  return {};
}

Status compile_break_or_continue(Compiler& compiler, const lang::Stmt& statement) {
  const bool is_break = statement.kind() == lang::StmtKind::break_;
  std::optional<std::size_t> switches = switches_inside_loop(compiler);
  if (!switches) {
    return report_error(compiler, statement.token(),
                        is_break ? "'break' can only be used inside a loop" : "'continue' can only be used inside a loop");
  }
  const lang::Token token = statement.token();
  for (std::size_t i = 0; i < *switches; ++i) emit_op(compiler, vm::OpCode::OP_POP, token);
  emit_op_u32(compiler, vm::OpCode::OP_JUMP, is_break ? BREAK_PLACEHOLDER : CONTINUE_PLACEHOLDER, token);
  return {};
}

Status compile_switch(Compiler& compiler, const lang::Stmt& statement) {
  const lang::SwitchStmt switch_statement = statement.switch_();
  const lang::Token token = statement.token();
  BH_TRY_ASSIGN(std::uint32_t start, code_offset(compiler));
  BH_TRY(compile_expression(compiler, switch_statement.subject()));

  std::vector<std::size_t> targets;
  bool has_else = false;
  for (const lang::Stmt& prong : switch_statement.prongs()) {
    const lang::ExprList& values = prong.prong().values();
    BH_TRY(check_count(compiler, values.size(), U8_LIMIT, prong, "values in one prong"));
    BH_TRY(compile_expression_list(compiler, values));
    const lang::Token prong_token = prong.token();
    std::size_t target = emit_jump(compiler, vm::OpCode::OP_PRONG, prong_token);
    emit_u8(compiler, static_cast<std::uint8_t>(values.size()), prong_token);
    targets.push_back(target);
    has_else = has_else || values.empty();
  }
  std::optional<std::size_t> default_target;
  if (!has_else) {
    default_target = emit_jump(compiler, vm::OpCode::OP_PRONG, token);
    emit_u8(compiler, 0, token);
  }

  for (std::size_t i = 0; i < switch_statement.prongs().size(); ++i) {
    const lang::Stmt& prong = switch_statement.prongs()[i];
    BH_TRY(patch_to_here(compiler, targets[i]));
    push_scope(compiler, ScopeKind::block);
    {
      ControlScope open(compiler, ControlKind::switch_);
      BH_TRY(check_reachability(compiler, prong.prong().body()));
    }
    emit_op_u32(compiler, vm::OpCode::OP_JUMP, SWITCH_END_PLACEHOLDER, prong.token());
    BH_TRY(pop_scope(compiler));
  }
  if (default_target) {
    BH_TRY(patch_to_here(compiler, *default_target));
    push_scope(compiler, ScopeKind::block);
    emit_op_u32(compiler, vm::OpCode::OP_JUMP, SWITCH_END_PLACEHOLDER, token);
    BH_TRY(pop_scope(compiler));
  }
  BH_TRY_ASSIGN(std::uint32_t end, code_offset(compiler));
  patch_placeholders(compiler, start, SWITCH_END_PLACEHOLDER, end);
  emit_op(compiler, vm::OpCode::OP_POP, token);
  return {};
}

Status compile_function_statement(Compiler& compiler, const lang::Stmt& statement) {
  const lang::FunctionStmt function = statement.function();
  BH_TRY(check_not_in_function(compiler, statement, "Functions"));
  if (function.is_extern() && compiler.scope->parent != nullptr) {
    return report_error(compiler, statement.token(), "Only global functions can be extern.", std::nullopt, std::nullopt,
                        std::nullopt, Error::IllegalOperation);
  }
  const std::string qualified = qualify_name(compiler, function.name());
  // A function where the declaration pass does not look (a plain block, a switch's prong)
  // has no constant: it is a name of the scope it stands in, as a `const` there would be
  // (a plain block opens none, so at the top level that is the global scope), and a use
  // that scope does not reach is an unknown name where it stands.
  Symbol* local = nullptr;
  if (!compiler.global_names.find(qualified)) {
    Result<Symbol*> declared = declare_symbol(*compiler.scope, function.name(), false);
    if (!declared.ok()) {
      if (declared.error() != Error::SymbolAlreadyDeclared) return fail(declared.error());
      return report_already_declared(compiler, statement.token(), function.name(), function.name_token());
    }
    local = declared.value();
  }
  vm::FunctionObject* object = nullptr;
  {
    FreshBody body(compiler);
    BH_TRY_ASSIGN(object, compile_function(compiler, statement));
  }
  if (local == nullptr) return set_constant(compiler, qualified, vm::Value::from_object(object), statement.token());
  BH_TRY_ASSIGN(const std::uint32_t index, add_constant(compiler, vm::Value::from_object(object)));
  emit_op_u32(compiler, vm::OpCode::OP_CONSTANT, index, statement.token());
  return emit_store_variable(compiler, function.name(), local, statement.token(), true);
}

namespace {

// While a class's defaults are evaluated, every class and enum they name is made for them.
class DefaultsEvaluation {
 public:
  explicit DefaultsEvaluation(Compiler& compiler) noexcept : m_compiler(compiler) { ++compiler.defaults_depth; }
  ~DefaultsEvaluation() { --m_compiler.defaults_depth; }
  DefaultsEvaluation(const DefaultsEvaluation&) = delete;
  DefaultsEvaluation& operator=(const DefaultsEvaluation&) = delete;

 private:
  Compiler& m_compiler;
};

}  // namespace

Status compile_class(Compiler& compiler, const lang::Stmt& statement) {
  BH_TRY(check_not_in_function(compiler, statement, "Classes"));
  const std::string dotted = qualify_name(compiler, statement.class_().name());
  if (claim_declared_type(compiler, dotted, statement)) BH_TRY(make_class(compiler, statement));
  return compile_methods(compiler, statement, dotted);
}

Status make_class(Compiler& compiler, const lang::Stmt& statement) {
  const lang::ClassStmt class_statement = statement.class_();
  std::vector<vm::ClassField> fields;
  fields.reserve(class_statement.field_names().size());
  {
    const DefaultsEvaluation evaluation(compiler);
    for (std::size_t i = 0; i < class_statement.field_names().size(); ++i) {
      BH_TRY_ASSIGN(vm::Value value, eval_static(compiler, class_statement.field_values()[i]));
      fields.push_back(vm::ClassField{std::string(class_statement.field_names()[i].text()), value});
    }
  }
  // Each method's function is compiled into its entry later; until then the entry names it.
  std::vector<vm::ClassMethod> methods;
  methods.reserve(class_statement.methods().size());
  for (const lang::Stmt& method : class_statement.methods()) {
    methods.push_back(vm::ClassMethod{std::string(method.function().name()), vm::Value::nil()});
  }

  const vm::ObjectId id = vm::ObjectId::from_text(io::new_line_id(*compiler.module.io).text());
  BH_TRY_ASSIGN(vm::ClassObject * klass, compiler.program.objects.make<vm::ClassObject>(id));
  klass->name = std::string(class_statement.name());
  klass->fields = std::move(fields);
  klass->methods = std::move(methods);
  return set_constant(compiler, qualify_name(compiler, class_statement.name()), vm::Value::from_object(klass),
                      statement.token());
}

Status compile_methods(Compiler& compiler, const lang::Stmt& statement, std::string_view dotted) {
  const std::optional<std::uint32_t> index = compiler.global_names.find(dotted);
  auto* klass = index ? constant_object<vm::ClassObject>(compiler, *index) : nullptr;
  if (klass == nullptr) return fail(Error::NotInitialized);
  const lang::StmtList methods = statement.class_().methods();
  for (std::size_t i = 0; i < methods.size() && i < klass->methods.size(); ++i) {
    FreshBody body(compiler);
    BH_TRY_ASSIGN(vm::FunctionObject * function, compile_function(compiler, methods[i]));
    klass->methods[i].function = vm::Value::from_object(function);
  }
  return {};
}

Status compile_enum(Compiler& compiler, const lang::Stmt& statement) {
  if (!claim_declared_type(compiler, qualify_name(compiler, statement.enum_().name()), statement)) return {};
  return build_enum(compiler, statement);
}

Status build_enum(Compiler& compiler, const lang::Stmt& statement) {
  const lang::EnumStmt enum_statement = statement.enum_();
  // A member is an index byte inside an enum value.
  BH_TRY(check_count(compiler, enum_statement.values().size(), U8_LIMIT + 1, enum_statement.name_token(),
                     "members in one enum"));
  // The id follows from the name, so an enum keeps it from one compilation to the next.
  const vm::ObjectId id =
      enum_statement.name().empty()
          ? vm::ObjectId::zero()
          : vm::ObjectId::from_text(io::line_id_from_seed(io::wyhash(enum_statement.name())).text());
  BH_TRY_ASSIGN(vm::EnumObject * object, compiler.program.objects.make<vm::EnumObject>(id));
  object->name = std::string(enum_statement.name());
  object->members.reserve(enum_statement.values().size());
  for (const lang::TokenView member : enum_statement.values()) object->members.emplace_back(member.text());
  object->is_seq = enum_statement.is_sequence();
  return set_constant(compiler, qualify_name(compiler, enum_statement.name()), vm::Value::from_object(object),
                      statement.token());
}

}  // namespace bh::compiler
