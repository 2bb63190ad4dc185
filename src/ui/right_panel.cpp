// The right activity bar, the header every right-hand view shares, and the story view
// with its transcript.

#include "ui/right_panel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "render/icons.h"
#include "runner/story_toolbar.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t CODE = render::SLOT_CODE;
constexpr std::uint8_t UI = render::SLOT_UI;

constexpr std::uint8_t TOOLBAR_ICONS[runner::STORY_TOOLBAR_BUTTON_COUNT] = {
    render::icon_restart,       render::icon_new_file,      render::icon_save,
    render::icon_drive,         render::icon_chevron_down,  render::icon_chevron_up,
};

constexpr float FADE_STAGGER_MS = 160;
constexpr float FADE_MS = 500;

// A key of everything that decides an entry's rows, so a cached height is reused only for
// the entry it was measured from.
std::size_t entry_key(const runner::TranscriptEntry& entry) {
  const std::hash<std::string_view> hash;
  auto mix = [](std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
  };
  std::size_t key = static_cast<std::size_t>(entry.kind) + 1;
  switch (entry.kind) {
    case runner::TranscriptEntryKind::line:
      key = mix(key, entry.speaker ? hash(*entry.speaker) + 1 : 0);
      key = mix(key, hash(entry.content));
      break;
    case runner::TranscriptEntryKind::choices:
      key = mix(key, entry.has_selection ? entry.selected + 1 : 0);
      key = mix(key, entry.texts.size());
      break;
    case runner::TranscriptEntryKind::separator: break;
  }
  return key;
}

// The rows of a line's content at the wrap width, `row(start, end)` called for each.
template <typename Row>
void for_each_row(render::GlyphAtlas* atlas, std::string_view text, float wrap, Row&& row) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::max(text_wrap_break(atlas, text, start, text.size(), wrap), start + 1);
    row(start, end);
    start = end;
    if (start < text.size() && text[start] == ' ') ++start;
  }
}

float entry_height(const DrawContext& ctx, const runner::TranscriptEntry& entry, float wrap) {
  const float l1 = ctx.line_height(UI), l0 = ctx.line_height(CODE);
  switch (entry.kind) {
    case runner::TranscriptEntryKind::line: {
      float height = entry.speaker && !entry.speaker->empty() ? l1 + 2 : 0;
      for_each_row(ctx.atlas(UI), entry.content, wrap, [&](std::size_t, std::size_t) { height += l1; });
      return height + l1 / 2;
    }
    case runner::TranscriptEntryKind::choices: {
      const std::size_t shown = entry.has_selection ? 1 : entry.texts.size();
      return l1 / 2 + static_cast<float>(shown) * (l0 + 4) + l1 / 2;
    }
    case runner::TranscriptEntryKind::separator: break;
  }
  return l1 / 2;
}

// Brings the cache up to the view's transcript and wrap width.
void update_cache(const DrawContext& ctx, const runner::StoryView& view, float wrap, TranscriptCache& cache) {
  const render::GlyphAtlas* atlas = ctx.atlas(UI);
  const std::uint64_t revision = atlas != nullptr ? atlas->revision : 0;
  if (cache.wrap != wrap || cache.atlas != atlas || cache.atlas_revision != revision ||
      cache.line_height != ctx.line_height(UI)) {
    cache.entries.clear();
    cache.wrap = wrap;
    cache.atlas = atlas;
    cache.atlas_revision = revision;
    cache.line_height = ctx.line_height(UI);
  }
  const std::size_t count = view.transcript.size();
  cache.entries.resize(count);
  cache.tops.resize(count);
  float top = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const runner::TranscriptEntry& entry = view.transcript[i];
    TranscriptCache::Entry& cached = cache.entries[i];
    const std::size_t key = entry_key(entry);
    if (cached.key != key || cached.height <= 0) {
      cached.key = key;
      cached.height = entry_height(ctx, entry, wrap);
    }
    cache.tops[i] = top;
    top += cached.height;
  }
}

