#pragma once
// A compiler over a module of two registered files, with the global scope and a top-level
// chunk in place, and makers of syntax trees: parsed from text, or built by hand where
// the parser would refuse them.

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
    push_scope(*compiler, ScopeKind::global);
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

  // `source` parsed as the story's first file, in a module of its own that lives as long
  // as the test: the compiler reads trees of any module, and the file index of their
  // tokens names this fixture's first file.
  lang::StmtList parse(std::string_view source) {
    std::unique_ptr<lang::Module>& parsed = m_parsed.emplace_back(lang::Module::without_folder(io::system_io()));
    lang::SourceFile* file = *lang::module_add_file(*parsed, "story/main.vesk");
    file->source = parsed->arena.copy_string(source);
    EXPECT_TRUE(lang::parse_file(*file).ok()) << source;
    return file->statements;
  }

  // Statements written one per line from `first_line` on, as `parse` reads them.
  lang::StmtList statements_at(std::uint32_t first_line, const std::vector<std::string>& lines) {
    std::string source(first_line - 1, '\n');
    for (const std::string& line : lines) source += line + "\n";
    return parse(source);
  }

  // A statement of that kind as a story writes it.
  static std::string statement_text(lang::StmtKind kind) {
    switch (kind) {
      case lang::StmtKind::return_void: return "return void";
      case lang::StmtKind::return_: return "return 1";
      case lang::StmtKind::fin: return "fin";
      case lang::StmtKind::comment: return "// a note";
      case lang::StmtKind::block: return "{}";
      case lang::StmtKind::break_: return "break";
      default: return "x = 1";
    }
  }

  // A function statement at `line` whose body lines follow its head, one per line; a
  // method is the only member of a class written on the same line.
  lang::Stmt function(std::string_view name, const std::vector<std::string>& parameters,
                      const std::vector<std::string>& body, bool is_method = false, std::uint32_t line = 1) {
    std::string source(line - 1, '\n');
    if (is_method) source += "class C { ";
    source += "fn " + std::string(name) + " |";
    for (std::size_t i = 0; i < parameters.size(); ++i) source += (i > 0 ? ", " : "") + parameters[i];
    source += "| {\n";
    for (const std::string& text : body) source += text + "\n";
    source += is_method ? "} }\n" : "}\n";
    const lang::StmtList parsed = parse(source);
    EXPECT_FALSE(parsed.empty());
    return is_method ? parsed[0].class_().methods()[0] : parsed[0];
  }

  // Nodes the parser never builds (a chain deeper than it allows, a switch without prongs)
  // made directly in a tree of the fixture's module over `source`; every token is read
  // from offset 0.
  class HandTree {
   public:
    HandTree(lang::Module& module, std::string_view source) : m_builder(module.tree_pages, module.arena) {
      m_tree.source = source;
      m_line_marks = lang::scan_line_marks(source);
      m_tree.line_marks = m_line_marks.data();
      m_tree.line_count = static_cast<std::uint32_t>(lang::count_line_starts(source));
    }
    template <typename Node>
    lang::NodeRef place(const Node& node) {
      const lang::NodeRef ref = m_builder.place(node);
      m_builder.finish(m_tree);
      return ref;
    }
    lang::Expr expr(lang::NodeRef ref) const { return lang::expr_at(&m_tree, ref); }
    lang::Stmt stmt(lang::NodeRef ref) const { return lang::Stmt(&m_tree, m_tree.at<lang::StmtNode>(ref)); }

   private:
    lang::TreeBuilder m_builder;
    lang::SyntaxTree m_tree;
    std::vector<std::uint32_t> m_line_marks;
  };

  static std::string listing(std::span<const std::uint8_t> code) {
    io::StringWriter out;
    EXPECT_TRUE(vm::disassemble_chunk(out, code).ok());
    return out.text();
  }

  std::unique_ptr<lang::Module> module;
  Chunk top;
  std::unique_ptr<Compiler> compiler;

 private:
  std::deque<std::unique_ptr<lang::Module>> m_parsed;
};

}  // namespace bh::compiler::testing
