#include "editor/document_state.h"

#include <algorithm>
#include <new>
#include <optional>

#include "io/hash.h"

namespace bh::editor {
namespace {

enum class Edit : std::uint8_t { equal, insert, remove };

// The greedy Myers search over two line sequences (each line by its hash, so a step along
// a run of equal lines compares two numbers), keeping for each step D only the
// entries its way back reads: the furthest x on the diagonals -(D-1), -(D-1)+2 .. D-1 as
// they stood before step D. That is D values per step instead of a copy of the whole
// diagonal array, so 2,000 steps cost 2 million entries whatever the file's length.
class MyersSearch {
 public:
  MyersSearch(std::span<const std::uint64_t> old_lines, std::span<const std::uint64_t> new_lines)
      : m_old(old_lines), m_new(new_lines) {}

  // The edit script from the first lines onward; false when more than `max_edits`
  // differences would be needed.
  bool run(std::uint32_t max_edits, std::vector<Edit>& script) {
    const auto n = static_cast<std::int64_t>(m_old.size());
    const auto m = static_cast<std::int64_t>(m_new.size());
    const std::int64_t limit = std::min<std::int64_t>(n + m, max_edits);
    const std::int64_t offset = limit + 1;
    std::vector<std::int32_t> v(static_cast<std::size_t>(2 * limit + 3), 0);
    const auto at = [&](std::int64_t k) -> std::int32_t& { return v[static_cast<std::size_t>(k + offset)]; };
    m_trace.clear();
    m_trace_start.clear();
    for (std::int64_t d = 0; d <= limit; ++d) {
      m_trace_start.push_back(m_trace.size());
      for (std::int64_t k = -(d - 1); k <= d - 1; k += 2) m_trace.push_back(at(k));
      for (std::int64_t k = -d; k <= d; k += 2) {
        std::int64_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
        std::int64_t y = x - k;
        while (x < n && y < m && m_old[static_cast<std::size_t>(x)] == m_new[static_cast<std::size_t>(y)]) {
          ++x;
          ++y;
        }
        at(k) = static_cast<std::int32_t>(x);
        if (x >= n && y >= m) {
          backtrack(d, script);
          return true;
        }
      }
    }
    return false;
  }

 private:
  // The furthest x on diagonal k before step d (k has the parity of d - 1).
  std::int64_t before(std::int64_t d, std::int64_t k) const {
    return m_trace[m_trace_start[static_cast<std::size_t>(d)] + static_cast<std::size_t>((k + d - 1) / 2)];
  }

  void backtrack(std::int64_t found, std::vector<Edit>& script) const {
    std::int64_t x = static_cast<std::int64_t>(m_old.size());
    std::int64_t y = static_cast<std::int64_t>(m_new.size());
    script.clear();
    for (std::int64_t d = found; d >= 1; --d) {
      const std::int64_t k = x - y;
      const bool down = k == -d || (k != d && before(d, k - 1) < before(d, k + 1));
      const std::int64_t previous = down ? k + 1 : k - 1;
      const std::int64_t px = before(d, previous);
      const std::int64_t py = px - previous;
      while (x > px && y > py) {
        script.push_back(Edit::equal);
        --x;
        --y;
      }
      if (x != px) {
        script.push_back(Edit::remove);
        --x;
      } else {
        script.push_back(Edit::insert);
        --y;
      }
    }
    while (x > 0 && y > 0) {
      script.push_back(Edit::equal);
      --x;
      --y;
    }
    std::reverse(script.begin(), script.end());
  }