bool shown_speaker(const runner::TranscriptEntry& entry) { return entry.speaker && !entry.speaker->empty(); }

// The stagger of entry `index`: how many lines and choice sets right before it were
// appended at the same time (the count starts from the time 0 before the first entry).
std::uint64_t stagger_of(const std::vector<runner::TranscriptEntry>& transcript, std::size_t index) {
  const std::uint64_t stamp = transcript[index].stamp;
  std::uint64_t k = 0;
  for (std::size_t i = index; i-- > 0;) {
    if (transcript[i].kind == runner::TranscriptEntryKind::separator) continue;
    if (transcript[i].stamp != stamp) return k;
    ++k;
  }
  return stamp == 0 ? k + 1 : k;
}

// An entry waiting for its turn shows when its fade starts; one fading in changes every
// tick until it is whole.
void note_fade_change(const DrawContext& ctx, std::uint64_t stamp, std::uint64_t stagger, std::uint64_t now_ms) {
  if (stamp == 0) return;
  const std::uint64_t start = stamp + static_cast<std::uint64_t>(FADE_STAGGER_MS) * stagger;
  if (now_ms < start) {
    ctx.redraw_at(static_cast<std::int64_t>(start));
  } else if (now_ms - start < static_cast<std::uint64_t>(FADE_MS)) {
    ctx.redraw_next_tick();
  }
}

// A choice row as drawn at `top`, its highlight reaching 4 points past the wrapped text on
// either side; the row under the header is hidden there.
geometry::Rect choice_row_rect(const DrawContext& ctx, float x, float wrap, float top) {
  return {x - 4, top - 2, wrap + 8, ctx.line_height(CODE) + 4};
}

// Where an entry's choice rows begin below its top.
float choice_rows_top(const DrawContext& ctx, float y) { return y + ctx.line_height(UI) / 2; }

struct TranscriptPen {
  const DrawContext& ctx;
  const runner::StoryView& view;
  float x;
  float wrap;
  float visible_top;
  float visible_bottom;
};

void draw_line_entry(const TranscriptPen& pen, const runner::TranscriptEntry& entry, float y, float alpha) {
  const DrawContext& ctx = pen.ctx;
  const float l1 = ctx.line_height(UI);
  if (shown_speaker(entry)) {
    draw_text_run(ctx, UI, *entry.speaker, pen.x, y, ctx.color(ThemeColor::syntax_keyword, alpha));
    y += l1 + 2;
  }
  const render::Color text = ctx.color(ThemeColor::editor_text, alpha);
  for_each_row(ctx.atlas(UI), entry.content, pen.wrap, [&](std::size_t start, std::size_t end) {
    if (y + l1 > pen.visible_top && y < pen.visible_bottom) {
      draw_text_run(ctx, UI, std::string_view(entry.content).substr(start, end - start), pen.x, y, text);
    }
    y += l1;
  });
}

void draw_choice_entry(const TranscriptPen& pen, const runner::TranscriptEntry& entry, float y, float alpha) {
  const DrawContext& ctx = pen.ctx;
  const float adv0 = ctx.em(CODE);
  if (alpha > 0) fill_rect(ctx, pen.x, y + 2, pen.wrap, 1, 0.5f, ctx.color(ThemeColor::panel_border, alpha));
  y = choice_rows_top(ctx, y);
  for (std::size_t i = 0; i < entry.texts.size(); ++i) {
    const bool chosen = entry.has_selection && entry.selected == i;
    if (entry.has_selection && !chosen) continue;
    const geometry::Rect row = choice_row_rect(ctx, pen.x, pen.wrap, y);
    if (row.y + row.height > pen.visible_top && row.y < pen.visible_bottom) {
      if (!entry.has_selection && pen.view.hovered_choice == i) {
        fill_rect(ctx, row.x, row.y, row.width, row.height, 0.3f, ctx.color(ThemeColor::editor_current_line_bg, alpha));
      } else if (chosen) {
        fill_rect(ctx, row.x, row.y, row.width, row.height, 0.3f,
                  ctx.color(ThemeColor::syntax_keyword, 0.2f * alpha));
      }
      if (alpha > 0) {
        const std::string label = "[" + std::to_string(i + 1) + "] ";
        const render::Color color = ctx.color(chosen ? ThemeColor::syntax_keyword : ThemeColor::editor_text, alpha);
        draw_text_run(ctx, CODE, label, pen.x, y, color);
        draw_text_run(ctx, CODE, entry.texts[i], pen.x + static_cast<float>(label.size()) * adv0, y, color);
      }
    }
    y += row.height;
  }
}

