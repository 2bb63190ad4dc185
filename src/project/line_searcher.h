#pragma once
// The inner loop of find in files, shared by the search on the calling thread and the
// search job's workers: the line matcher over whole file texts and the reader that reads
// each searched file into one reused buffer. Each searcher and reader belongs to one
// thread. Kept inline: the per-byte loops are the search's whole cost.

#include <cstddef>
#include <cstdint>
#include <algorithm>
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

inline char fold_byte(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<char>(byte + (static_cast<unsigned char>(byte - 'A') < 26 ? 32 : 0));
}

// For an ASCII letter, the bit that tells its cases apart: `byte | case_bit(letter)` equals
// the lower-case letter exactly when the byte is that letter in either case, so one OR and
// one compare match a letter case-insensitively, sixteen bytes at a time, without folding
// the text first. Other bytes get 0 and compare as they are.
inline char case_bit(char lower) noexcept { return lower >= 'a' && lower <= 'z' ? 0x20 : 0; }

// The line feeds in `text` from `from` up to `to`, and where the last of them lies (NOT_FOUND
// when none does), in one pass. A piece shorter than sixteen bytes, as between a line's
// start and its match, is counted in one block that ends at `to` and may begin before
// `from`, its earlier bytes masked off, rather than byte by byte.
struct FeedCount {
  std::size_t count = 0;
  std::size_t last = static_cast<std::size_t>(-1);
};

inline FeedCount count_feeds(std::string_view text, std::size_t from, std::size_t to) noexcept {
  FeedCount counted;
  const char* data = text.data();
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i feeds = _mm_set1_epi8('\n');
  const auto feeds_in = [&](std::size_t block) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block)), feeds)));
  };
  // Each byte of `sums` counts the feeds its lane has seen, up to 255 blocks at a time.
  while (at + 16 <= to) {
    __m128i sums = _mm_setzero_si128();
    const std::size_t blocks = std::min<std::size_t>((to - at) / 16, 255);
    for (std::size_t block = 0; block < blocks; ++block, at += 16) {
      const __m128i equal = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), feeds);
      sums = _mm_sub_epi8(sums, equal);
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(equal)); mask != 0) {
        counted.last = at + 31 - static_cast<std::size_t>(__builtin_clz(mask));
      }
    }
    const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
    counted.count += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
                     static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  }
  if (at < to && text.size() >= 16) {
    const std::size_t block = to >= 16 ? to - 16 : 0;
    const unsigned below_to = (1u << (to - block)) - 1;  // to - block is at most 16
    const unsigned from_at = ~((1u << (at - block)) - 1);
    if (const unsigned mask = feeds_in(block) & below_to & from_at; mask != 0) {
      counted.count += static_cast<std::size_t>(__builtin_popcount(mask));
      counted.last = block + 31 - static_cast<std::size_t>(__builtin_clz(mask));
    }
    return counted;
  }
#endif
  for (; at < to; ++at) {
    if (data[at] == '\n') {
      ++counted.count;
      counted.last = at;
    }
  }
  return counted;
}

// Scans whole file texts rather than split lines: one pass over the text as read (case is
// ignored in the compare itself, so nothing is copied or folded first), counting line feeds
// sixteen at a time only up to each match and skipping the rest of a line once it has
// matched. A search appends to a vector the caller keeps, so a worker's searches reuse one
// and allocate only for the results they keep.
class LineSearcher {
 public:
  LineSearcher(std::string_view query, const SearchOptions& options) : m_query(query), m_options(options) {
    m_bits.assign(m_query.size(), 0);
    if (!options.case_sensitive) {
      for (std::size_t i = 0; i < m_query.size(); ++i) {
        m_query[i] = fold_byte(m_query[i]);
        m_bits[i] = case_bit(m_query[i]);
      }
    }
  }

  void search(std::string_view text, std::vector<SearchMatch>& out) const {
    const std::size_t n = m_query.size();
    if (n == 0 || n > text.size() || m_query.find('\n') != std::string::npos) return;
    const char* hay = text.data();
    const std::size_t size = text.size();

    std::uint64_t line = 1;
    std::size_t line_start = 0;
    std::size_t at = 0;  // line feeds before this offset are counted in `line`
    while (at + n <= size) {
      const std::size_t position = find(hay, size, at);
      if (position == NOT_FOUND) return;
      const FeedCount feeds = count_feeds(text, at, position);
      line += feeds.count;
      if (feeds.last != NOT_FOUND) line_start = feeds.last + 1;
      const void* feed = std::memchr(hay + position + n, '\n', size - position - n);
      const std::size_t line_end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - hay) : size;
      out.push_back(make_match(text, line_start, line_end, line, position - line_start, n));
      if (!feed) return;
      ++line;
      line_start = line_end + 1;
      at = line_start;
    }
  }

 private:
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

  // Whether the query, without its first and last bytes, lies at `at`.
  bool middle_matches(const char* at) const noexcept {
    const std::size_t n = m_query.size();
    if (m_options.case_sensitive) return std::memcmp(at + 1, m_query.data() + 1, n - 2) == 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (static_cast<char>(at[i] | m_bits[i]) != m_query[i]) return false;
    }
    return true;
  }

  bool matches_at(std::string_view text, std::size_t at) const noexcept {
    return !m_options.whole_word || stands_alone(text, at, m_query.size());
  }

  // The first place at or after `from` where the query begins (as a whole word when asked).
  // Candidates are the places whose first and last bytes both match, sixteen at a time;
  // only those are compared whole. Unlike the C library's substring search this sets
  // nothing up per call, which matters when nearly every line matches and the search
  // restarts on every line.
  std::size_t find(const char* hay, std::size_t size, std::size_t from) const noexcept {
    const std::size_t n = m_query.size();
    const std::string_view text(hay, size);
    const char first = m_query[0], last = m_query[n - 1];
    const char first_bit = m_bits[0], last_bit = m_bits[n - 1];
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi8(first), lasts = _mm_set1_epi8(last);
    const __m128i first_bits = _mm_set1_epi8(first_bit), last_bits = _mm_set1_epi8(last_bit);
    for (; at + n - 1 + 16 <= size; at += 16) {
      const __m128i starts = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at)), first_bits);
      const __m128i ends = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + n - 1)), last_bits);
      auto candidates = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, firsts), _mm_cmpeq_epi8(ends, lasts))));
      for (; candidates != 0; candidates &= candidates - 1) {
        const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(candidates));
        if ((n < 3 || middle_matches(hay + place)) && matches_at(text, place)) return place;
      }
    }
#endif
    for (; at + n <= size; ++at) {
      if (static_cast<char>(hay[at] | first_bit) == first && static_cast<char>(hay[at + n - 1] | last_bit) == last &&
          (n < 3 || middle_matches(hay + at)) && matches_at(text, at)) {
        return at;
      }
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

  std::string m_query;      // folded when case does not matter
  std::string m_bits;       // per query byte, its case_bit when case does not matter, else 0
  SearchOptions m_options;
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
