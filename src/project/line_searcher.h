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
// Where the compiler can build code for a processor feature the baseline lacks, the scan
// also comes in a form for 32-byte registers, chosen when the processor has them.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BH_SEARCH_WIDE 1
#include <immintrin.h>
#else
#define BH_SEARCH_WIDE 0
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
#if defined(__SSE2__)
  // Most indents are shorter than a block: one block gives its end without a branch per
  // byte.
  for (; line.size() - indent >= 16; indent += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + indent));
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))));
    if (blanks != 0xFFFFu) return indent + static_cast<std::size_t>(__builtin_ctz(~blanks));
  }
#endif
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

// The bits set in a block's mask. Written out because without a processor baseline that
// has the instruction, the compiler calls a library routine for it.
inline unsigned bits_set(std::uint32_t mask) noexcept {
  mask = mask - ((mask >> 1) & 0x55555555u);
  mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0Fu;
  return (mask * 0x01010101u) >> 24;
}

// The matches of one searched text, in a buffer that a worker keeps for all its files:
// a match is one store, and the buffer grows (out of the loop) only past its largest file.
class MatchBuffer {
 public:
  void clear() noexcept { m_size = 0; }
  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  const SearchMatch* begin() const noexcept { return m_data.get(); }
  const SearchMatch* end() const noexcept { return m_data.get() + m_size; }
  SearchMatch& back() noexcept { return m_data[m_size - 1]; }
  void push(const SearchMatch& match) {
    if (m_size == m_capacity) [[unlikely]] grow();
    m_data[m_size++] = match;
  }

 private:
  [[gnu::noinline]] void grow() {
    const std::size_t capacity = std::max<std::size_t>(256, m_capacity * 2);
    auto grown = std::make_unique_for_overwrite<SearchMatch[]>(capacity);
    if (m_size > 0) std::memcpy(grown.get(), m_data.get(), m_size * sizeof(SearchMatch));
    m_data = std::move(grown);
    m_capacity = capacity;
  }

  std::unique_ptr<SearchMatch[]> m_data;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// Scans whole file texts rather than split lines, in one pass over the text as read. Each
// block of 32 bytes (one register where the processor has 32-byte ones) gives the places
// where the query may begin (its first and last bytes match, case ignored in the compare
// itself, so nothing is copied or folded first) and adds its line feeds to per-byte
// counters without a branch; only candidates are compared whole. At a match the line's
// start is found backwards and its end forwards, and the scan goes on from the next line,
// so a line is recorded once and nothing is set up per line. Where matches come every few
// lines, the wide scan goes on instead in steps that do not wait for the line end the last
// one found. A search appends to a buffer the caller keeps, so a worker's searches reuse
// one and allocate only for the results they keep.
class LineSearcher {
 public:
  // Which block scan a searcher uses: the widest the processor has, or the 16-byte one
  // every x86-64 processor has (which tests run beside the wide one).
  enum class Scan : std::uint8_t { widest, narrow };

  LineSearcher(std::string_view query, const SearchOptions& options, Scan scan = Scan::widest)
      : m_query(query), m_options(options) {
#if BH_SEARCH_WIDE
    m_wide = scan == Scan::widest && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    (void)scan;
#endif
    m_bits.assign(m_query.size(), 0);
    if (!options.case_sensitive) {
      for (std::size_t i = 0; i < m_query.size(); ++i) {
        m_query[i] = fold_byte(m_query[i]);
        m_bits[i] = case_bit(m_query[i]);
      }
    }
  }

  void search(std::string_view text, MatchBuffer& out) const {
#if BH_SEARCH_WIDE
    if (m_wide) {
      search_wide(text, out);
      return;
    }
#endif
    search_narrow(text, out);
  }

 private:
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

