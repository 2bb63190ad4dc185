#include "lang/syntax_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/system_pages.h"
#include "lang/tokenizer.h"

namespace bh::lang {

namespace {

// The first page holds a small file's whole tree; larger trees double up to
// GROWN_TREE_PAGE. A compilation gives a page back only once it has passed all of it, so
// pages much larger would hold more of the tree while its code is made. Past
// MANY_TREE_PAGES pages (a tree of hundreds of megabytes) they double on to the largest,
// so the references reach as far as they did.
constexpr std::size_t GROWN_TREE_PAGE = std::size_t{256} * 1024;
constexpr std::size_t MANY_TREE_PAGES = 1024;
constexpr std::size_t FIRST_TREE_PAGE = 4 * 1024;
constexpr std::size_t MAX_TREE_PAGES = std::size_t{1} << (32 - TREE_PAGE_BITS);
// A large page is made resident a stretch at a time as records reach it: one request for
// many pages costs much less than a fault for each, and a page that is never filled does
// not grow the resident size by more than a stretch.
constexpr std::size_t RESIDENT_STRETCH = std::size_t{16} * 1024;

bool starts_with_byte_order_mark(std::string_view source) noexcept {
  return source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
         static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF;
}

// The high bit of each byte of the eight at `at` that is `byte`, and no other bit: a byte
// of `x` is zero exactly where the text has one, and the sum sets the high bit of every
// byte that is not zero.
std::uint64_t byte_bits(const char* at, char byte) noexcept {
  constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(byte));
  const std::uint64_t not_zero = ((x & LOW_BITS) + LOW_BITS) | x;
  return ~not_zero & ~LOW_BITS;
}

std::uint64_t line_feed_bits(const char* at) noexcept { return byte_bits(at, '\n'); }

}  // namespace

std::size_t count_byte(std::string_view source, char byte) noexcept {
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each byte of `sums` counts the matches in its column, for at
  // most 255 rounds before the columns are added up.
  const __m128i wanted = _mm_set1_epi8(byte);
  while (source.size() - at >= 16) {
    const std::size_t rounds = std::min<std::size_t>((source.size() - at) / 16, 255);
    __m128i sums = _mm_setzero_si128();
    for (std::size_t round = 0; round < rounds; ++round, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.data() + at));
      sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, wanted));
    }
    const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) + static_cast<std::size_t>(_mm_extract_epi16(halves, 4));
  }
#endif
  for (; at + 8 <= source.size(); at += 8) {
    // The bits moved to the low end of their bytes, summed into the top byte by the
    // multiplication: at most eight, so no byte carries into the next.
    count += static_cast<std::size_t>(((byte_bits(source.data() + at, byte) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; at < source.size(); ++at) count += source[at] == byte ? 1 : 0;
  return count;
}

std::size_t count_line_starts(std::string_view source) noexcept { return 1 + count_byte(source, '\n'); }

namespace {

// Calls `visit` with the offset after every line feed of `source`, in order. A line is a
// few dozen bytes, too few for a search call per line to pay: the line feeds of sixteen
// (or eight) bytes at a time are found from their bits.
template <typename Visit>
void for_each_line_feed_end(std::string_view source, Visit&& visit) noexcept {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i feeds = _mm_set1_epi8('\n');
  for (; source.size() - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.data() + at));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds))); bits != 0; bits &= bits - 1) {
      visit(static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(bits)) + 1));
    }
  }
#endif
  for (; at + 8 <= source.size(); at += 8) {
    for (std::uint64_t bits = line_feed_bits(source.data() + at); bits != 0; bits &= bits - 1) {
      visit(static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(bits)) / 8 + 1));
    }
  }
  for (; at < source.size(); ++at) {
    if (source[at] == '\n') visit(static_cast<std::uint32_t>(at + 1));
  }
}

}  // namespace

