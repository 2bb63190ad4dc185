#include "editor/document_state.h"

#include <algorithm>
#include <new>
#include <optional>

#include "io/hash.h"

namespace bh::editor {
namespace {

enum class Edit : std::uint8_t { equal, insert, remove };

// A run of one kind of step in an edit script.
struct ScriptRun {
  Edit edit;
  std::uint64_t count;
};

// The greedy Myers search over two line sequences (each line by its hash, so a step along
// a run of equal lines compares two numbers), keeping for each step D only the
// entries its way back reads: the furthest x on the diagonals -(D-1), -(D-1)+2 .. D-1 as
// they stood before step D. That is D values per step instead of a copy of the whole
// diagonal array, so 2,000 steps cost 2 million entries whatever the file's length.
// Runs of lines known to be equal (`known`, in order) are crossed in one step where a
// diagonal follows them: the search is the same, only its comparisons there are skipped.
class MyersSearch {
 public:
  MyersSearch(std::span<const std::uint64_t> old_lines, std::span<const std::uint64_t> new_lines,
              std::span<const EqualRun> known)
      : m_old(old_lines), m_new(new_lines), m_known(known) {}

  // The edit script from the first lines onward, and the number of differences; none
  // when more than `max_edits` differences would be needed.
  std::optional<std::int64_t> run(std::uint32_t max_edits, std::vector<ScriptRun>& script) {
    return m_known.empty() ? search<false>(max_edits, script) : search<true>(max_edits, script);
  }

 private:
  // The search; with `KNOWN`, its snakes cross the known runs.
  template <bool KNOWN>
  std::optional<std::int64_t> search(std::uint32_t max_edits, std::vector<ScriptRun>& script) {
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
        if constexpr (KNOWN) {
          x = snake(x, x - k);
        } else {
          std::int64_t y = x - k;
          while (x < n && y < m && m_old[static_cast<std::size_t>(x)] == m_new[static_cast<std::size_t>(y)]) {
            ++x;
            ++y;
          }
        }
        at(k) = static_cast<std::int32_t>(x);
        if (x >= n && x - k >= m) {
          backtrack(d, script);
          return d;
        }
      }
    }
    return std::nullopt;
  }