  // The query's first and last bytes and their case bits, each in every byte of a block:
  // made once a text, so a search that restarts at every line does not build them again
  // (from single bytes, which costs a stall each).
  // A query of at most sixteen bytes is also kept whole in one block, with its case bits,
  // so a candidate is checked by one compare.
  struct Needles {
#if defined(__SSE2__)
    __m128i firsts, lasts, first_bits, last_bits;
    __m128i query, query_bits;
    unsigned query_mask = 0;  // a bit per query byte; 0 when the query is longer than a block
#endif
  };
  Needles make_needles() const noexcept {
    Needles needles;
#if defined(__SSE2__)
    const std::size_t n = m_query.size();
    needles.firsts = _mm_set1_epi8(m_query[0]);
    needles.lasts = _mm_set1_epi8(m_query[n - 1]);
    needles.first_bits = _mm_set1_epi8(m_bits[0]);
    needles.last_bits = _mm_set1_epi8(m_bits[n - 1]);
    if (n <= 16) {
      alignas(16) char query[16] = {}, bits[16] = {};
      std::memcpy(query, m_query.data(), n);
      std::memcpy(bits, m_bits.data(), n);
      needles.query = _mm_load_si128(reinterpret_cast<const __m128i*>(query));
      needles.query_bits = _mm_load_si128(reinterpret_cast<const __m128i*>(bits));
      needles.query_mask = (1u << n) - 1;
    }
#endif
    return needles;
  }

  // Where a search stands between matches: the line that holds `from`, and where it begins.
  struct Place {
    std::size_t from = 0;
    std::size_t line_start = 0;
    std::uint64_t line = 1;
  };

  // Records the match at `at` on the line that ends at `line_end`, found from `place.from`
  // past `feeds` line feeds (the last of them at `last_feed` when known), and moves `place`
  // to the next line. False when the text has ended.
  [[gnu::always_inline]] bool take_match(std::string_view text, std::size_t at, std::size_t line_end, std::size_t feeds,
                                         std::size_t last_feed, Place& place, MatchBuffer& out) const {
    const std::size_t n = m_query.size();
    if (feeds != 0) {
      place.line += feeds;
      if (last_feed == NOT_FOUND) {
        last_feed = static_cast<std::size_t>(
            static_cast<const char*>(::memrchr(text.data() + place.from, '\n', at - place.from)) - text.data());
      }
      place.line_start = last_feed + 1;
    }
    out.push(make_match(text, place.line_start, line_end, place.line, at - place.line_start, n));
    if (line_end == text.size()) return false;
    ++place.line;
    place.line_start = place.from = line_end + 1;
    return true;
  }

  bool searchable(std::string_view text) const noexcept {
    return !m_query.empty() && m_query.size() <= text.size() && m_query.find('\n') == std::string::npos;
  }

  void search_narrow(std::string_view text, MatchBuffer& out) const {
    if (!searchable(text)) return;
    const Needles needles = make_needles();
    for (Place place; place.from + m_query.size() <= text.size();) {
      std::size_t feeds = 0, last_feed = NOT_FOUND;
      const std::size_t at = find(text, place.from, feeds, last_feed, needles);
      if (at == NOT_FOUND) return;
      const std::size_t line_end = line_end_after(text, at + m_query.size());
      if (!take_match(text, at, line_end, feeds, last_feed, place, out)) return;
    }
  }

#if BH_SEARCH_WIDE
  // The same search with `find_wide`, on a processor with 32-byte registers.
  [[gnu::target("avx2,popcnt")]] void search_wide(std::string_view text, MatchBuffer& out) const {
    if (!searchable(text)) return;
    const Needles needles = make_needles();
    std::size_t taken = 0;
    for (Place place; place.from + m_query.size() <= text.size();) {
      std::size_t feeds = 0, last_feed = NOT_FOUND;
      const std::size_t at = find_wide(text, place.from, feeds, last_feed, needles);
      if (at == NOT_FOUND) return;
      const std::size_t line_end = line_end_after_wide(text, at + m_query.size());
      if (!take_match(text, at, line_end, feeds, last_feed, place, out)) return;
      // Where matches come every few lines, each one's search would wait for the line end
      // the one before found: the rest of the text goes in steps that do not.
      if (++taken >= DENSE_AFTER && place.from < taken * DENSE_SPACING) {
        stream_wide(text, place, out, needles);
        return;
      }
    }
  }

