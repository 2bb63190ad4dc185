/*
 * Links an editor line to a bough in two ways: by scanning tokens for bough heads, or by parsing a
 * file or text and walking its statements for the dotted path. Callers count lines from 0 while
 * tokens and statements count from 1, so each comparison shifts by one. The file, text and cached
 * lookups all end in the same walk, which carries the enclosing names on a stack. Starting a story
 * needs only a path and a bough path, so it takes the result of a lookup, not a line.
 */
#include "runner/bough_lookup.h"

#include <algorithm>

#include "compiler/compile.h"
#include "io/log.h"
#include "io/paths.h"
#include "lang/module.h"

namespace bh::runner {

namespace {

// Folds the names from the outermost inwards: a stack of a, b with the name c joins a and b first,
// then c to that. A top-level bough keeps its bare name, since there is no prefix to join.
std::string dotted_path(const std::vector<std::string_view>& stack, std::string_view name) {
  if (stack.empty()) return std::string(name);
  std::string prefix(stack.front());
  for (std::size_t i = 1; i < stack.size(); ++i) prefix = compiler::join_dotted_path(prefix, stack[i]);
  return compiler::join_dotted_path(prefix, name);
}

std::optional<std::string> bough_path_in_file(lang::SourceFile& file, std::uint64_t line) {
  // A file with syntax errors still gives the statements that parsed.
  (void)lang::parse_file(file);
  std::vector<std::string_view> stack;
  return find_bough_at_line(file.statements, line, stack);
}

// The lower bound on the line keeps the callers' `token.line - 1` from wrapping round to a huge
// number.
bool is_head(const lang::Token& token) noexcept { return token.tag == lang::TokenTag::bough && token.line >= 1; }

}  // namespace

std::optional<std::size_t> bough_head_place(std::span<const lang::Token> tokens, std::uint64_t line) noexcept {
  std::size_t place = 0;
  for (const lang::Token& token : tokens) {
    if (!is_head(token)) continue;
    if (token.line - 1 == line) return place;
    if (token.line - 1 > line) return std::nullopt;
    ++place;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> bough_head_line(std::span<const lang::Token> tokens, std::size_t place) noexcept {
  for (const lang::Token& token : tokens) {
    if (!is_head(token)) continue;
    // Place counts down over the heads passed, so it reaches 0 at the wanted one.
    if (place == 0) return token.line - 1;
    --place;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> nearest_bough_head_line(std::span<const lang::Token> tokens, std::uint64_t line) noexcept {
  // Tokens are in offset order, so their lines never decrease: find the first token past
  // the line and walk back to the nearest bough head.
  const std::uint64_t last_line = line + 1;  // token lines count from 1
  auto past = std::upper_bound(tokens.begin(), tokens.end(), last_line,
                               [](std::uint64_t value, const lang::Token& token) { return value < token.line; });
  for (auto it = past; it != tokens.begin();) {
    --it;
    if (is_head(*it)) return it->line - 1;
  }
  return std::nullopt;
}

// Depth first in source order, and the first match wins. Only the line of a head matches, not a
// line within the bough's body.
std::optional<std::string> find_bough_at_line(lang::StmtList statements, std::uint64_t line,
                                              std::vector<std::string_view>& stack) {
  for (const lang::Stmt& statement : statements) {
    switch (statement.kind()) {
      case lang::StmtKind::block:
        if (auto found = find_bough_at_line(statement.block().statements(), line, stack)) return found;
        break;
      case lang::StmtKind::if_:
        if (auto found = find_bough_at_line(statement.if_().then_body(), line, stack)) return found;
        if (statement.if_().else_body()) {
          if (auto found = find_bough_at_line(*statement.if_().else_body(), line, stack)) return found;
        }
        break;
      case lang::StmtKind::bough: {
        const lang::BoughStmt bough = statement.bough();
        if (statement.line() == line + 1) return dotted_path(stack, bough.name());
        stack.push_back(bough.name());
        auto found = find_bough_at_line(bough.body(), line, stack);
        // Popped before the result is looked at, so the caller gets its stack back unchanged
        // whether or not the bough was found. The path found is already a string of its own.
        stack.pop_back();
        if (found) return found;
        break;
      }
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> bough_path_at_line(io::Io& io, std::string_view path, std::uint64_t line) {
  auto absolute = absolute_story_path(io, path);
  if (!absolute.ok()) return std::nullopt;
  auto created = lang::Module::init(io, *absolute);
  if (!created.ok()) return std::nullopt;
  lang::Module& module = **created;
  if (!lang::loadSource(*module.root_file).ok()) return std::nullopt;
  return bough_path_in_file(*module.root_file, line);
}

std::optional<std::string> bough_path_in_text(io::Io& io, std::string_view text, std::uint64_t line) {
  std::unique_ptr<lang::Module> module = lang::Module::without_folder(io);
  Result<lang::SourceFile*> file = lang::module_add_file(*module, "");
  if (!file) return std::nullopt;
  (*file)->source = text;
  return bough_path_in_file(**file, line);
}

std::optional<std::string> bough_path_at_line(io::Io& io, BoughPathCache& cache, const editor::TextBuffer& buffer,
                                              std::uint64_t line) {
  if (cache.valid && cache.revision == buffer.revision() && cache.line == line) return cache.result;
  const std::string text = editor::buffer_text(buffer);
  cache.result = bough_path_in_text(io, text, line);
  cache.revision = buffer.revision();
  cache.line = line;
  cache.valid = true;
  return cache.result;
}

Result<std::string> absolute_story_path(io::Io& io, std::string_view path) {
  if (io::path_is_absolute(path)) return std::string(path);
  BH_TRY_ASSIGN(std::string current, io.current_dir());
  return io::path_normalize(io::path_join(current, path));
}

void log_realpath_failure(std::string_view path, Error error) {
  io::log_error(io::LogScope::vesk, "story start: realPath {} failed: {}", path, error_name(error));
}

void play_story_at(StoryView& view, std::string_view tab_path, std::string_view bough_path,
                   std::optional<std::string_view> current_save) {
  io::log_info(io::LogScope::vesk, "story start: {}::{}", tab_path, bough_path);
  auto absolute = absolute_story_path(view.io(), tab_path);
  // On failure only the log line is written and the view is left as it was.
  if (!absolute.ok()) return log_realpath_failure(tab_path, absolute.error());
  open_story(view, *absolute, bough_path, current_save);
}

}  // namespace bh::runner