void write_line_starts(std::string_view source, std::uint32_t* starts) noexcept {
  *starts++ = starts_with_byte_order_mark(source) ? 3 : 0;
  for_each_line_feed_end(source, [&](std::uint32_t start) { *starts++ = start; });
}

void write_line_marks(std::string_view source, std::uint32_t* marks) noexcept {
  *marks++ = starts_with_byte_order_mark(source) ? 3 : 0;
  std::uint32_t to_next_mark = SyntaxTree::LINE_MARK_STRIDE;
  for_each_line_feed_end(source, [&](std::uint32_t start) {
    if (--to_next_mark != 0) return;
    *marks++ = start;
    to_next_mark = SyntaxTree::LINE_MARK_STRIDE;
  });
}

std::vector<std::uint32_t> scan_line_marks(std::string_view source) {
  std::vector<std::uint32_t> marks(count_line_marks(count_line_starts(source)));
  write_line_marks(source, marks.data());
  return marks;
}

std::vector<std::uint32_t> scan_line_starts(std::string_view source) {
  std::vector<std::uint32_t> starts(count_line_starts(source));
  write_line_starts(source, starts.data());
  return starts;
}

std::uint32_t SyntaxTree::line_of_slow(std::uint32_t offset) const noexcept {
  if (line_count == 0) return 1;
  // Within a few lines after the hinted one the line feeds are stepped over from there;
  // anywhere else from the mark at or before the offset.
  constexpr std::uint32_t NEAR_AHEAD = 512;
  std::uint32_t line = 0;
  std::uint32_t start = 0;
  if (m_hint_start <= m_hint_end && offset >= m_hint_end && offset - m_hint_end < NEAR_AHEAD &&
      m_line_hint + 1 < line_count) {
    line = m_line_hint + 1;
    start = m_hint_end;
  } else {
    const std::uint32_t* const marks_end = line_marks + count_line_marks(line_count);
    const std::uint32_t* past = std::upper_bound(line_marks, marks_end, offset);
    const auto mark = static_cast<std::uint32_t>(past == line_marks ? 0 : past - line_marks - 1);
    line = mark * LINE_MARK_STRIDE;
    start = line_marks[mark];
  }
  const char* const text = source.data();
  const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(source.size(), 0xFFFFFFFFu));
  for (;;) {
    std::uint32_t next = 0xFFFFFFFFu;
    if (line + 1 < line_count && start < size) {
      const void* found = std::memchr(text + start, '\n', size - start);
      if (found != nullptr) next = static_cast<std::uint32_t>(static_cast<const char*>(found) - text) + 1;
    }
    if (offset < next || line + 1 >= line_count) {
      m_line_hint = line;
      m_hint_start = start;
      m_hint_end = next;
      return line + 1;
    }
    ++line;
    start = next;
  }
}

Token SyntaxTree::token_at(std::uint32_t start, TokenTag tag, std::uint8_t flags) const noexcept {
  return token_spanning(start, Tokenizer::token_end(source, start, tag, (flags & NESTED_STRING) != 0), tag);
}

Token SyntaxTree::token_spanning(std::uint32_t start, std::uint32_t end, TokenTag tag) const noexcept {
  Token token;
  token.start = start;
  token.end = end;
  token.line = line_of(start);
  const std::uint32_t line_start = line_start_of(start);
  token.column = start >= line_start ? start - line_start + 1 : 1;
  token.file_index = file_index;
  token.tag = tag;
  return token;
}

std::string_view SyntaxTree::text_at(std::uint32_t start, TokenTag tag, std::uint8_t flags) const noexcept {
  const std::uint32_t end = Tokenizer::token_end(source, start, tag, (flags & NESTED_STRING) != 0);
  if (start >= source.size()) return {};
  return source.substr(start, end - start);
}

std::string_view SyntaxTree::name_at(std::uint32_t start) const noexcept {
  if (start >= source.size()) return {};
  return source.substr(start, Tokenizer::word_end(source, start) - start);
}

namespace {

thread_local std::shared_ptr<io::SystemPagePool> thread_tree_page_pool;

}  // namespace