  // After this many matches, at most this many bytes apart on average, a text counts as
  // one where matches are dense.
  static constexpr std::size_t DENSE_AFTER = 8;
  static constexpr std::size_t DENSE_SPACING = 256;

  // The search from `place` (a line start) on, 64 bytes a step: each step's line feeds and
  // candidates are found without waiting for the step before, and a match's line end is
  // the next feed a step meets, so no byte is read twice.
  [[gnu::target("avx2,popcnt")]] void stream_wide(std::string_view text, Place place, MatchBuffer& out,
                                                   const Needles& needles) const {
    const std::size_t n = m_query.size(), size = text.size();
    const char* hay = text.data();
    const __m256i line_feeds = _mm256_set1_epi8('\n');
    const __m256i firsts = _mm256_broadcastsi128_si256(needles.firsts);
    const __m256i lasts = _mm256_broadcastsi128_si256(needles.lasts);
    const __m256i first_bits = _mm256_broadcastsi128_si256(needles.first_bits);
    const __m256i last_bits = _mm256_broadcastsi128_si256(needles.last_bits);
    Stream stream{place.line, place.from, false};
    std::size_t at = place.from;
    for (; at + 64 + n - 1 <= size; at += 64) {
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + at));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + at + 32));
      const __m256i low_ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + at + n - 1));
      const __m256i high_ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + at + n + 31));
      const std::uint64_t feeds =
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, line_feeds)))) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, line_feeds))))
              << 32;
      const std::uint64_t low_starts = static_cast<std::uint32_t>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(low, first_bits), firsts),
                           _mm256_cmpeq_epi8(_mm256_or_si256(low_ends, last_bits), lasts))));
      const std::uint64_t high_starts = static_cast<std::uint32_t>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(high, first_bits), firsts),
                           _mm256_cmpeq_epi8(_mm256_or_si256(high_ends, last_bits), lasts))));
      stream_step(text, at, feeds, low_starts | high_starts << 32, stream, out, needles);
    }
    // The last steps, where the query's last byte would lie past the text, a byte at a time.
    for (; at < size; at += 64) {
      std::uint64_t feeds = 0, candidates = 0;
      const std::size_t end = std::min<std::size_t>(size - at, 64);
      for (std::size_t i = 0; i < end; ++i) {
        feeds |= static_cast<std::uint64_t>(text[at + i] == '\n') << i;
        if (at + i + n <= size && byte_matches(text[at + i], 0) && byte_matches(text[at + i + n - 1], n - 1)) {
          candidates |= std::uint64_t{1} << i;
        }
      }
      stream_step(text, at, feeds, candidates, stream, out, needles);
    }
    if (stream.waiting) out.back().text_length = static_cast<std::uint32_t>(size - out.back().text_start);
  }

  // Where a stream of steps stands: the line its next step begins in, where that line
  // begins, and whether the last match's line has not ended yet.
  struct Stream {
    std::uint64_t line;
    std::size_t line_start;
    bool waiting;
  };

  // One step of 64 bytes from `at`, with a bit per byte for its line feeds and candidates.
  [[gnu::target("avx2,popcnt"), gnu::always_inline]] void stream_step(std::string_view text, std::size_t at,
                                                                       std::uint64_t feeds, std::uint64_t candidates,
                                                                       Stream& stream, MatchBuffer& out,
                                                                       const Needles& needles) const {
    if (stream.waiting) {
      if (feeds == 0) return;  // the matched line goes on past this step
      const auto end = static_cast<unsigned>(__builtin_ctzll(feeds));
      SearchMatch& last = out.back();
      last.text_length = static_cast<std::uint32_t>(at + end - last.text_start);
      stream.waiting = false;
      candidates &= ~std::uint64_t{0} << end;  // those before it lie on the matched line
    }
    while (candidates != 0) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(candidates));
      if (!whole_match_at(text, at + bit, needles)) {
        candidates &= candidates - 1;
        continue;
      }
      const std::uint64_t before = feeds & ((std::uint64_t{1} << bit) - 1);
      const std::size_t line_start =
          before != 0 ? at + 64 - static_cast<std::size_t>(__builtin_clzll(before)) : stream.line_start;
      const std::size_t indent = indent_length(text.substr(line_start));
      const std::size_t column = at + bit - line_start;
      SearchMatch match;
      match.line = static_cast<std::uint32_t>(stream.line + static_cast<unsigned>(__builtin_popcountll(before)));
      match.text_start = static_cast<std::uint32_t>(line_start + indent);
      match.column = static_cast<std::uint32_t>(column >= indent ? column - indent : 0);
      match.length = static_cast<std::uint32_t>(m_query.size());
      const std::uint64_t after = feeds & ~((std::uint64_t{2} << bit) - 1);
      if (after == 0) {
        out.push(match);
        stream.waiting = true;
        break;
      }
      const auto end = static_cast<unsigned>(__builtin_ctzll(after));
      match.text_length = static_cast<std::uint32_t>(at + end - match.text_start);
      out.push(match);
      candidates &= ~std::uint64_t{0} << end;
    }
    if (feeds != 0) {
      stream.line += static_cast<unsigned>(__builtin_popcountll(feeds));
      stream.line_start = at + 64 - static_cast<std::size_t>(__builtin_clzll(feeds));
    }
  }

  // `line_end_after` with 32-byte registers.
  [[gnu::target("avx2"), gnu::always_inline]] static std::size_t line_end_after_wide(std::string_view text,
                                                                                     std::size_t from) noexcept {
    const __m256i feed_bytes = _mm256_set1_epi8('\n');
    for (int step = 0; step < 2 && from + 64 <= text.size(); ++step, from += 64) {
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + from));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + from + 32));
      const std::uint64_t mask =
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, feed_bytes)))) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, feed_bytes))))
              << 32;
      if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    const void* feed = std::memchr(text.data() + from, '\n', text.size() - from);
    return feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
  }

  // The feeds that the per-lane counts hold.
  [[gnu::target("avx2"), gnu::always_inline]] static std::size_t sum_wide(__m256i counts) noexcept {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_srli_si128(halves, 8)));
  }

  // `find` with a block in one 32-byte register: the same places, half the loads and
  // compares.
  [[gnu::target("avx2"), gnu::always_inline]] std::size_t find_wide(std::string_view text, std::size_t from,
                                                                     std::size_t& feeds, std::size_t& last_feed,
                                                                     const Needles& needles) const noexcept {
    const std::size_t n = m_query.size(), size = text.size();
    std::size_t at = from;
    const char* hay = text.data();
    const __m256i line_feeds = _mm256_set1_epi8('\n');
    const __m256i firsts = _mm256_broadcastsi128_si256(needles.firsts);
    const __m256i lasts = _mm256_broadcastsi128_si256(needles.lasts);
    const __m256i first_bits = _mm256_broadcastsi128_si256(needles.first_bits);
    const __m256i last_bits = _mm256_broadcastsi128_si256(needles.last_bits);
    // One feed a block per lane: at most 255 blocks before the counts are summed.
    constexpr unsigned BLOCKS_PER_SUM = 255;
    __m256i counts = _mm256_setzero_si256();
    unsigned blocks = 0;
    for (; at + 32 + n - 1 <= size; at += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + at));
      const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + at + n - 1));
      const __m256i block_feeds = _mm256_cmpeq_epi8(bytes, line_feeds);
      auto candidates = static_cast<std::uint32_t>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(bytes, first_bits), firsts),
                           _mm256_cmpeq_epi8(_mm256_or_si256(ends, last_bits), lasts))));
      if (candidates != 0) {
        const auto feed_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(block_feeds));
        for (; candidates != 0; candidates &= candidates - 1) {
          const auto bit = static_cast<unsigned>(__builtin_ctz(candidates));
          if (!whole_match_at(text, at + bit, needles)) continue;
          if (blocks != 0) feeds += sum_wide(counts);
          if (const std::uint32_t before = feed_mask & ((1u << bit) - 1); before != 0) {
            feeds += bits_set(before);
            last_feed = at + 31 - static_cast<std::size_t>(__builtin_clz(before));
          }
          return at + bit;
        }
      }
      counts = _mm256_sub_epi8(counts, block_feeds);
      if (++blocks == BLOCKS_PER_SUM) {
        feeds += sum_wide(counts);
        counts = _mm256_setzero_si256();
        blocks = 0;
      }
    }
    feeds += sum_wide(counts);
    for (; at + n <= size; ++at) {
      if (byte_matches(text[at], 0) && byte_matches(text[at + n - 1], n - 1) && whole_match_at(text, at, needles)) {
        return at;
      }
      if (text[at] == '\n') ++feeds;
    }
    return NOT_FOUND;
  }
