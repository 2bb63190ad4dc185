#include "compiler/function.h"

#include <limits>
#include <new>
#include <span>

#include "compiler/emit.h"
#include "compiler/fusion.h"
#include "compiler/statement_list.h"
#include "io/line_id.h"

namespace bh::compiler {

namespace {

// Puts back the compiler's chunk, scope stack, slot mark and function depth when a body
// is left, on success and on failure alike, so no pointer to the body's chunk survives.
class BodyState {
 public:
  explicit BodyState(Compiler& compiler) noexcept
      : m_compiler(compiler),
        m_chunk(compiler.chunk),
        m_scope(compiler.scope),
        m_high_water(compiler.slot_high_water) {
    ++compiler.function_depth;
  }
  ~BodyState() {
    while (m_compiler.scope != m_scope && m_compiler.scope != nullptr && pop_scope(m_compiler).ok()) {
    }
    m_compiler.chunk = m_chunk;
    m_compiler.slot_high_water = m_high_water;
    --m_compiler.function_depth;
  }
  BodyState(const BodyState&) = delete;
  BodyState& operator=(const BodyState&) = delete;

 private:
  Compiler& m_compiler;
  Chunk* m_chunk;
  Scope* m_scope;
  std::uint64_t m_high_water;
};

Status declare_parameter(Compiler& compiler, const lang::Stmt& statement, std::string_view name, bool is_mutable) {
  auto declared = declare_symbol(*compiler.scope, name, is_mutable);
  if (declared.ok()) return {};
  if (declared.error() != Error::SymbolAlreadyDeclared) return fail(declared.error());
  // The compilation fails either way; the diagnostic says why.
  return report(compiler,
                Report{lang::Severity::error, "'" + std::string(name) + "' is already declared in this scope",
                       statement.token(), statement.function().name_token(), std::nullopt, std::nullopt},
                Error::SymbolAlreadyDeclared);
}

bool is_return(std::uint8_t op) noexcept {
  return op == static_cast<std::uint8_t>(vm::OpCode::OP_RETURN_VOID) ||
         op == static_cast<std::uint8_t>(vm::OpCode::OP_RETURN_VALUE);
}

bool ends_in_return(const Chunk& chunk) noexcept {
  return chunk.last_instruction_valid && is_return(chunk.code[chunk.last_instruction_offset]);
}

// True when a jump that can run lands just past the body's last byte. A body can end in a
// return and still fall off its end: `if c { ... } else { return x }` jumps from the end
// of the then-branch to the offset after the else-branch's return, so such a body needs
// the closing OP_RETURN_VOID as well. A jump straight after a return never runs (the
// then-branch of an `if` whose branches both return), so it needs none.
bool jumps_to_end(const Chunk& chunk) noexcept {
  const std::span<const std::uint8_t> code = chunk.code;
  const std::size_t end = code.size();
  bool after_return = false;
  for (std::size_t offset = 0; offset < end;) {
    const vm::OpCodeInfo* info = vm::opcode_info(code[offset]);
    if (info == nullptr || offset + info->size > end) return false;
    switch (static_cast<vm::OpCode>(code[offset])) {
      case vm::OpCode::OP_JUMP:
        if (!after_return && vm::read_u32(code, offset + 1) == end) return true;
        break;
      case vm::OpCode::OP_JUMP_IF_FALSE:
      case vm::OpCode::OP_PRONG:
      case vm::OpCode::OP_CHOICE:
      case vm::OpCode::OP_BACKUP:
        if (vm::read_u32(code, offset + 1) == end) return true;
        break;
      default: break;
    }
    after_return = is_return(code[offset]);
    offset += info->size;
  }
  return false;
}

// A top-level function's body, built now when its file's parse deferred it.
Result<lang::StmtList> function_body(Compiler& compiler, const lang::Stmt& statement) {
  const lang::FunctionStmt function = statement.function();
  if (!function.body_deferred()) return function.body();
  const lang::SyntaxTree* tree = &statement.tree();
  if (compiler.deferred_bodies == nullptr || compiler.deferred_bodies->file().tree != tree) {
    lang::SourceFile* owner = nullptr;
    for (lang::SourceFile* file : compiler.module.files) {
      if (file->tree == tree) owner = file;
    }
    if (owner == nullptr) return fail(Error::NotInitialized);
    compiler.deferred_bodies.reset();
    compiler.deferred_bodies = std::make_unique<lang::DeferredBodyParser>(*owner);
  }
  return compiler.deferred_bodies->parse(function);
}

}  // namespace

Result<vm::FunctionObject*> compile_function(Compiler& compiler, const lang::Stmt& function_statement) {
  const lang::FunctionStmt function = function_statement.function();
  std::size_t arity = function.parameters().size() + (function.is_method() ? 1 : 0);
  if (arity > std::numeric_limits<std::uint8_t>::max()) {
    Status reported = report(compiler, Report{lang::Severity::error,
                                              "Function '" + std::string(function.name()) + "' has more than 255 parameters",
                                              function_statement.token(), function.name_token(), std::nullopt,
                                              std::nullopt});
    return fail(reported.error());
  }

  std::uint64_t function_slots = 0;
  std::uint64_t body_high_water = 0;
  Chunk chunk;
  const std::size_t depth = compiler.function_depth;
  if (compiler.function_code_buffers.size() <= depth) compiler.function_code_buffers.resize(depth + 1);
  if (compiler.function_line_buffers.size() <= depth) compiler.function_line_buffers.resize(depth + 1);
  chunk.code.swap(compiler.function_code_buffers[depth]);
  chunk.code.clear();
  std::swap(chunk.line_entries, compiler.function_line_buffers[depth]);
  chunk.line_entries.clear();
  std::vector<std::uint8_t> code;
  std::vector<vm::LineTable> line_tables;
  {
    BodyState saved(compiler);
    compiler.slot_high_water = 0;
    push_scope(compiler, ScopeKind::function);
    Scope* function_scope = compiler.scope;
    chunk.enclosing = compiler.chunk;
    compiler.chunk = &chunk;

    if (function.is_method()) BH_TRY(declare_parameter(compiler, function_statement, "self", false));
    for (const lang::TokenView parameter : function.parameters()) {
      BH_TRY(declare_parameter(compiler, function_statement, parameter.text(), true));
    }
    BH_TRY_ASSIGN(const lang::StmtList body, function_body(compiler, function_statement));
    BH_TRY(check_reachability(compiler, body));
    if (!ends_in_return(chunk) || jumps_to_end(chunk)) {
      emit_op(compiler, vm::OpCode::OP_RETURN_VOID, function_statement.token());
    }
    fuse_instructions(chunk, compiler.program.constants, {});
    emit_padding(compiler);

    if (chunk.enclosing == nullptr) return fail(Error::OutOfScope);
    function_slots = function_scope->count;
    body_high_water = compiler.slot_high_water;
    line_tables = copy_line_tables(chunk, compiler.module);
    code.assign(chunk.code.begin(), chunk.code.end());
    chunk.code.clear();
    chunk.code.swap(compiler.function_code_buffers[depth]);
    chunk.line_entries.clear();
    std::swap(chunk.line_entries, compiler.function_line_buffers[depth]);
  }

  // The name is made before the object, so no half-made object is left behind when it
  // cannot be.
  std::string name(function.name());
  BH_TRY_ASSIGN(vm::FunctionObject * object,
                compiler.program.objects.make<vm::FunctionObject>(
                    vm::ObjectId::from_text(io::new_line_id(*compiler.module.io).text())));
  object->name = std::move(name);
  object->own(std::move(code), std::move(line_tables));
  object->slot_count = body_high_water > function_slots ? body_high_water : function_slots;
  object->arity = static_cast<std::uint8_t>(arity);
  object->has_self = function.is_method();
  object->is_extern = function.is_extern();
  return object;
}

}  // namespace bh::compiler
