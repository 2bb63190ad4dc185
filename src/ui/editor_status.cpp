// The editor pane's minimap and status line, drawn without clip after the overlays.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "editor/vim_state.h"
#include "render/icons.h"
#include "ui/pane_rows.h"
#include "ui/widgets.h"

namespace bh::ui::pane {
namespace {

using lang::TokenTag;

// Lines, words (runs of bytes other than blanks and tabs) and characters (code points,
// a line feed between lines counting one). A whole story is recounted after every edit,
// so the lines are read sixteen bytes at a time into byte-wide tallies: a lane counts the
// continuation bytes (10xxxxxx) and the word starts (a byte that is not blank after one
// that is) that fell on it, and the tallies are summed before any can pass 255. A line's
// last bytes are read as the block of its last 16 bytes with the lanes counted before
// masked off; a line shorter than a block is copied into a zeroed one, the lanes past
// its end masked off.
#if defined(__SSE2__)
class TextCounter {
 public:
  void line(std::string_view text) {
    m_previous_blank = _mm_set1_epi8(-1);  // a line starts as if after a blank
    std::size_t i = 0;
    for (; i + 16 <= text.size(); i += 16) block(load(text.data() + i), _mm_set1_epi8(-1));
    const std::size_t left = text.size() - i;
    if (left == 0) return;
    if (text.size() >= 16) {
      const __m128i unread = _mm_set1_epi8(static_cast<char>(15 - left));
      block(load(text.data() + text.size() - 16), _mm_cmpgt_epi8(lane_numbers(), unread));
      return;
    }
    char rest[16] = {};
    std::memcpy(rest, text.data(), left);
    block(load(rest), _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left)), lane_numbers()));
  }

  StatusCounts totals() {
    flush();
    return {0, m_words, m_bytes - m_followers};
  }
  void add_bytes(std::uint64_t bytes) { m_bytes += bytes; }

 private:
  static __m128i load(const void* bytes) { return _mm_loadu_si128(static_cast<const __m128i*>(bytes)); }
  // 0 to 15, lane by lane: comparing them with a count switches on the first or last lanes.
  static __m128i lane_numbers() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

  void block(__m128i v, __m128i valid) {
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const __m128i top_bits = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0)));
    const __m128i follower = _mm_cmpeq_epi8(top_bits, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i blank_before = _mm_or_si128(_mm_slli_si128(blank, 1), _mm_srli_si128(m_previous_blank, 15));
    const __m128i start = _mm_andnot_si128(blank, blank_before);
    // A true lane is -1: subtracting it adds one.
    m_follower_tally = _mm_sub_epi8(m_follower_tally, _mm_and_si128(follower, valid));
    m_start_tally = _mm_sub_epi8(m_start_tally, _mm_and_si128(start, valid));
    m_previous_blank = blank;
    if (++m_blocks == 255) flush();
  }

  static std::uint64_t sum(__m128i tally) {
    const __m128i halves = _mm_sad_epu8(tally, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  }
  void flush() {
    m_followers += sum(m_follower_tally);
    m_words += sum(m_start_tally);
    m_follower_tally = m_start_tally = _mm_setzero_si128();
    m_blocks = 0;
  }

  __m128i m_follower_tally = _mm_setzero_si128();
  __m128i m_start_tally = _mm_setzero_si128();
  __m128i m_previous_blank = _mm_set1_epi8(-1);
  std::uint32_t m_blocks = 0;
  std::uint64_t m_followers = 0;
  std::uint64_t m_words = 0;
  std::uint64_t m_bytes = 0;
};
#else
class TextCounter {
 public:
  void line(std::string_view text) {
    bool previous_blank = true;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      const bool blank = byte == ' ' || byte == '\t';
      m_followers += (byte & 0xC0) == 0x80;
      m_words += !blank && previous_blank;
      previous_blank = blank;
    }
  }
  StatusCounts totals() const { return {0, m_words, m_bytes - m_followers}; }
  void add_bytes(std::uint64_t bytes) { m_bytes += bytes; }

 private:
  std::uint64_t m_followers = 0;
  std::uint64_t m_words = 0;
  std::uint64_t m_bytes = 0;
};
#endif

LineTextCounts count_line(std::string_view text) {
  TextCounter counter;
  counter.line(text);
  counter.add_bytes(text.size());
  const StatusCounts counts = counter.totals();
  return {static_cast<std::uint32_t>(counts.words), static_cast<std::uint32_t>(counts.characters)};
}

