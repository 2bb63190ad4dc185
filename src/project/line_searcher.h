#pragma once
// The inner loop of find in files, shared by the search on the calling thread and the
// search job's workers: the line matcher over whole file texts and the reader that reads
// each searched file into one reused buffer. Each searcher and reader belongs to one
// thread. Kept inline: the per-byte loops are the search's whole cost.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "editor/text_util.h"
#include "io/file_util.h"
#include "io/io.h"
#include "io/result.h"
#include "project/file_tree.h"
#include "project/find_in_files.h"

namespace bh::project {

inline std::size_t indent_length(std::string_view line) noexcept {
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

inline void fold_ascii(const char* __restrict in, char* __restrict out, std::size_t size) noexcept {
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

inline bool is_searched_file(const io::DirEntry& entry) noexcept {
  if (entry.kind != io::EntryKind::file && entry.kind != io::EntryKind::symlink) return false;
  return entry.name.ends_with(STORY_EXTENSION);
}

}  // namespace bh::project
