#pragma once
// A compiler over a module of two registered files, with the global scope and a top-level
// chunk in place, and makers for hand-built syntax-tree nodes.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "compiler/chunk.h"
#include "compiler/compiler.h"
#include "io/io.h"
#include "lang/ast.h"
#include "lang/module.h"
#include "vm/disassembler.h"

namespace bh::compiler::testing {

class CompilerFixture : public ::testing::Test {
 protected:
  CompilerFixture() : module(lang::Module::without_folder(io::system_io())) {
    EXPECT_TRUE(lang::module_add_file(*module, "story/main.vesk").ok());
    EXPECT_TRUE(lang::module_add_file(*module, "story/parts/other.vesk").ok());
    compiler = std::make_unique<Compiler>(*module);
    EXPECT_TRUE(push_scope(*compiler, ScopeKind::global).ok());
    compiler->chunk = &top;
  }

  static lang::Token token(std::uint32_t line, std::uint32_t file = 0, std::uint32_t column = 1) {
    lang::Token t;
    t.line = line;
    t.column = column;
    t.file_index = file;
    t.tag = lang::TokenTag::identifier;
    return t;
  }

  lang::Stmt stmt(lang::StmtKind kind, std::uint32_t line) {
    lang::Stmt s;
    s.kind = kind;
    s.token = token(line);
    return s;
  }

  // A list whose nodes stay put for the test's lifetime.
  lang::Slice<lang::Stmt> list(std::vector<lang::Stmt> statements) {
    m_lists.push_back(std::move(statements));
    return lang::Slice<lang::Stmt>{m_lists.back().data(), m_lists.back().size()};
  }

  lang::Slice<std::string_view> names(std::vector<std::string_view> items) {
    m_names.push_back(std::move(items));
    return lang::Slice<std::string_view>{m_names.back().data(), m_names.back().size()};
  }

  lang::Stmt function(std::string_view name, std::vector<std::string_view> parameters,
                      std::vector<lang::Stmt> body, bool is_method = false, std::uint32_t line = 1) {
    lang::Stmt s = stmt(lang::StmtKind::function, line);
    s.function = &m_functions.emplace_back(lang::FunctionStmt{name, names(std::move(parameters)), list(std::move(body)),
                                                              token(line, 0, 4), is_method, false});
    return s;
  }

  static std::string listing(std::span<const std::uint8_t> code) {
    io::StringWriter out;
    EXPECT_TRUE(vm::disassemble_chunk(out, code).ok());
    return out.text();
  }

  std::unique_ptr<lang::Module> module;
  Chunk top;
  std::unique_ptr<Compiler> compiler;

 private:
  std::deque<std::vector<lang::Stmt>> m_lists;
  std::deque<std::vector<std::string_view>> m_names;
  std::deque<lang::FunctionStmt> m_functions;
};

}  // namespace bh::compiler::testing