#endif

  bool byte_matches(char byte, std::size_t index) const noexcept {
    return static_cast<char>(byte | m_bits[index]) == m_query[index];
  }

  // The first place at or after `from` where the whole query lies (standing alone when
  // whole words are asked for), with the line feeds before it from `from` on in `feeds`;
  // `last_feed` is set to the last of them when the block of the match holds it.
  [[gnu::always_inline]] std::size_t find(std::string_view text, std::size_t from, std::size_t& feeds,
                                          std::size_t& last_feed, [[maybe_unused]] const Needles& needles) const noexcept {
    const std::size_t n = m_query.size(), size = text.size();
    std::size_t at = from;
#if defined(__SSE2__)
    const char* hay = text.data();
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i firsts = needles.firsts, lasts = needles.lasts;
    const __m128i first_bits = needles.first_bits, last_bits = needles.last_bits;
    // Each byte of `counts` counts the feeds its lane has seen: two a block, so at most
    // 127 blocks before they are summed.
    constexpr unsigned BLOCKS_PER_SUM = 127;
    __m128i counts = _mm_setzero_si128();
    unsigned blocks = 0;
    const auto sum_counts = [&] {
      const __m128i halves = _mm_sad_epu8(counts, _mm_setzero_si128());
      feeds += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
      counts = _mm_setzero_si128();
      blocks = 0;
    };
    for (; at + 32 + n - 1 <= size; at += 32) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + 16));
      const __m128i low_ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + n - 1));
      const __m128i high_ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + n + 15));
      const __m128i low_feeds = _mm_cmpeq_epi8(low, line_feeds), high_feeds = _mm_cmpeq_epi8(high, line_feeds);
      const auto starts = [&](__m128i bytes, __m128i ends) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(_mm_or_si128(bytes, first_bits), firsts), _mm_cmpeq_epi8(_mm_or_si128(ends, last_bits), lasts))));
      };
      if (std::uint32_t candidates = starts(low, low_ends) | starts(high, high_ends) << 16; candidates != 0) {
        const std::uint32_t feed_mask = static_cast<std::uint32_t>(_mm_movemask_epi8(low_feeds)) |
                                        static_cast<std::uint32_t>(_mm_movemask_epi8(high_feeds)) << 16;
        for (; candidates != 0; candidates &= candidates - 1) {
          const auto bit = static_cast<unsigned>(__builtin_ctz(candidates));
          if (!whole_match_at(text, at + bit, needles)) continue;
          // Where nearly every line matches, the match is mostly in the first block after
          // the line start, with nothing counted yet and no line feed before it.
          if (blocks != 0) sum_counts();
          if (const std::uint32_t before = feed_mask & ((1u << bit) - 1); before != 0) {
            feeds += bits_set(before);
            last_feed = at + 31 - static_cast<std::size_t>(__builtin_clz(before));
          }
          return at + bit;
        }
      }
      counts = _mm_sub_epi8(_mm_sub_epi8(counts, low_feeds), high_feeds);
      if (++blocks == BLOCKS_PER_SUM) sum_counts();
    }
    sum_counts();