ScopedTreePagePool::ScopedTreePagePool(std::shared_ptr<io::SystemPagePool> pool) noexcept
    : m_previous(std::exchange(thread_tree_page_pool, std::move(pool))) {}

ScopedTreePagePool::~ScopedTreePagePool() { thread_tree_page_pool = std::move(m_previous); }

TreePageStore::TreePageStore() : m_pool(thread_tree_page_pool) {}

TreePageStore::~TreePageStore() {
  for (const Page& page : m_pages) give_back(page);
}

void TreePageStore::give_back(const Page& page) noexcept {
  if (m_pool) {
    m_pool->free(page.memory, page.bytes);
  } else {
    io::free_system_pages(page.memory, page.bytes);
  }
}

std::byte* TreePageStore::allocate(std::size_t bytes, std::uint32_t& id, bool* resident) {
  if (m_pages.size() >= 0xFFFFFFFFu) throw std::bad_alloc();
  m_pages.reserve(m_pages.size() + 1);
  // A kept page leaves the pool's count when it is handed out. Another thread sharing the
  // pool may move the count meanwhile; the answer is only a hint for faulting pages in.
  const std::size_t held = m_pool ? m_pool->held_bytes() : 0;
  auto* memory = static_cast<std::byte*>(m_pool ? m_pool->allocate(bytes) : io::allocate_system_pages(bytes));
  if (memory == nullptr) throw std::bad_alloc();
  if (resident != nullptr) *resident = m_pool && m_pool->held_bytes() < held;
  id = static_cast<std::uint32_t>(m_pages.size());
  m_pages.push_back(Page{memory, bytes});
  return memory;
}

void TreePageStore::release(std::uint32_t id) noexcept {
  if (id >= m_pages.size() || m_pages[id].memory == nullptr) return;
  give_back(m_pages[id]);
  m_pages[id] = Page{nullptr, 0};
}

TreeBuilder::TreeBuilder(TreePageStore& store, Arena& arena) : m_store(store), m_arena(arena) {}

void TreeBuilder::set_stream(TreeStream stream) noexcept {
  if (stream == m_stream) return;
  const Cursor active{m_current, m_used, m_capacity, m_page_end};
  m_current = m_other.current;
  m_used = m_other.used;
  m_capacity = m_other.capacity;
  m_page_end = m_other.page_end;
  m_other = active;
  m_stream = stream;
}

std::uint32_t TreeBuilder::stream_page(TreeStream stream) const noexcept {
  const Cursor cursor = m_stream == stream ? Cursor{m_current, m_used, m_capacity, m_page_end} : m_other;
  // Before the stream's first page every page is the other stream's: none is below the next.
  return static_cast<std::uint32_t>(cursor.capacity == 0 ? m_pages.size() : cursor.current);
}

NodeRef TreeBuilder::allocate_slow(std::size_t bytes) {
  if (m_page_end != 0 && m_used + bytes <= m_page_end) {
    // The page has room past its resident part.
    const std::size_t resident = std::min(m_page_end, std::max(m_used + bytes, m_capacity + RESIDENT_STRETCH));
    io::prefault_pages(m_pages[m_current] + m_capacity, resident - m_capacity);
    m_capacity = resident;
    const auto ref = static_cast<NodeRef>((m_current << TREE_PAGE_BITS) | (m_used / 4));
    m_used += bytes;
    return ref;
  }
  if (m_pages.size() >= MAX_TREE_PAGES) throw std::bad_alloc();
  const bool first = m_pages.empty();
  if (bytes > TREE_PAGE_BYTES) {
    // A page of its own, referred to from its start (the first page's first unit is never
    // handed out), and full: the next record starts a page after it.
    start_page(bytes + (first ? 4 : 0));
    // The list fills it: all of it is made resident at once.
    io::prefault_pages(m_pages[m_current] + m_capacity, m_page_end - m_capacity);
    m_capacity = m_page_end;
    m_used = m_capacity;
    return static_cast<NodeRef>((m_current << TREE_PAGE_BITS) | (first ? 1 : 0));
  }
  const std::size_t reserved = first ? 4 : 0;
  start_page(m_page_end == 0 ? std::max(FIRST_TREE_PAGE, bytes + reserved)
                             : std::max(std::min(m_page_end * 2, m_pages.size() < MANY_TREE_PAGES ? GROWN_TREE_PAGE
                                                                                                  : TREE_PAGE_BYTES),
                                        bytes));
  const auto ref = static_cast<NodeRef>((m_current << TREE_PAGE_BITS) | (m_used / 4));
  m_used += bytes;
  return ref;
}

