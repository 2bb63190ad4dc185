#pragma once
// Compiling story text held in memory: the root file "story/main.vesk" and any other files
// the test adds, through an in-memory file system.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "compiler/compile.h"
#include "lang/memory_io.h"
#include "lang/module.h"

namespace bh::compiler::testing {

struct Compiled {
  std::unique_ptr<lang::test::MemoryIo> io;  // declared first: the module refers to it
  std::unique_ptr<lang::Module> module;
  std::optional<vm::CompiledProgram> program;
  std::optional<Error> error;

  const lang::Diagnostic* first(lang::Severity severity) const {
    for (const lang::Diagnostic& diagnostic : module->diagnostics) {
      if (diagnostic.severity == severity) return &diagnostic;
    }
    return nullptr;
  }
};

inline Compiled compile_text(const std::string& source, const std::map<std::string, std::string>& others = {}) {
  Compiled compiled;
  compiled.io = std::make_unique<lang::test::MemoryIo>();
  compiled.io->add_file("story/main.vesk", source);
  for (const auto& [path, text] : others) compiled.io->add_file("story/" + path, text);
  auto module = lang::Module::init(*compiled.io, "story/main.vesk");
  if (!module.ok()) {
    compiled.error = module.error();
    return compiled;
  }
  compiled.module = std::move(module).value();
  Result<vm::CompiledProgram> program = compile_module(*compiled.module);
  if (program.ok()) {
    compiled.program = std::move(program).value();
  } else {
    compiled.error = program.error();
  }
  return compiled;
}

}  // namespace bh::compiler::testing