#endif
    for (; at + n <= size; ++at) {
      if (byte_matches(text[at], 0) && byte_matches(text[at + n - 1], n - 1) && whole_match_at(text, at, needles)) {
        return at;
      }
      if (text[at] == '\n') ++feeds;
    }
    return NOT_FOUND;
  }

  // Where the line holding `from` ends: the line feed at or after `from`, or the text's
  // end. Most lines end within a few blocks of the match, so those are tried here before
  // the C library's scan, whose call costs more than a short line.
  static std::size_t line_end_after(std::string_view text, std::size_t from) noexcept {
#if defined(__SSE2__)
    // Sixty-four bytes in one step: one branch that is nearly always taken the same way,
    // where a block at a time would guess wrong at each line's own length.
    const __m128i feed_bytes = _mm_set1_epi8('\n');
    const auto feeds_in = [&](std::size_t offset) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + offset)), feed_bytes))));
    };
    for (int step = 0; step < 2 && from + 64 <= text.size(); ++step, from += 64) {
      const std::uint64_t mask =
          feeds_in(from) | feeds_in(from + 16) << 16 | feeds_in(from + 32) << 32 | feeds_in(from + 48) << 48;
      if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
#endif
    const void* feed = std::memchr(text.data() + from, '\n', text.size() - from);
    return feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
  }

  // Whether the whole query lies at `at` (its first and last bytes already match), and
  // stands alone there when whole words are asked for.
  [[gnu::always_inline]] bool whole_match_at(std::string_view text, std::size_t at,
                                              [[maybe_unused]] const Needles& needles) const noexcept {
    const std::size_t n = m_query.size();
#if defined(__SSE2__)
    if (needles.query_mask != 0 && text.size() - at >= 16) {
      const __m128i bytes = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)),
                                         needles.query_bits);
      const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needles.query)));
      if ((same & needles.query_mask) != needles.query_mask) return false;
      return !m_options.whole_word || stands_alone(text, at, n);
    }
