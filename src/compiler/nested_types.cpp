// Classes and enums declared inside a bough, fork or choice. A top-level class or enum is
// built in the pass before the boughs, so every bough's code finds it made; one declared
// inside a bough is compiled with that bough's code, and the code of the bough above its
// statement, or of a bough inside it compiled earlier, may make an instance of it or read
// it. Such a use builds it on the spot, as the same class at the top level would have
// been built: from its own file and bough path, seeing the globals only. Its statement
// then compiles to nothing.

#include <algorithm>

#include "compiler/codegen.h"

namespace bh::compiler {

namespace {

NestedType* find_nested_type(Compiler& compiler, std::uint32_t constant) noexcept {
  std::vector<NestedType>& types = compiler.nested_types;
  const auto found = std::lower_bound(types.begin(), types.end(), constant,
                                      [](const NestedType& type, std::uint32_t index) { return type.constant < index; });
  return found != types.end() && found->constant == constant ? &*found : nullptr;
}

// Compiles as the statement would at the top level of its file, inside its bough path:
// the path, the current file and the scope are the statement's own while it lasts, and
// nothing of the code around the use that asked for it is in reach.
class BuiltInPlace {
 public:
  BuiltInPlace(Compiler& compiler, const NestedType& type)
      : m_compiler(compiler),
        m_path(std::move(compiler.bough_path)),
        m_file(compiler.current_file),
        m_scope(compiler.scope) {
    compiler.bough_path.clear();
    // The qualified name is the path, a dot and the name; no part of a path holds a dot.
    std::string_view rest = type.dotted;
    for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
      compiler.bough_path.push_back(rest.substr(0, dot));
      rest.remove_prefix(dot + 1);
    }
    compiler.current_file = type.file;
    compiler.scope = compiler.global_scope;
  }
  ~BuiltInPlace() {
    m_compiler.bough_path = std::move(m_path);
    m_compiler.current_file = m_file;
    m_compiler.scope = m_scope;
  }
  BuiltInPlace(const BuiltInPlace&) = delete;
  BuiltInPlace& operator=(const BuiltInPlace&) = delete;

 private:
  Compiler& m_compiler;
  std::vector<std::string_view> m_path;
  lang::SourceFile* m_file;
  Scope* m_scope;
};

}  // namespace

Status record_nested_type(Compiler& compiler, std::uint32_t constant, const lang::Stmt& statement,
                          std::string_view dotted) {
  try {
    compiler.nested_types.push_back(NestedType{constant, statement, compiler.current_file, dotted, false});
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
  return {};
}

bool claim_nested_type(Compiler& compiler, std::string_view name) {
  if (compiler.nested_types.empty()) return true;
  const std::optional<std::uint32_t> index = compiler.global_names.find(qualify_name(compiler, name));
  NestedType* type = index ? find_nested_type(compiler, *index) : nullptr;
  if (type == nullptr) return true;
  if (type->built) return false;
  type->built = true;
  return true;
}

Result<vm::Value> declared_value(Compiler& compiler, std::uint32_t index) {
  if (NestedType* type = compiler.nested_types.empty() ? nullptr : find_nested_type(compiler, index);
      type != nullptr && !type->built) {
    // Marked first: a default that reads its own class meets the placeholder, as it
    // does at the top level, instead of building the class again.
    type->built = true;
    const BuiltInPlace place(compiler, *type);
    if (type->statement.kind() == lang::StmtKind::class_) {
      BH_TRY(build_class(compiler, type->statement));
    } else {
      BH_TRY(build_enum(compiler, type->statement));
    }
  }
  return constant_value(compiler, index);
}

}  // namespace bh::compiler
