// Classes and enums used before their statement is compiled. A function or method body
// runs only when it is called, a class default is evaluated once, before the story runs,
// and a bough's code may stand above a class its bough declares: each of them may name a
// class or enum whose statement comes later in the file, in a file included later, or
// around it (a method making its own class). Such a use makes the object on the spot, as
// its statement would have: from its own file and bough path. A class is made with its
// fields and the names of its methods; the methods themselves are compiled at the class's
// statement, in the scope that stands there, so a class behaves the same whichever of its
// uses comes first. An enum's statement then compiles to nothing.

#include <algorithm>

#include "compiler/codegen.h"

namespace bh::compiler {

namespace {

DeclaredType* find_declared_type(Compiler& compiler, std::uint32_t constant) noexcept {
  std::vector<DeclaredType>& types = compiler.declared_types;
  const auto found = std::lower_bound(types.begin(), types.end(), constant,
                                      [](const DeclaredType& type, std::uint32_t index) { return type.constant < index; });
  return found != types.end() && found->constant == constant ? &*found : nullptr;
}

// Top-level code outside every function, method and class default is compiled in its
// file's order and meets a top-level class or enum only from its statement on.
bool may_make_before_statement(const Compiler& compiler, const DeclaredType& type) noexcept {
  return type.nested || compiler.function_depth > 0 || compiler.defaults_depth > 0;
}

// Makes the object as the statement would at the top level of its file, inside its bough
// path: the path, the current file and the scope are the statement's own while it lasts,
// and nothing of the code around the use that asked for it is in reach.
class MadeInPlace {
 public:
  MadeInPlace(Compiler& compiler, const DeclaredType& type)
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
  ~MadeInPlace() {
    m_compiler.bough_path = std::move(m_path);
    m_compiler.current_file = m_file;
    m_compiler.scope = m_scope;
  }
  MadeInPlace(const MadeInPlace&) = delete;
  MadeInPlace& operator=(const MadeInPlace&) = delete;

 private:
  Compiler& m_compiler;
  std::vector<std::string_view> m_path;
  lang::SourceFile* m_file;
  Scope* m_scope;
};

}  // namespace

void record_declared_type(Compiler& compiler, std::uint32_t constant, const lang::Stmt& statement,
                          std::string_view dotted) {
  DeclaredType type;
  type.constant = constant;
  type.statement = statement;
  type.file = compiler.current_file;
  type.dotted = dotted;
  type.nested = !compiler.bough_path.empty();
  compiler.declared_types.push_back(type);
}

bool claim_declared_type(Compiler& compiler, std::string_view dotted, const lang::Stmt& statement) {
  const std::optional<std::uint32_t> index = compiler.global_names.find(dotted);
  DeclaredType* type = index ? find_declared_type(compiler, *index) : nullptr;
  if (type == nullptr) return true;
  if (type->made_tree == &statement.tree() && type->made_start == statement.start()) return false;
  type->made_tree = &statement.tree();
  type->made_start = statement.start();
  return true;
}

Result<vm::Value> declared_value(Compiler& compiler, std::uint32_t index) {
  // Only the declaration pass's placeholder stands for an object still to be made.
  if (constant_at(compiler, index).is(vm::ValueTag::nil)) {
    DeclaredType* type = find_declared_type(compiler, index);
    if (type != nullptr && type->made_tree == nullptr && may_make_before_statement(compiler, *type)) {
      // Marked first: a default that reads its own class meets the placeholder, as it
      // does at the class's statement, instead of making the class again.
      type->made_tree = &type->statement.tree();
      type->made_start = type->statement.start();
      const MadeInPlace place(compiler, *type);
      if (type->statement.kind() == lang::StmtKind::class_) {
        BH_TRY(make_class(compiler, type->statement));
      } else {
        BH_TRY(build_enum(compiler, type->statement));
      }
    }
  }
  return constant_value(compiler, index);
}

}  // namespace bh::compiler
