#include "project/find_in_files.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "editor/text_util.h"
#include "io/file_util.h"
#include "io/paths.h"
#include "project/file_tree.h"
#include "project/project_paths.h"
#include "project/tabs.h"

namespace bh::project {

namespace {

std::size_t indent_length(std::string_view line) noexcept {
  std::size_t indent = 0;
  while (indent < line.size() && editor::is_blank(line[indent])) ++indent;
  return indent;
}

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

// Scans whole file texts rather than split lines: one pass over the text (folded first
// when case does not matter), counting line feeds only up to each match and skipping the
// rest of a line once it has matched.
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
      const std::size_t position = find(hay, text.size(), at);
      if (position == NOT_FOUND) return;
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
      out.push_back(make_match(text, line_start, line_end, line, position - line_start, n));
      if (!feed) return;
      ++line;
      line_start = line_end + 1;
      counted = line_start;
      at = line_start;
    }
  }

 private:
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

  // The first place at or after `from` where the query begins. Candidates are the places
  // whose first and last bytes both match, sixteen at a time; only those are compared
  // whole. Unlike the C library's substring search this sets nothing up per call, which
  // matters when nearly every line matches and the search restarts on every line.
  std::size_t find(const char* hay, std::size_t size, std::size_t from) const noexcept {
    const std::size_t n = m_query.size();
    const char* query = m_query.data();
    if (n == 1) {
      const void* found = std::memchr(hay + from, query[0], size - from);
      return found ? static_cast<std::size_t>(static_cast<const char*>(found) - hay) : NOT_FOUND;
    }
    const char first = query[0], last = query[n - 1];
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi8(first), lasts = _mm_set1_epi8(last);
    for (; at + n - 1 + 16 <= size; at += 16) {
      const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at));
      const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + n - 1));
      auto candidates = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, firsts), _mm_cmpeq_epi8(ends, lasts))));
      for (; candidates != 0; candidates &= candidates - 1) {
        const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(candidates));
        if (std::memcmp(hay + place + 1, query + 1, n - 2) == 0) return place;
      }
    }
#endif
    for (; at + n <= size; ++at) {
      if (hay[at] == first && hay[at + n - 1] == last && std::memcmp(hay + at + 1, query + 1, n - 2) == 0) return at;
    }
    return NOT_FOUND;
  }

  static bool stands_alone(std::string_view text, std::size_t at, std::size_t length) noexcept {
    if (at > 0 && editor::is_word_byte(text[at - 1])) return false;
    return at + length >= text.size() || !editor::is_word_byte(text[at + length]);
  }

  // Every value fits 32 bits: the searched texts are at most SEARCH_TAB_LIMIT bytes.
  static SearchMatch make_match(std::string_view text, std::size_t line_start, std::size_t line_end,
                                std::uint64_t line, std::size_t column, std::size_t length) {
    const std::size_t indent = indent_length(text.substr(line_start, line_end - line_start));
    SearchMatch match;
    match.line = static_cast<std::uint32_t>(line);
    match.text_start = static_cast<std::uint32_t>(line_start + indent);
    match.text_length = static_cast<std::uint32_t>(line_end - line_start - indent);
    match.column = static_cast<std::uint32_t>(column >= indent ? column - indent : 0);
    match.length = static_cast<std::uint32_t>(length);
    return match;
  }

  std::string m_query;
  SearchOptions m_options;
  std::string m_folded;  // the folded text, grown to the largest file and reused
};

// Reads each searched file into one buffer that grows to the largest file and is reused,
// so a search of a thousand files allocates (and clears) memory a few times, not a
// thousand.
class FileReader {
 public:
  // The whole file, valid until the next read; ValueTooLong past SEARCH_FILE_LIMIT, and
  // the refusals of io::open_regular_file (a link to a FIFO whose writer is silent would
  // otherwise hold the search, and the window, in its read).
  Result<std::string_view> read(io::Io& io, std::string_view path) {
    BH_TRY_ASSIGN(const io::RegularFile opened, io::open_regular_file(io, path, SEARCH_FILE_LIMIT));
    const io::File& file = opened.file;
    // One byte more than the file holds, so the read that finds its end needs no growth.
    reserve(static_cast<std::size_t>(opened.size) + 1, 0);
    std::size_t filled = 0;
    for (;;) {
      // The file may have grown since the stat: read on until its end.
      if (filled == m_capacity) reserve(m_capacity * 2, filled);
      BH_TRY_ASSIGN(std::size_t got,
                    io.read(file, std::as_writable_bytes(std::span(m_data.get() + filled, m_capacity - filled))));
      if (got == 0) break;
      filled += got;
      if (filled > SEARCH_FILE_LIMIT) return fail(Error::ValueTooLong);
    }
    return std::string_view(m_data.get(), filled);
  }