// Words and characters add up line by line (a line starts as if after a blank), so the
// table takes the buffer's changed lines out and their new text in; without a known
// change every line is counted.
StatusCounts count_text(StatusCountTable& table, const editor::TextBuffer& buffer) {
  std::vector<LineTextCounts>& lines = table.lines;
  std::optional<editor::LineChange> change;
  if (table.revision != 0) change = buffer.changes_since(table.revision);
  if (change && change->fits(lines.size(), buffer.line_count())) {
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(change->first);
    const auto old_end = lines.begin() + static_cast<std::ptrdiff_t>(change->old_end);
    for (auto it = first; it != old_end; ++it) {
      table.words -= it->words;
      table.characters -= it->characters;
    }
    const auto at = lines.erase(first, old_end);
    std::vector<LineTextCounts> fresh;
    for (std::uint64_t line = change->first; line < change->new_end; ++line) {
      fresh.push_back(count_line(buffer.line_text(line)));
      table.words += fresh.back().words;
      table.characters += fresh.back().characters;
    }
    lines.insert(at, fresh.begin(), fresh.end());
  } else {
    lines.clear();
    lines.reserve(buffer.line_count());  // one block, without the smaller ones it would grow out of
    table.words = table.characters = 0;
    for (const editor::TextLine& line : buffer.lines()) {
      lines.push_back(count_line(line.text()));
      table.words += lines.back().words;
      table.characters += lines.back().characters;
    }
  }
  table.revision = buffer.revision();
  StatusCounts counts{buffer.line_count(), table.words, table.characters};
  if (counts.lines > 0) counts.characters += counts.lines - 1;
  return counts;
}

// The kind of minimap bar a line's first row gets from its first declaring token.
enum class MinimapMark { text, declaration, bough, fork };

MinimapMark minimap_mark(const editor::DocumentTokens& tokens, std::uint64_t line) {
  for (const editor::DocumentToken& token : tokens.tokens_on_line(line)) {
    switch (token.tag) {
      case TokenTag::const_:
      case TokenTag::fn:
      case TokenTag::var: return MinimapMark::declaration;
      case TokenTag::bough: return MinimapMark::bough;
      case TokenTag::fork: return MinimapMark::fork;
      default: break;
    }
  }
  return MinimapMark::text;
}

std::string mode_text(const editor::VimState& vim) {
  switch (vim.mode) {
    case editor::VimMode::command_line: return ":" + vim.command_line;
    case editor::VimMode::search: return "/" + vim.command_line;
    default: return std::string(editor::vim_mode_label(vim.mode));
  }
}

}  // namespace

void update_status_counts(editor::EditorView& view, EditorPaneState& state) {
  if (!view.counts_dirty || view.buffer == nullptr) return;
  state.counts = count_text(state.count_table, *view.buffer);
  view.counts_dirty = false;
}

void draw_minimap(const Frame& f) {
  const MinimapGeometry& map = f.g.minimap_strip;
  if (!map.shown) return;
  const float xm = map.x, ym = map.y, hm = map.height;
  fill_rect(f.ctx, xm, ym, MINIMAP_WIDTH, hm, 0.1f, f.color(ThemeColor::editor_minimap_bg));

  const float offset = map.row_offset;
  const auto first = static_cast<std::uint64_t>(std::max(0.0f, std::floor(offset / 2)));
  const auto end = std::min<std::uint64_t>(f.g.total_rows, static_cast<std::uint64_t>(std::ceil((hm + offset) / 2)));
  const std::uint64_t layout_rows = f.view.layout.row_count();
  const render::Color text = f.color(ThemeColor::syntax_string, 0.4f);
  for_each_row(f.view.layout, f.buffer, first, std::min(end, layout_rows), [&](std::uint64_t m, const Row& row) {
    const float y = ym + 2 * static_cast<float>(m) - offset;
    const float w = std::min(static_cast<float>(row.end - row.start) / 80, 1.0f) * 28;
    if (w < 1) return;
    const MinimapMark mark = row.index_in_line > 0 ? MinimapMark::text : minimap_mark(f.view.tokens, row.line);
    switch (mark) {
      case MinimapMark::text: fill_rect(f.ctx, xm + 2, y, w, 1, 0.2f, text); break;
      case MinimapMark::declaration:
        fill_rect(f.ctx, xm + 2, y, w, 1, 0.2f, f.color(ThemeColor::syntax_keyword, 0.6f));
        break;
      case MinimapMark::bough:
        fill_rect(f.ctx, xm + 2, y - 1, 28, 3, 0.2f, f.color(ThemeColor::syntax_keyword, 0.8f));
        break;
      case MinimapMark::fork:
        fill_rect(f.ctx, xm + 2, y, w, 2, 0.2f, f.color(ThemeColor::syntax_keyword, 0.8f));
        break;
    }
  });

  const render::Color viewport = f.color(ThemeColor::editor_minimap_viewport);
  fill_rect(f.ctx, xm, map.viewport_y, MINIMAP_WIDTH, map.viewport_height, 0.3f, viewport);
  return outline_rect(f.ctx, xm, map.viewport_y, MINIMAP_WIDTH, map.viewport_height, 0.31f, 1,
                      with_alpha(viewport, viewport.a * 2.5f));
}