void TreeBuilder::start_page(std::size_t size) {
  std::uint32_t id = 0;
  m_pages.reserve(m_pages.size() + 1);
  m_page_ids.reserve(m_page_ids.size() + 1);
  m_page_streams.reserve(m_page_streams.size() + 1);
  bool resident = false;
  m_pages.push_back(m_store.allocate(size, id, &resident));
  m_page_ids.push_back(id);
  m_page_streams.push_back(m_stream);
  m_current = m_pages.size() - 1;
  m_page_end = size;
  // Reference 0 means none: the first page's first unit is never handed out.
  m_used = m_current == 0 ? 4 : 0;
  // A small page faults in as it is written; a large one a stretch at a time (see
  // allocate_slow); a page kept in the pool is in memory already.
  m_capacity = size;
  if (size > RESIDENT_STRETCH && !resident) {
    m_capacity = RESIDENT_STRETCH;
    io::prefault_pages(m_pages.back(), m_capacity);
  }
  if (m_current == 0) {
    m_first_page_end = m_page_end;
    m_first_capacity = m_capacity;
  }
}

void TreeBuilder::lend(SyntaxTree& tree) const noexcept {
  tree.pages = m_pages.data();
  tree.page_count = static_cast<std::uint32_t>(m_pages.size());
}

void TreeBuilder::rewind() noexcept {
  if (m_pages.empty()) return;
  for (std::size_t page = 1; page < m_pages.size(); ++page) m_store.release(m_page_ids[page]);
  m_pages.resize(1);
  m_page_ids.resize(1);
  m_page_streams.resize(1);
  m_current = 0;
  m_used = 4;
  // A first page that a long list had to itself may be larger than references reach.
  m_page_end = std::min(m_first_page_end, TREE_PAGE_BYTES);
  m_capacity = std::min(m_first_capacity, m_page_end);
}

void TreeBuilder::release_pages() noexcept {
  for (const std::uint32_t id : m_page_ids) m_store.release(id);
  m_pages.clear();
  m_page_ids.clear();
  m_page_streams.clear();
  m_current = 0;
  m_used = 0;
  m_capacity = 0;
  m_page_end = 0;
  m_other = Cursor{};
}

void TreeBuilder::finish(SyntaxTree& tree) {
  tree.page_count = static_cast<std::uint32_t>(m_pages.size());
  if (m_pages.empty()) return;
  auto* pages = static_cast<const std::byte**>(m_arena.allocate(sizeof(std::byte*) * m_pages.size(), alignof(std::byte*)));
  std::copy(m_pages.begin(), m_pages.end(), pages);
  auto* ids = static_cast<std::uint32_t*>(m_arena.allocate(sizeof(std::uint32_t) * m_page_ids.size(), alignof(std::uint32_t)));
  std::copy(m_page_ids.begin(), m_page_ids.end(), ids);
  auto* streams = static_cast<TreeStream*>(m_arena.allocate(sizeof(TreeStream) * m_page_streams.size(), alignof(TreeStream)));
  std::copy(m_page_streams.begin(), m_page_streams.end(), streams);
  tree.pages = pages;
  tree.page_ids = ids;
  tree.page_streams = streams;
}

}  // namespace bh::lang
