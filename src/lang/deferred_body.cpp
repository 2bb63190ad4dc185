#include "lang/deferred_body.h"

#include "lang/parser.h"

namespace bh::lang {

struct DeferredBodyParser::State {
  explicit State(SourceFile& source_file)
      : file(source_file), tree(*source_file.tree), parser(source_file, tokenizer, source_file.tree->file_index, tree) {
    // The parser took its first tokens from an empty text; each body resumes the file's.
    tokenizer = Tokenizer(*file.source);
    tree.pages = nullptr;
    tree.page_count = 0;
    tree.written_ids = nullptr;
  }
  ~State() { parser.builder.release_pages(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  SourceFile& file;
  // The file's tree with the body's pages and written line IDs in place of its own.
  SyntaxTree tree;
  Tokenizer tokenizer{std::string_view()};
  Parser parser;
};

DeferredBodyParser::DeferredBodyParser(SourceFile& file) : m_state(std::make_unique<State>(file)) {}

DeferredBodyParser::~DeferredBodyParser() = default;

const SourceFile& DeferredBodyParser::file() const noexcept { return m_state->file; }

Result<StmtList> DeferredBodyParser::parse(const FunctionStmt& function) {
  State& state = *m_state;
  state.parser.builder.rewind();
  BH_TRY_ASSIGN(const NodeRef body, state.parser.parse_deferred_body(function.deferred_body()));
  state.parser.builder.lend(state.tree);
  // The program keeps pointers to written line IDs: they stay in the module's arena.
  state.tree.written_ids = state.parser.written_ids.data();
  return StmtList(&state.tree, body);
}

}  // namespace bh::lang