// The transcript from the entries the layout found in reach; each entry still waiting
// for its turn, or fading in, asks for the frame that shows it change.
void draw_transcript(const DrawContext& ctx, const runner::StoryView& view, const StoryViewLayout& layout,
                     const geometry::Rect& content, const TranscriptCache& cache) {
  const float l1 = ctx.line_height(UI);
  const float bottom = content.y + content.height;
  const TranscriptPen pen{ctx, view, content.x + 12, layout.wrap, content.y + PANEL_HEADER_HEIGHT, bottom};
  const std::vector<runner::TranscriptEntry>& transcript = view.transcript;
  for (const StoryViewLayout::Shown& shown : layout.entries) {
    if (shown.index >= transcript.size()) break;
    const runner::TranscriptEntry& entry = transcript[shown.index];
    std::optional<float> alpha = 1.0f;
    if (entry.kind != runner::TranscriptEntryKind::separator) {
      alpha = transcript_fade(entry.stamp, shown.stagger, view.now_ms);
      note_fade_change(ctx, entry.stamp, shown.stagger, view.now_ms);
    }
    if (!alpha) continue;
    switch (entry.kind) {
      case runner::TranscriptEntryKind::line: draw_line_entry(pen, entry, shown.y, *alpha); break;
      case runner::TranscriptEntryKind::choices: draw_choice_entry(pen, entry, shown.y, *alpha); break;
      case runner::TranscriptEntryKind::separator:
        fill_rect(ctx, pen.x, shown.y + 2, pen.wrap, 1, 0.5f, ctx.color(ThemeColor::panel_border, 0.4f));
        break;
    }
  }
  if (view.state == runner::StoryState::stopped) {
    const bool measured = !cache.tops.empty() && cache.tops.size() == transcript.size();
    const float y = layout.origin + (measured ? cache.tops.back() + cache.entries.back().height : 0);
    if (y + l1 > pen.visible_top && y < bottom) {
      draw_text_run(ctx, UI, "--- End ---", pen.x, y, ctx.color(ThemeColor::panel_border));
    }
  }
}

}  // namespace

ActivityBarLayout right_activity_bar_layout(float window_width, float window_height) noexcept {
  ActivityBarLayout layout;
  layout.bar = {window_width - ACTIVITY_BAR_WIDTH, MENU_BAR_HEIGHT, ACTIVITY_BAR_WIDTH,
                window_height - MENU_BAR_HEIGHT - STATUS_BAR_HEIGHT};
  static_assert(std::size(RIGHT_ACTIVITY_ITEMS) == std::tuple_size_v<decltype(layout.icons)>);
  for (std::size_t k = 0; k < layout.icons.size(); ++k) {
    layout.icons[k] = {layout.bar.x + ACTIVITY_ICON_INSET,
                       ACTIVITY_ITEM_TOP + ACTIVITY_ITEM_PITCH * static_cast<float>(k), ACTIVITY_ICON_SIZE,
                       ACTIVITY_ICON_SIZE};
    layout.hits[k] = layout.icons[k];
  }
  return layout;
}