  std::span<const std::uint64_t> m_old;
  std::span<const std::uint64_t> m_new;
  std::vector<std::int32_t> m_trace;
  std::vector<std::size_t> m_trace_start;
};

void mark_changes(std::span<const Edit> script, std::size_t first_line, std::vector<std::uint8_t>& line_marks,
                  std::vector<std::uint8_t>& gap_marks) {
  std::size_t line = first_line;
  std::size_t inserted = 0, removed = 0, run_start = line;
  const auto close_run = [&] {
    const std::size_t modified = std::min(inserted, removed);
    for (std::size_t i = 0; i < inserted; ++i) line_marks[run_start + i] = i < modified ? LINE_MODIFIED : LINE_ADDED;
    if (removed > inserted) gap_marks[line] = 1;
    inserted = removed = 0;
  };
  for (Edit edit : script) {
    if (edit == Edit::equal) {
      if (inserted + removed > 0) close_run();
      ++line;
      run_start = line;
      continue;
    }
    if (edit == Edit::insert) {
      ++inserted;
      ++line;
    } else {
      ++removed;
    }
  }
  if (inserted + removed > 0) close_run();
}

// The hash of every line of a text joined by "\n" (an empty text is one empty line).
// `lines` is the count expected (the buffer's), so the table is made at its size at once
// and leaves no smaller predecessors free on the heap.
void hash_text_lines(std::string_view text, std::vector<std::uint64_t>& hashes, std::size_t lines) {
  hashes.clear();
  hashes.reserve(lines);
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t length = feed == std::string_view::npos ? feed : feed - start;
    hashes.push_back(io::wyhash(text.substr(start, length)));
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
}

// The marks from the two texts' line hashes. The lines both share at their start are the
// search's first diagonal run, so they are set aside unsearched. The shared end stays in:
// the search ends there, and where several shortest difference scripts exist, which one
// it finds depends on it.
void marks_from_hashes(std::span<const std::uint64_t> saved, std::span<const std::uint64_t> now,
                       std::vector<std::uint8_t>& line_marks, std::vector<std::uint8_t>& gap_marks) {
  const std::size_t m = now.size();
  line_marks.assign(m, LINE_UNCHANGED);
  gap_marks.assign(m + 1, 0);
  if (m == 0) {
    gap_marks[0] = 1;
    return;
  }
  std::size_t prefix = 0;
  while (prefix < m && prefix < saved.size() && saved[prefix] == now[prefix]) ++prefix;
  if (prefix == saved.size() && prefix == m) return;
  std::vector<Edit> script;
  MyersSearch search(saved.subspan(prefix), now.subspan(prefix));
  if (!search.run(MAX_CHANGE_MARK_EDITS, script)) {
    std::fill(line_marks.begin(), line_marks.end(), LINE_MODIFIED);
    return;
  }
  mark_changes(script, prefix, line_marks, gap_marks);
}

}  // namespace

void compute_change_marks(std::string_view saved_text, std::span<const editor::TextLine> lines,
                          std::vector<std::uint8_t>& line_marks, std::vector<std::uint8_t>& gap_marks) {
  std::vector<std::uint64_t> saved, now;
  hash_text_lines(saved_text, saved, lines.size());
  now.reserve(lines.size());
  for (const editor::TextLine& line : lines) now.push_back(io::wyhash(line.text()));
  marks_from_hashes(saved, now, line_marks, gap_marks);
}

void compute_change_marks(ChangeMarkHashes& hashes, std::string_view saved_text, std::uint64_t saved_version,
                          const editor::TextBuffer& buffer, std::vector<std::uint8_t>& line_marks,
                          std::vector<std::uint8_t>& gap_marks) {
  std::vector<std::uint64_t>& now = hashes.lines;
  // The buffer's hashes are not kept while they equal the saved text's (a file as it was
  // opened or saved, 800 KB at 100,000 lines): no buffer is without a line, so empty
  // hashes with a revision stand for a copy of the saved ones, made again here before the
  // saved text's hashes can change.
  if (now.empty() && hashes.revision != 0) now = hashes.saved;
  if (saved_version == 0 || saved_version != hashes.saved_version) {
    hashes.saved_version = 0;  // until the hashes are complete
    hash_text_lines(saved_text, hashes.saved, buffer.line_count());
    hashes.saved_version = saved_version;
  }
  std::optional<editor::LineChange> change;
  if (hashes.revision != 0) change = buffer.changes_since(hashes.revision);
  hashes.revision = 0;  // until the hashes are complete
  if (change && change->fits(now.size(), buffer.line_count())) {
    const auto at = now.erase(now.begin() + static_cast<std::ptrdiff_t>(change->first),
                              now.begin() + static_cast<std::ptrdiff_t>(change->old_end));
    std::vector<std::uint64_t> fresh;
    for (std::uint64_t line = change->first; line < change->new_end; ++line) {
      fresh.push_back(io::wyhash(buffer.line_text(line)));
    }
    now.insert(at, fresh.begin(), fresh.end());
  } else {
    now.clear();
    now.reserve(buffer.line_count());
    for (const editor::TextLine& line : buffer.lines()) now.push_back(io::wyhash(line.text()));
  }
  hashes.revision = buffer.revision();
  marks_from_hashes(hashes.saved, now, line_marks, gap_marks);
  if (now == hashes.saved) std::vector<std::uint64_t>().swap(now);
}

std::string_view word_under_caret(const editor::TextBuffer& buffer) noexcept {
  const editor::Cursor& caret = buffer.primary();
  if (caret.has_selection() || caret.line >= buffer.line_count()) return {};
  const std::string_view line = buffer.line_text(caret.line);
  const auto is_word = [&](std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  const std::size_t c = std::min<std::size_t>(caret.column, line.size());
  std::size_t start = c, end = c;
  if (c < line.size() && is_word(c)) {
    while (end < line.size() && is_word(end)) ++end;
  } else if (!(c > 0 && is_word(c - 1))) {
    return {};
  }
  while (start > 0 && is_word(start - 1)) --start;
  if (end - start < 2) return {};
  return line.substr(start, end - start);
}

}  // namespace bh::editor
