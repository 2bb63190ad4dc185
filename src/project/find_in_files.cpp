#include "project/find_in_files.h"

#include <cstring>

#include "editor/text_util.h"
#include "io/file_util.h"
#include "io/paths.h"
#include "project/file_tree.h"
#include "project/project_paths.h"

namespace bh::project {

namespace {

// Folding runs over fixed blocks of distinct source and target so the compiler turns the
// inner loop into vector code.
constexpr std::size_t FOLD_BLOCK = 64;

inline char fold_byte(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<char>(byte + (static_cast<unsigned char>(byte - 'A') < 26 ? 32 : 0));
}

void fold_ascii(const char* __restrict in, char* __restrict out, std::size_t size) noexcept {
  std::size_t i = 0;
  for (; i + FOLD_BLOCK <= size; i += FOLD_BLOCK) {
    for (std::size_t j = 0; j < FOLD_BLOCK; ++j) out[i + j] = fold_byte(in[i + j]);
  }
  for (; i < size; ++i) out[i] = fold_byte(in[i]);
}

// Scans whole file texts rather than split lines: one pass of the C library's substring
// search over the text (folded first when case does not matter), counting line feeds only
// up to each match and skipping the rest of a line once it has matched.
class LineSearcher {
 public:
  LineSearcher(std::string_view query, const SearchOptions& options) : m_query(query), m_options(options) {
    if (!options.case_sensitive) {
      for (char& c : m_query) c = fold_byte(c);
    }
  }

  void search(std::string_view text, std::vector<SearchMatch>& out) {
    const std::size_t n = m_query.size();
    if (n == 0 || n > text.size() || m_query.find('\n') != std::string::npos) return;
    const char* hay = text.data();
    if (!m_options.case_sensitive) {
      if (m_folded.size() < text.size()) m_folded.resize(text.size());
      fold_ascii(text.data(), m_folded.data(), text.size());
      hay = m_folded.data();
    }

    std::uint64_t line = 1;
    std::size_t line_start = 0;
    std::size_t counted = 0;  // line feeds before this offset are counted in `line`
    std::size_t at = 0;
    while (at + n <= text.size()) {
      const void* found = ::memmem(hay + at, text.size() - at, m_query.data(), n);
      if (!found) return;
      const auto position = static_cast<std::size_t>(static_cast<const char*>(found) - hay);
      if (m_options.whole_word && !stands_alone(text, position, n)) {
        at = position + 1;
        continue;
      }
      for (const char* feed = hay + counted;
           (feed = static_cast<const char*>(std::memchr(feed, '\n', position - static_cast<std::size_t>(feed - hay))));
           ++feed) {
        ++line;
        line_start = static_cast<std::size_t>(feed - hay) + 1;
      }
      const void* feed = std::memchr(hay + position + n, '\n', text.size() - position - n);
      const std::size_t line_end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - hay) : text.size();
      out.push_back(make_match(text.substr(line_start, line_end - line_start), line, position - line_start, n));
      if (!feed) return;
      ++line;
      line_start = line_end + 1;
      counted = line_start;
      at = line_start;
    }
  }

 private:
  static bool stands_alone(std::string_view text, std::size_t at, std::size_t length) noexcept {
    if (at > 0 && editor::is_word_byte(text[at - 1])) return false;
    return at + length >= text.size() || !editor::is_word_byte(text[at + length]);
  }

  static SearchMatch make_match(std::string_view line_text, std::uint64_t line, std::size_t column,
                                std::size_t length) {
    std::size_t indent = 0;
    while (indent < line_text.size() && editor::is_blank(line_text[indent])) ++indent;
    SearchMatch match;
    match.line = line;
    match.text.assign(line_text.substr(indent));
    match.column = column >= indent ? column - indent : 0;
    match.length = length;
    return match;
  }

  std::string m_query;
  SearchOptions m_options;
  std::string m_folded;  // the folded text, grown to the largest file and reused
};

bool is_searched_file(const io::DirEntry& entry) noexcept {
  if (entry.kind != io::EntryKind::file && entry.kind != io::EntryKind::symlink) return false;
  return entry.name.ends_with(STORY_EXTENSION);
}

Status search_folder(io::Io& io, SearchPanel& panel, LineSearcher& searcher, std::string_view folder,
                     std::string_view root) {
  BH_TRY_ASSIGN(io::Dir dir, io.open_dir(folder));
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(dir);
    if (!next || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    if (entry.name.starts_with('.')) continue;
    const std::string path = io::path_join(folder, entry.name);
    if (entry.kind == io::EntryKind::directory) {
      (void)search_folder(io, panel, searcher, path, root);
      continue;
    }
    if (!is_searched_file(entry)) continue;
    Result<std::string> text = io::read_file(io, path, SEARCH_FILE_LIMIT);
    if (!text) continue;
    SearchFileResult result;
    searcher.search(*text, result.matches);
    if (result.matches.empty()) continue;
    panel.total_matches += result.matches.size();
    result.path = path;
    result.display_path = project_relative_path(path, root);
    panel.results.push_back(std::move(result));
  }
  io.close_dir(dir);
  return {};
}

}  // namespace

std::vector<SearchMatch> search_text(std::string_view text, std::string_view query, const SearchOptions& options) {
  std::vector<SearchMatch> matches;
  LineSearcher searcher(query, options);
  searcher.search(text, matches);
  return matches;
}

void clear_search_results(SearchPanel& panel) {
  panel.results.clear();
  panel.total_matches = 0;
  panel.selected.reset();
  panel.scroll = 0;
}

void run_find_in_files(io::Io& io, SearchPanel& panel, std::string_view root) {
  clear_search_results(panel);
  if (panel.query.text.empty()) return;
  (void)search_dir(io, panel, root, root, panel.query.text);
}

Status search_dir(io::Io& io, SearchPanel& panel, std::string_view folder, std::string_view root,
                  std::string_view query) {
  LineSearcher searcher(query, panel.options);
  return search_folder(io, panel, searcher, folder, root);
}

}  // namespace bh::project