void draw_right_activity_bar(const DrawContext& ctx, const RightActivityBarState& state,
                               const ActivityBarLayout& layout) {
  const geometry::Rect& bar = layout.bar;
  fill_rounded(ctx, bar.x, bar.y, bar.width, bar.height, 0, 0, ctx.color(ThemeColor::panel_bg));
  fill_rect(ctx, bar.x, bar.y, 1, bar.height, 1.0f, ctx.color(ThemeColor::panel_border));
  const render::Color icon = ctx.color(ThemeColor::file_tree_file_text);
  for (std::size_t k = 0; k < std::size(RIGHT_ACTIVITY_ITEMS); ++k) {
    const RightActivityItem& item = RIGHT_ACTIVITY_ITEMS[k];
    const geometry::Rect& square = layout.icons[k];
    const float x = square.x, y = square.y;
    if (state.project_open && state.panel_shown && state.view == item.view) {
      fill_rounded(ctx, x - 9, y - 4, 39, 28, 4, 0.5f, ctx.color(ThemeColor::file_tree_selected_bg));
    } else if (state.project_open && state.hover && (*state.hover & 0x0F) == item.id) {
      fill_rounded(ctx, x - 9, y - 4, 39, 28, 4, 0.5f, ctx.color(ThemeColor::controls_bg_hover));
    }
    draw_icon(ctx, item.icon, x, y, square.width, square.height, 1.0f,
                     state.project_open ? icon : with_alpha(icon, 0.4f));
    if (state.project_open && state.ctrl_held && state.alt_held) {
      draw_digit_badge(ctx, x, y, static_cast<char>('1' + k));
    }
  }
}

void draw_panel_header(const DrawContext& ctx, const geometry::Rect& content, float height) {
  const auto x = content.x, y = content.y;
  const auto w = content.width;
  fill_rect(ctx, x, y - 1, w, height + 1, 0.9f, ctx.color(ThemeColor::tab_bar_bg));
  return fill_rect(ctx, x, y + height - 1, w, 1, 0.95f, ctx.color(ThemeColor::panel_border));
}

std::optional<float> transcript_fade(std::uint64_t stamp, std::uint64_t stagger, std::uint64_t now_ms) noexcept {
  if (stamp == 0) return 1.0f;
  const double start = static_cast<double>(stamp) + FADE_STAGGER_MS * static_cast<double>(stagger);
  const double now = static_cast<double>(now_ms);
  if (now < start) return std::nullopt;
  const double t = now - start;
  if (t >= FADE_MS) return 1.0f;
  const double rest = 1 - t / FADE_MS;
  return static_cast<float>(1 - rest * rest);
}

float story_transcript_height(const DrawContext& ctx, const runner::StoryView& view, float wrap,
                              TranscriptCache* cache) {
  if (ctx.atlas(UI) == nullptr || ctx.atlas(CODE) == nullptr) return 0;
  float height = 48;
  if (cache != nullptr) {
    update_cache(ctx, view, wrap, *cache);
    if (!cache->tops.empty()) height += cache->tops.back() + cache->entries.back().height;
  } else {
    for (const runner::TranscriptEntry& entry : view.transcript) height += entry_height(ctx, entry, wrap);
  }
  if (view.state == runner::StoryState::stopped) height += ctx.line_height(UI);
  return height + 12;
}