void draw_status_line(const Frame& f) {
  const PaneGeometry& g = f.g;
  const DrawContext& ctx = f.ctx;
  const float rx = static_cast<float>(g.rect.x);
  const float top = g.status_top;
  const float width = static_cast<float>(g.rect.width);
  f.state.diagnostic_region.reset();
  f.state.keymap_error_region.reset();
  fill_rect(ctx, rx, top, width, STATUS_LINE_HEIGHT, 1.0f, f.color(ThemeColor::editor_status_bar_bg));
  constexpr std::uint8_t UI = render::SLOT_UI;
  const float lh1 = ctx.line_height(UI);
  const float y = top + (STATUS_LINE_HEIGHT - lh1) / 2;
  const render::Color text = f.color(ThemeColor::editor_status_bar_text);

  // The column counts characters, as the grid does.
  const editor::Cursor& caret = f.buffer.primary();
  const std::string_view line = f.buffer.line_text(caret.line);
  const std::uint64_t column = io::utf8_count(line.substr(0, std::min<std::size_t>(caret.column, line.size())));
  const std::string left = fmt::format("Ln {}, Col {}", caret.line + 1, column + 1);
  draw_text_run(ctx, UI, left, rx + 10, y, text);
  float left_end = rx + 10 + text_width(ctx, UI, left);
  if (f.view.vim_enabled()) {
    const std::string mode = mode_text(f.view.vim);
    draw_text_run(ctx, UI, mode, left_end + 10, y, text);
    left_end += 10 + text_width(ctx, UI, mode);
  }
  // The counts on the right give way when the pane is too narrow for both halves: first
  // to the line count alone, then altogether, so the halves never overlap.
  const StatusCounts& counts = f.state.counts;
  const float right_edge = rx + width - 10;
  float right_x = right_edge;
  for (const std::string& right : {fmt::format("{} lines  {} words  {} chars", counts.lines, counts.words,
                                               counts.characters),
                                   fmt::format("{} lines", counts.lines)}) {
    const float right_width = text_width(ctx, UI, right);
    if (right_edge - right_width < left_end + 20) continue;
    right_x = right_edge - right_width;
    draw_text_run(ctx, UI, right, right_x, y, text);
    break;
  }

  // A message between the halves is cut to the room they leave it.
  const float mx = left_end + 20;
  const float room = right_x - 20 - mx;
  const render::Color error = f.color(ThemeColor::diagnostics_error_underline);
  const config::VimKeymap& keymap = f.view.vim.keymap;
  if (keymap.has_error) {
    if (!(room > 50)) return;
    std::string message = fmt::format(".bracklevimrc:{}: {}", keymap.error_line, keymap.error_message);
    if (message.size() > 320) message = ".bracklevimrc: parse error";
    draw_elided_text(ctx, message, mx, y, room, error);
    StatusRegion region{{mx, top, std::min(room, text_width(ctx, UI, message)), STATUS_LINE_HEIGHT}, {},
                        keymap.error_line};
    f.state.keymap_error_region = std::move(region);
    return;
  }
  if (!f.view.status_message.empty()) {
    if (!(room > 50)) return;
    return draw_elided_text(ctx, f.view.status_message, mx, y, room, error);
  }
  const std::span<const std::uint32_t> on_line = f.diagnostics_on(caret.line);
  if (on_line.empty() || !(room - 22 > 50)) return;
  const analysis::FileDiagnostic& diagnostic = f.inputs.diagnostics[on_line.front()];
  const render::Color color = f.color(severity_color(diagnostic.severity));
  draw_elided_text(ctx, diagnostic.message, mx, y, room - 22, color);
  const float icon_x = mx + std::min(room - 22, text_width(ctx, UI, diagnostic.message)) + 6;
  draw_icon(ctx, render::icon_copy, icon_x, top + 4, 16, 16, 1.0f, with_alpha(color, 0.6f));
  f.state.diagnostic_region = StatusRegion{{mx, top, icon_x + 16 - mx, STATUS_LINE_HEIGHT}, diagnostic.message, 0};
}

}  // namespace bh::ui::pane
