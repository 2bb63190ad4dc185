#include "lang/syntax_tree.h"

#include <algorithm>
#include <new>

#include "lang/tokenizer.h"

namespace bh::lang {

namespace {

// The first page holds a small file's whole tree; larger trees double up to the largest.
constexpr std::size_t FIRST_TREE_PAGE = 4 * 1024;
constexpr std::size_t MAX_TREE_PAGES = std::size_t{1} << (32 - TREE_PAGE_BITS);

bool starts_with_byte_order_mark(std::string_view source) noexcept {
  return source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
         static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF;
}

}  // namespace

std::vector<std::uint32_t> scan_line_starts(std::string_view source) {
  std::vector<std::uint32_t> starts;
  starts.reserve(source.size() / 32 + 1);
  starts.push_back(starts_with_byte_order_mark(source) ? 3 : 0);
  const char* const first = source.data();
  const char* const last = first + source.size();
  for (const char* at = first; at < last;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(last - at));
    if (found == nullptr) break;
    at = static_cast<const char*>(found) + 1;
    starts.push_back(static_cast<std::uint32_t>(at - first));
  }
  return starts;
}

std::uint32_t SyntaxTree::line_of_slow(std::uint32_t offset) const noexcept {
  if (line_count == 0) return 1;
  std::uint32_t hint = m_line_hint < line_count ? m_line_hint : 0;
  // The hinted line, or one of the next few, holds most offsets asked for.
  if (line_starts[hint] <= offset) {
    for (std::uint32_t step = 0; step < 4; ++step, ++hint) {
      if (hint + 1 == line_count || offset < line_starts[hint + 1]) {
        m_line_hint = hint;
        return hint + 1;
      }
    }
  }
  const std::uint32_t* past = std::upper_bound(line_starts, line_starts + line_count, offset);
  const std::uint32_t line = past == line_starts ? 0 : static_cast<std::uint32_t>(past - line_starts - 1);
  m_line_hint = line;
  return line + 1;
}

Token SyntaxTree::token_at(std::uint32_t start, TokenTag tag, std::uint8_t flags) const noexcept {
  return token_spanning(start, Tokenizer::token_end(source, start, tag, (flags & NESTED_STRING) != 0), tag);
}

Token SyntaxTree::token_spanning(std::uint32_t start, std::uint32_t end, TokenTag tag) const noexcept {
  Token token;
  token.start = start;
  token.end = end;
  token.line = line_of(start);
  const std::uint32_t line_start = line_count == 0 ? 0 : line_starts[token.line - 1];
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

TreeBuilder::TreeBuilder(Arena& arena) : m_arena(arena) {}

NodeRef TreeBuilder::allocate_slow(std::size_t bytes) {
  if (m_pages.empty()) start_page(FIRST_TREE_PAGE);
  if (m_used + bytes > m_capacity) {
    if (m_pages.size() >= MAX_TREE_PAGES) throw std::bad_alloc();
    if (bytes > TREE_PAGE_BYTES) {
      // A page of its own, referred to from its start; the current page goes on serving
      // the small records.
      m_pages.push_back(static_cast<std::byte*>(m_arena.allocate(bytes, 8)));
      return static_cast<NodeRef>((m_pages.size() - 1) << TREE_PAGE_BITS);
    }
    start_page(std::max(std::min(m_capacity * 2, TREE_PAGE_BYTES), bytes));
  }
  const auto ref = static_cast<NodeRef>((m_current << TREE_PAGE_BITS) | (m_used / 4));
  m_used += bytes;
  return ref;
}

void TreeBuilder::start_page(std::size_t size) {
  m_pages.push_back(static_cast<std::byte*>(m_arena.allocate(size, 8)));
  m_current = m_pages.size() - 1;
  m_capacity = size;
  // Reference 0 means none: the first page's first unit is never handed out.
  m_used = m_current == 0 ? 4 : 0;
}

const std::byte* const* TreeBuilder::finish_pages() {
  if (m_pages.empty()) return nullptr;
  auto* pages = static_cast<const std::byte**>(m_arena.allocate(sizeof(std::byte*) * m_pages.size(), alignof(std::byte*)));
  std::copy(m_pages.begin(), m_pages.end(), pages);
  return pages;
}

}  // namespace bh::lang