namespace {

// How far the transcript has shown: the content height up to the bottom of the newest
// entry whose fade has begun (the whole height once every entry has begun), and when the
// next one begins.
struct ShownExtent {
  float height = 0;
  std::optional<std::uint64_t> next_start;
};

std::uint64_t fade_start(std::uint64_t stamp, std::uint64_t stagger) noexcept {
  return stamp + static_cast<std::uint64_t>(FADE_STAGGER_MS) * stagger;
}

ShownExtent shown_extent(const DrawContext& ctx, const runner::StoryView& view, float wrap, TranscriptCache* cache) {
  if (ctx.atlas(UI) == nullptr || ctx.atlas(CODE) == nullptr) return {};
  const std::vector<runner::TranscriptEntry>& transcript = view.transcript;
  // Walked from the end: the entries that wait for their turn are the tail of their batch,
  // so the stagger of the last one counts down by one per line or choice set before it.
  std::optional<std::size_t> newest;
  std::optional<std::uint64_t> next_start;
  std::uint64_t stamp = 0, k = 0;
  bool counted = false;
  for (std::size_t i = transcript.size(); i-- > 0;) {
    const runner::TranscriptEntry& entry = transcript[i];
    if (entry.kind == runner::TranscriptEntryKind::separator) continue;
    if (!counted || entry.stamp != stamp) {
      stamp = entry.stamp;
      k = stagger_of(transcript, i);
      counted = true;
    } else {
      --k;
    }
    if (entry.stamp == 0 || fade_start(entry.stamp, k) <= view.now_ms) {
      newest = i;
      break;
    }
    next_start = fade_start(entry.stamp, k);
  }
  ShownExtent extent;
  extent.next_start = next_start;
  if (!next_start) {
    extent.height = story_transcript_height(ctx, view, wrap, cache);
    return extent;
  }
  float bottom = 0;
  if (newest) {
    if (cache != nullptr) {
      update_cache(ctx, view, wrap, *cache);
      bottom = cache->tops[*newest] + cache->entries[*newest].height;
    } else {
      for (std::size_t i = 0; i <= *newest; ++i) bottom += entry_height(ctx, transcript[i], wrap);
    }
  }
  extent.height = 48 + bottom + 12;
  return extent;
}

}  // namespace

void story_auto_scroll(const DrawContext& ctx, runner::StoryView& view, StoryScroll& scroll, float& offset,
                       float panel_height, float wrap, StoryPanelPlace place, TranscriptCache* cache) {
  // While the panel slides its width is not the one the transcript will be read at, and a
  // target taken from the narrow rows would lie far past the end; the request waits for
  // the panel to stand. Until the transcript was shown its wrap width is unknown
  // and every character would count as a row of its own; the request waits for that too.
  if (place == StoryPanelPlace::sliding) return;
  if (view.follow && wrap > 0) {
    view.follow = false;
    scroll.following = true;
  }
  // The lines of a step show one after another; the target follows the newest that has
  // begun to show, so the panel is never scrolled past what it shows into blank rows.
  // Out of sight nothing waits for the next line: the frame that shows the panel again
  // takes the target up from there.
  if (scroll.following) {
    const ShownExtent extent = shown_extent(ctx, view, wrap, cache);
    scroll.target = std::max(0.0f, extent.height - 0.7f * panel_height);
    scroll.following = extent.next_start.has_value();
    if (extent.next_start && place == StoryPanelPlace::open) ctx.redraw_at(static_cast<std::int64_t>(*extent.next_start));
  }
  if (!scroll.target) return;
  // Out of sight the offset goes straight to the target: no frame would show the steps.
  if (place == StoryPanelPlace::hidden || std::fabs(*scroll.target - offset) < 0.5f) {
    offset = *scroll.target;
    scroll.target.reset();
    return;
  }
  offset += (*scroll.target - offset) * 0.1f;
  ctx.redraw_next_tick();
}

float story_wrap_width(const geometry::Rect& content) noexcept { return content.width - 24; }