  // The end of the run of equal lines from (x, y) along its diagonal.
  std::int64_t snake(std::int64_t x, std::int64_t y) const {
    const auto n = static_cast<std::int64_t>(m_old.size());
    const auto m = static_cast<std::int64_t>(m_new.size());
    // Most snakes off the known runs' diagonals end within a few lines: those are compared
    // as they come, and only a longer one looks the runs up.
    for (int i = 0; i < 8; ++i, ++x, ++y) {
      if (x >= n || y >= m || m_old[static_cast<std::size_t>(x)] != m_new[static_cast<std::size_t>(y)]) return x;
    }
    // Where a known run holds (x, y) on its diagonal, to its end.
    const auto cross = [&](const EqualRun& run) {
      const auto start = static_cast<std::int64_t>(run.new_start);
      const auto end = start + static_cast<std::int64_t>(run.length);
      if (y >= start && y < end && x - y == static_cast<std::int64_t>(run.old_start) - start &&
          x + (end - y) <= n && end <= m) {
        x += end - y;
        y = end;
      }
    };
    // The known runs from the one that holds line y of the new sequence, or the next.
    const auto line = static_cast<std::uint64_t>(std::max<std::int64_t>(y, 0));
    auto next = std::upper_bound(m_known.begin(), m_known.end(), line,
                                 [](std::uint64_t l, const EqualRun& run) { return l < run.new_start; });
    if (next != m_known.begin()) cross(*(next - 1));
    for (;;) {
      while (next != m_known.end() && static_cast<std::int64_t>(next->new_start) < y) ++next;
      const std::int64_t bound = next == m_known.end() ? m : static_cast<std::int64_t>(next->new_start);
      while (x < n && y < m && y < bound && m_old[static_cast<std::size_t>(x)] == m_new[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      if (y < bound || x >= n || y >= m) return x;
      cross(*next++);
    }
  }

  // The furthest x on diagonal k before step d (k has the parity of d - 1).
  std::int64_t before(std::int64_t d, std::int64_t k) const {
    return m_trace[m_trace_start[static_cast<std::size_t>(d)] + static_cast<std::size_t>((k + d - 1) / 2)];
  }

  void backtrack(std::int64_t found, std::vector<ScriptRun>& script) const {
    std::int64_t x = static_cast<std::int64_t>(m_old.size());
    std::int64_t y = static_cast<std::int64_t>(m_new.size());
    script.clear();
    const auto push = [&](Edit edit, std::int64_t count) {
      if (count > 0) script.push_back({edit, static_cast<std::uint64_t>(count)});
    };
    for (std::int64_t d = found; d >= 1; --d) {
      const std::int64_t k = x - y;
      const bool down = k == -d || (k != d && before(d, k - 1) < before(d, k + 1));
      const std::int64_t previous = down ? k + 1 : k - 1;
      const std::int64_t px = before(d, previous);
      const std::int64_t py = px - previous;
      const std::int64_t equal = std::max<std::int64_t>(0, std::min(x - px, y - py));
      push(Edit::equal, equal);
      x -= equal;
      y -= equal;
      if (x != px) {
        push(Edit::remove, 1);
        --x;
      } else {
        push(Edit::insert, 1);
        --y;
      }
    }
    push(Edit::equal, std::min(x, y));
    std::reverse(script.begin(), script.end());
  }

  std::span<const std::uint64_t> m_old;
  std::span<const std::uint64_t> m_new;
  std::span<const EqualRun> m_known;
  std::vector<std::int32_t> m_trace;
  std::vector<std::size_t> m_trace_start;
};

void mark_changes(std::span<const ScriptRun> script, std::vector<std::uint8_t>& line_marks,
                  std::vector<std::uint8_t>& gap_marks) {
  std::size_t line = 0;
  std::size_t inserted = 0, removed = 0, run_start = line;
  const auto close_run = [&] {
    const std::size_t modified = std::min(inserted, removed);
    for (std::size_t i = 0; i < inserted; ++i) line_marks[run_start + i] = i < modified ? LINE_MODIFIED : LINE_ADDED;
    if (removed > inserted) gap_marks[line] = 1;
    inserted = removed = 0;
  };
  for (const ScriptRun& run : script) {
    if (run.edit == Edit::equal) {
      if (inserted + removed > 0) close_run();
      line += run.count;
      run_start = line;
      continue;
    }
    if (run.edit == Edit::insert) {
      inserted += run.count;
      line += run.count;
    } else {
      removed += run.count;
    }
  }
  if (inserted + removed > 0) close_run();
}

// The runs of equal lines of an edit script, where each starts in both sequences.
void equal_runs_of(std::span<const ScriptRun> script, std::vector<EqualRun>& runs) {
  runs.clear();
  std::uint64_t old_line = 0, new_line = 0;
  for (const ScriptRun& run : script) {
    if (run.edit == Edit::equal) {
      runs.push_back({old_line, new_line, run.count});
      old_line += run.count;
      new_line += run.count;
    } else if (run.edit == Edit::insert) {
      new_line += run.count;
    } else {
      old_line += run.count;
    }
  }
}

// The known runs after lines [first, old_end) of the new sequence became [first, new_end):
// the parts outside the change stay equal, those after it moved by the change in length.
void move_equal_runs(std::vector<EqualRun>& runs, const LineChange& change) {
  std::vector<EqualRun> moved;
  moved.reserve(runs.size() + 1);
  const auto shift = static_cast<std::int64_t>(change.new_end) - static_cast<std::int64_t>(change.old_end);
  for (const EqualRun& run : runs) {
    const std::uint64_t end = run.new_start + run.length;
    if (end <= change.first) {
      moved.push_back(run);
      continue;
    }
    if (run.new_start < change.first) moved.push_back({run.old_start, run.new_start, change.first - run.new_start});
    if (end > change.old_end) {
      const std::uint64_t skipped = run.new_start < change.old_end ? change.old_end - run.new_start : 0;
      moved.push_back({run.old_start + skipped,
                       static_cast<std::uint64_t>(static_cast<std::int64_t>(run.new_start + skipped) + shift),
                       run.length - skipped});
    }
  }
  runs.swap(moved);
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

// The marks from the two texts' line hashes; the runs of lines known to be equal are
// crossed unsearched, and `equal_runs` gets those of the script found (none when the
// search gave up). Whether the two are the same.
bool marks_from_hashes(std::span<const std::uint64_t> saved, std::span<const std::uint64_t> now,
                       std::span<const EqualRun> known, std::vector<std::uint8_t>& line_marks,
                       std::vector<std::uint8_t>& gap_marks, std::vector<EqualRun>* equal_runs) {
  const std::size_t m = now.size();
  line_marks.assign(m, LINE_UNCHANGED);
  gap_marks.assign(m + 1, 0);
  if (equal_runs != nullptr) equal_runs->clear();
  if (m == 0) {
    gap_marks[0] = 1;
    return saved.empty();
  }
  std::vector<ScriptRun> script;
  MyersSearch search(saved, now, known);
  const std::optional<std::int64_t> found = search.run(MAX_CHANGE_MARK_EDITS, script);
  if (!found) {
    std::fill(line_marks.begin(), line_marks.end(), LINE_MODIFIED);
    return false;
  }
  mark_changes(script, line_marks, gap_marks);
  if (equal_runs != nullptr) equal_runs_of(script, *equal_runs);
  return *found == 0;
}

}  // namespace

void compute_change_marks(std::string_view saved_text, std::span<const editor::TextLine> lines,
                          std::vector<std::uint8_t>& line_marks, std::vector<std::uint8_t>& gap_marks) {
  std::vector<std::uint64_t> saved, now;
  hash_text_lines(saved_text, saved, lines.size());
  now.reserve(lines.size());
  for (const editor::TextLine& line : lines) now.push_back(io::wyhash(line.text()));
  marks_from_hashes(saved, now, {}, line_marks, gap_marks, nullptr);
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
    hashes.equal_runs.clear();
    hash_text_lines(saved_text, hashes.saved, buffer.line_count());
    hashes.saved_version = saved_version;
  }
  std::optional<editor::LineChange> change;
  if (hashes.revision != 0) change = buffer.changes_since(hashes.revision);
  hashes.revision = 0;  // until the hashes are complete
  if (change && change->fits(now.size(), buffer.line_count())) {
    // The lines after the change move once, by the change in line count.
    const auto first = static_cast<std::ptrdiff_t>(change->first);
    const auto old_end = static_cast<std::ptrdiff_t>(change->old_end);
    const auto new_end = static_cast<std::ptrdiff_t>(change->new_end);
    if (new_end > old_end) {
      now.insert(now.begin() + old_end, static_cast<std::size_t>(new_end - old_end), 0);
    } else if (new_end < old_end) {
      now.erase(now.begin() + new_end, now.begin() + old_end);
    }
    for (std::ptrdiff_t line = first; line < new_end; ++line) {
      now[static_cast<std::size_t>(line)] = io::wyhash(buffer.line_text(static_cast<std::uint64_t>(line)));
    }
    move_equal_runs(hashes.equal_runs, *change);
  } else {
    hashes.equal_runs.clear();
    now.clear();
    now.reserve(buffer.line_count());
    for (const editor::TextLine& line : buffer.lines()) now.push_back(io::wyhash(line.text()));
  }
  hashes.revision = buffer.revision();
  const std::vector<EqualRun> known = std::move(hashes.equal_runs);
  const bool same = marks_from_hashes(hashes.saved, now, known, line_marks, gap_marks, &hashes.equal_runs);
  if (same) std::vector<std::uint64_t>().swap(now);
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