 private:
  void reserve(std::size_t capacity, std::size_t keep) {
    if (capacity <= m_capacity) return;
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    // The first buffer has nothing to keep, and no memory to copy it from.
    if (keep > 0) std::memcpy(grown.get(), m_data.get(), keep);
    m_data = std::move(grown);
    m_capacity = capacity;
  }

  std::unique_ptr<char[]> m_data;
  std::size_t m_capacity = 0;
};

bool is_searched_file(const io::DirEntry& entry) noexcept {
  if (entry.kind != io::EntryKind::file && entry.kind != io::EntryKind::symlink) return false;
  return entry.name.ends_with(STORY_EXTENSION);
}

// The buffer of the tab that shows `path`, if one does.
const editor::TextBuffer* tab_buffer(const TabList* tabs, std::string_view path) noexcept {
  if (tabs == nullptr) return nullptr;
  const std::optional<std::size_t> index = find_tab_by_path(*tabs, path);
  return index ? (*tabs)[*index].buffer.get() : nullptr;
}

Status search_folder(io::Io& io, SearchPanel& panel, LineSearcher& searcher, FileReader& reader,
                     std::string_view folder, std::string_view root, const TabList* tabs) {
  Result<io::Dir> opened = io.open_dir(folder);
  if (!opened) {
    ++panel.skipped.unreadable_folders;
    return fail(opened.error());
  }
  io::Dir dir = *opened;
  std::string tab_text;
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(dir);
    if (!next) ++panel.skipped.unreadable_folders;  // what the listing still held is not searched
    if (!next || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    if (entry.name.starts_with('.')) continue;
    const std::string path = io::path_join(folder, entry.name);
    if (entry.kind == io::EntryKind::directory) {
      (void)search_folder(io, panel, searcher, reader, path, root, tabs);
      continue;
    }
    if (!is_searched_file(entry)) continue;
    std::string_view text;
    const editor::TextBuffer* shown = tab_buffer(tabs, path);
    if (shown != nullptr) {
      tab_text = editor::buffer_text(*shown);
      if (tab_text.size() > SEARCH_TAB_LIMIT) {
        ++panel.skipped.too_large;
        continue;
      }
      text = tab_text;
    } else {
      Result<std::string_view> read = reader.read(io, path);
      if (!read) {
        ++(read.error() == Error::ValueTooLong ? panel.skipped.too_large : panel.skipped.unreadable_files);
        continue;
      }
      text = *read;
    }
    SearchFileResult result;
    searcher.search(text, result.matches);
    if (result.matches.empty()) continue;
    panel.total_matches += result.matches.size();
    result.from_tab = shown != nullptr;
    result.size = text.size();
    result.path = path;
    result.display_path = project_relative_path(path, root);
    panel.results.push_back(std::move(result));
  }
  io.close_dir(dir);
  return {};
}

// Whether the match still describes a line of `text`: the file may have changed since it
// was searched. Its text must lie inside the file after an indent that starts a line, and
// end where the line ends.
bool match_fits(std::string_view text, const SearchMatch& match) noexcept {
  const std::size_t start = match.text_start, end = start + match.text_length;
  if (end > text.size() || std::memchr(text.data() + start, '\n', match.text_length) != nullptr) return false;
  if (end < text.size() && text[end] != '\n') return false;
  std::size_t line_start = start;
  while (line_start > 0 && editor::is_blank(text[line_start - 1])) --line_start;
  return line_start == 0 || text[line_start - 1] == '\n';
}

// The text of line `line` (from 1) of `text` now, without its indent; empty past the end.
std::string_view line_text_now(std::string_view text, std::uint64_t line) noexcept {
  std::size_t start = 0;
  for (std::uint64_t at = 1; at < line; ++at) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  std::string_view rest = text.substr(start);
  rest = rest.substr(0, rest.find('\n'));
  return rest.substr(indent_length(rest));
}

constexpr std::uint64_t row_key(std::size_t file, std::size_t match) noexcept {
  return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint32_t>(match);
}

// A file is read once for the rows about to be shown: the asked row and its neighbours.
constexpr std::size_t ROWS_BEFORE = 64;
constexpr std::size_t ROWS_AFTER = 192;

}  // namespace