void lay_out_story_view(const DrawContext& ctx, const runner::StoryView& view, const geometry::Rect& content,
                        float scroll, TranscriptCache& cache, StoryViewLayout& layout) {
  layout.entries.clear();
  layout.choices.clear();
  if (ctx.atlas(CODE) == nullptr || ctx.atlas(UI) == nullptr || story_wrap_width(content) <= 0) return;
  layout.wrap = story_wrap_width(content);
  const float visible_top = content.y + PANEL_HEADER_HEIGHT;
  const float bottom = content.y + content.height;
  const float x = content.x + 12;
  layout.origin = visible_top + 12 - scroll;
  update_cache(ctx, view, layout.wrap, cache);

  // The first entry that reaches into the visible area; those above only take their space.
  const float skip = visible_top - layout.origin;
  std::size_t first = 0;
  for (std::size_t hi = cache.tops.size(); first < hi;) {
    const std::size_t mid = (first + hi) / 2;
    if (cache.tops[mid] + cache.entries[mid].height <= skip) {
      first = mid + 1;
    } else {
      hi = mid;
    }
  }
  const std::vector<runner::TranscriptEntry>& transcript = view.transcript;
  std::uint64_t previous = 0, k = 0;
  bool counted = false;  // whether an entry before this one set `previous` and `k`
  for (std::size_t i = first; i < transcript.size(); ++i) {
    const runner::TranscriptEntry& entry = transcript[i];
    const float y = layout.origin + cache.tops[i];
    if (y >= bottom) break;
    StoryViewLayout::Shown& shown = layout.entries.emplace_back(StoryViewLayout::Shown{i, y, 0});
    if (entry.kind == runner::TranscriptEntryKind::separator) continue;
    k = counted ? (entry.stamp == previous ? k + 1 : 0) : stagger_of(transcript, i);
    previous = entry.stamp;
    counted = true;
    shown.stagger = k;
    // A choice set takes clicks once it begins to show and until it is answered.
    if (entry.kind != runner::TranscriptEntryKind::choices || entry.has_selection) continue;
    if (!transcript_fade(entry.stamp, k, view.now_ms)) continue;
    float top = choice_rows_top(ctx, y);
    for (std::size_t choice = 0; choice < entry.texts.size(); ++choice) {
      const geometry::Rect row = choice_row_rect(ctx, x, layout.wrap, top);
      top += row.height;
      if (row.y + row.height <= visible_top || row.y >= bottom) continue;
      // Only the part below the header takes clicks; the rest is hidden under it.
      const float hit_top = std::max(row.y, visible_top);
      layout.choices.push_back({choice, {row.x, hit_top, row.width, row.y + row.height - hit_top}});
    }
  }
}

void draw_story_view(const DrawContext& ctx, const runner::StoryView& view, const StoryToolbarLayout& toolbar,
                     const StoryViewLayout& layout, const geometry::Rect& content, const TranscriptCache& cache) {
  if (ctx.atlas(CODE) == nullptr || ctx.atlas(UI) == nullptr || story_wrap_width(content) <= 0) return;
  const auto x = content.x, y = content.y;
  const float l1 = ctx.line_height(UI);
  draw_panel_header(ctx, content);
  if (view.bough) {
    // The title keeps to the room the toolbar leaves it.
    const float room =
        (view.state != runner::StoryState::idle ? toolbar.left : content.x + content.width) - 4 - (x + 12);
    const bool saved = view.save_name && !view.save_name->empty();
    draw_clipped_text(ctx, *view.bough, x + 12, y + (PANEL_HEADER_HEIGHT - (saved ? 2 : 1) * l1) / 2, room,
                             ctx.color(ThemeColor::editor_text));
    if (saved) {
      draw_clipped_text(ctx, *view.save_name, x + 12, y + (PANEL_HEADER_HEIGHT - 2 * l1) / 2 + l1, room,
                               ctx.color(ThemeColor::panel_border));
    }
  }
  if (view.state != runner::StoryState::idle) {
    for (std::size_t i = 0; i < toolbar.count; ++i) {
      const runner::StoryToolbarButton kind = toolbar.kinds[i];
      const auto index = static_cast<std::size_t>(kind);
      const geometry::Point at = toolbar.positions[index];
      const bool enabled = story_toolbar_enabled(view, kind);
      if (enabled && view.hovered_button == index) {
        fill_rounded(ctx, at.x + 2, y + 2, 32, 32, 4, 0.85f, ctx.color(ThemeColor::controls_bg_hover));
      }
      draw_icon(ctx, TOOLBAR_ICONS[index], at.x + 10, y + 10, 16, 16, 0.95f,
                       ctx.color(enabled ? ThemeColor::editor_text : ThemeColor::controls_fg_disabled));
    }
  }
  return draw_within(ctx, content_below(content, y + PANEL_HEADER_HEIGHT),
                     [&] { return draw_transcript(ctx, view, layout, content, cache); });
}

}  // namespace bh::ui