#endif
    if (n > 2) {
      const char* bytes = text.data() + at;
      if (m_options.case_sensitive) {
        if (std::memcmp(bytes + 1, m_query.data() + 1, n - 2) != 0) return false;
      } else {
        for (std::size_t i = 1; i + 1 < n; ++i) {
          if (!byte_matches(bytes[i], i)) return false;
        }
      }
    }
    return !m_options.whole_word || stands_alone(text, at, n);
  }

  static bool stands_alone(std::string_view text, std::size_t at, std::size_t length) noexcept {
    if (at > 0 && editor::is_word_byte(text[at - 1])) return false;
    return at + length >= text.size() || !editor::is_word_byte(text[at + length]);
  }

  // Every value fits 32 bits: the searched texts are at most SEARCH_TAB_LIMIT bytes.
  static SearchMatch make_match(std::string_view text, std::size_t line_start, std::size_t line_end,
                                std::uint64_t line, std::size_t column, std::size_t length) {
    const std::size_t indent = indent_length(std::string_view(text.data() + line_start, line_end - line_start));
    SearchMatch match;
    match.line = static_cast<std::uint32_t>(line);
    match.text_start = static_cast<std::uint32_t>(line_start + indent);
    match.text_length = static_cast<std::uint32_t>(line_end - line_start - indent);
    match.column = static_cast<std::uint32_t>(column >= indent ? column - indent : 0);
    match.length = static_cast<std::uint32_t>(length);
    return match;
  }

#if BH_SEARCH_WIDE
  bool m_wide = false;
#endif
  std::string m_query;  // folded when case does not matter
  std::string m_bits;   // per query byte, its case_bit when case does not matter, else 0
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