std::string_view match_text(std::string_view file_text, const SearchMatch& match) noexcept {
  if (match.text_start > file_text.size()) return {};
  return file_text.substr(match.text_start, match.text_length);
}

std::string_view search_row_text(io::Io& io, SearchPanel& panel, std::size_t file, std::size_t match,
                                 const TabList* tabs) {
  if (file >= panel.results.size() || match >= panel.results[file].matches.size()) return {};
  std::unordered_map<std::uint64_t, std::string>& rows = panel.row_texts.rows;
  if (const auto kept = rows.find(row_key(file, match)); kept != rows.end()) return kept->second;

  const SearchFileResult& result = panel.results[file];
  if (rows.size() + ROWS_BEFORE + ROWS_AFTER > SearchRowTexts::MAX_KEPT_ROWS) rows.clear();
  const std::size_t first = match > ROWS_BEFORE ? match - ROWS_BEFORE : 0;
  const std::size_t end = std::min(result.matches.size(), match + ROWS_AFTER);
  // A tab's text is read where it lies, one line per row, however large the file.
  if (const editor::TextBuffer* shown = result.from_tab ? tab_buffer(tabs, result.path) : nullptr) {
    for (std::size_t i = first; i < end; ++i) {
      const std::uint64_t line = result.matches[i].line - 1;
      const std::string_view text = line < shown->line_count() ? shown->line_text(line) : std::string_view();
      rows.try_emplace(row_key(file, i), text.substr(indent_length(text)));
    }
    return rows[row_key(file, match)];
  }
  // A file searched in its tab may be larger than the search reads from disk.
  const Result<std::string> text =
      io::read_file(io, result.path, std::max<std::size_t>(SEARCH_FILE_LIMIT, result.size));
  const std::string_view now = text ? std::string_view(*text) : std::string_view();
  const bool unchanged = text && now.size() == result.size;
  for (std::size_t i = first; i < end; ++i) {
    const SearchMatch& row = result.matches[i];
    const std::string_view shown = unchanged && match_fits(now, row) ? match_text(now, row) : line_text_now(now, row.line);
    rows.try_emplace(row_key(file, i), shown);
  }
  return rows[row_key(file, match)];
}

std::vector<SearchMatch> search_text(std::string_view text, std::string_view query, const SearchOptions& options) {
  std::vector<SearchMatch> matches;
  LineSearcher searcher(query, options);
  searcher.search(text, matches);
  return matches;
}

std::string search_summary(const SearchPanel& panel) {
  std::string summary;
  if (panel.total_matches > 0) {
    summary = fmt::format("{} results in {} files", panel.total_matches, panel.results.size());
  } else if (!panel.query.text.empty()) {
    summary = "No results found";
  } else {
    return summary;
  }
  const SearchSkips& skipped = panel.skipped;
  if (!skipped.any()) return summary;
  // "1 unreadable file", "2 unreadable files".
  const auto counted = [](std::uint32_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
  };
  std::vector<std::string> causes;
  if (skipped.too_large != 0) causes.push_back(counted(skipped.too_large, "file over 10 MB", "files over 10 MB"));
  if (skipped.unreadable_files != 0) {
    causes.push_back(counted(skipped.unreadable_files, "unreadable file", "unreadable files"));
  }
  if (skipped.unreadable_folders != 0) {
    causes.push_back(counted(skipped.unreadable_folders, "unreadable folder", "unreadable folders"));
  }
  summary += "; skipped ";
  for (std::size_t i = 0; i < causes.size(); ++i) {
    if (i > 0) summary += ", ";
    summary += causes[i];
  }
  return summary;
}

void clear_search_results(SearchPanel& panel) {
  panel.results.clear();
  panel.row_texts.rows.clear();
  panel.total_matches = 0;
  panel.skipped = {};
  panel.selected.reset();
  panel.scroll = 0;
}

void run_find_in_files(io::Io& io, SearchPanel& panel, std::string_view root, const TabList* tabs) {
  clear_search_results(panel);
  if (panel.query.text.empty()) return;
  (void)search_dir(io, panel, root, root, panel.query.text, tabs);
}

Status search_dir(io::Io& io, SearchPanel& panel, std::string_view folder, std::string_view root,
                  std::string_view query, const TabList* tabs) {
  LineSearcher searcher(query, panel.options);
  FileReader reader;
  return search_folder(io, panel, searcher, reader, folder, root, tabs);
}

}  // namespace bh::project
