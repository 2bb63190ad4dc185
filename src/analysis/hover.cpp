/*
 * Turns a text position into popup lines and drives the popup's life from pending to hidden. A
 * lookup first finds the indexed symbol under the position and words it according to its kind;
 * when that yields no line, the spelling diagnostics are searched instead. The result is placed in
 * a HoverInfo by show_hover, while advance_hover moves the states on with time and owns the
 * creation of the fade timer. The two meet in the state, the anchor and the lost flag. Positions
 * come in with 0-based lines and byte columns, whereas scopes and definition lookups take 1-based
 * lines, hence the line + 1 in several places.
 */
#include "analysis/hover.h"

#include <fmt/format.h>

#include <algorithm>

namespace bh::analysis {
namespace {

// For an instance the value's own text is the type, so the view returned borrows from value_text;
// the other hints yield literals. An unknown hint gives an empty view, which variable_lines avoids
// by returning before it gets here.
std::string_view type_text(ValueHint hint, std::string_view value_text) noexcept {
  switch (hint) {
    case ValueHint::instance: return value_text;
    case ValueHint::list: return "list";
    case ValueHint::set: return "set";
    case ValueHint::map: return "map";
    case ValueHint::string: return "string";
    case ValueHint::number: return "number";
    case ValueHint::bool_: return "bool";
    case ValueHint::unknown: break;
  }
  return {};
}

void add_line(std::vector<HoverLine>& lines, std::string text, HoverStyle style = HoverStyle::normal) {
  lines.push_back(HoverLine{std::move(text), style});
}

// The type of a variable: the narrowest scoped declaration around the line, else the
// top-level definition.
void variable_lines(const SymbolIndex& index, std::string_view path, const FileSymbols& symbols, std::string_view word,
                    std::uint64_t line, std::vector<HoverLine>& lines) {
  const ScopedVariable* narrowest = nullptr;
  for (const ScopedVariable& variable : symbols.scoped_variables) {
    if (variable.kind != DefinitionKind::variable || variable.name != word) continue;
    if (variable.scope_first_line > line + 1 || line + 1 > variable.scope_last_line) continue;
    if (!narrowest || variable.scope_last_line - variable.scope_first_line <
                          narrowest->scope_last_line - narrowest->scope_first_line) {
      narrowest = &variable;
    }
  }
  // Stays unknown when neither a scoped variable nor a top-level one with a value is found. A
  // narrowest scope with an unknown hint also ends here without a line, since the top-level
  // definition is only consulted when no scope matched.
  ValueHint hint = ValueHint::unknown;
  std::string_view value_text;
  if (narrowest) {
    hint = narrowest->value_hint;
    value_text = narrowest->value_text;
  } else if (const Definition* definition =
                 index.find_definition_site(word, path, static_cast<std::uint32_t>(line + 1)).definition;
             definition && definition->kind == DefinitionKind::variable && definition->has_value) {
    hint = definition->value_hint;
    value_text = definition->value_text;
  }
  if (hint == ValueHint::unknown) return;
  add_line(lines, fmt::format("{}: {}", word, type_text(hint, value_text)));
}

// The names known where the word stands: the story's, and those its text reads there.
void function_lines(const SymbolIndex& index, std::string_view path, std::uint64_t line, std::string_view word,
                    std::vector<HoverLine>& lines) {
  const Definition* definition =
      index.find_definition_site(word, path, static_cast<std::uint32_t>(line + 1)).definition;
  // A definition of another kind under the same name counts as not known: the popup then shows the
  // word itself with empty parentheses.
  const bool known = definition && definition->kind == DefinitionKind::function;
  const std::span<const std::string_view> parameters = known ? definition->parameters : std::span<const std::string_view>{};
  add_line(lines, fmt::format("{}({})", known ? std::string_view(definition->name) : word, fmt::join(parameters, ", ")));
  // Reached both by an unknown function and by a known one that takes no parameters.
  if (parameters.empty()) add_line(lines, "function", HoverStyle::secondary);
}

// The definition's own spelling of the name, but only if it is of the expected kind; a missing or
// different definition leaves the word as it stands in the text. The view borrows from one or the
// other.
std::string_view name_of(const Definition* definition, DefinitionKind kind, std::string_view word) noexcept {
  return definition && definition->kind == kind ? std::string_view(definition->name) : word;
}

void class_lines(const SymbolIndex& index, std::string_view word, std::vector<HoverLine>& lines) {
  const ClassMembers* members = index.find_class_members(word);
  // Adding nothing matters here: symbol_hover treats empty lines as no content, so the lookup goes
  // on to spelling. A class with only fields or only methods still gets its heading line and the
  // one list it has.
  if (!members || (members->fields.empty() && members->methods.empty())) return;
  add_line(lines, fmt::format("class {}", name_of(index.find_definition(word), DefinitionKind::class_, word)));
  if (!members->fields.empty()) {
    add_line(lines, "fields:", HoverStyle::heading);
    hover_list_lines(lines, members->fields);
  }
  if (!members->methods.empty()) {
    add_line(lines, "methods:", HoverStyle::heading);
    hover_list_lines(lines, members->methods);
  }
}

void enum_lines(const SymbolIndex& index, std::string_view word, std::vector<HoverLine>& lines) {
  const EnumValues* values = index.find_enum_values(word);
  if (!values || values->values.empty()) return;
  add_line(lines, fmt::format("enum {}", name_of(index.find_definition(word), DefinitionKind::enum_, word)));
  add_line(lines, "values:", HoverStyle::heading);
  hover_list_lines(lines, values->values);
}

// Searches the outline's trees in their stored order and reports the first entry found, so a name
// that occurs in several trees leads to the earliest. A target outside this file's outline adds no
// line.
void divert_lines(const FileSymbols& symbols, std::string_view word, std::vector<HoverLine>& lines) {
  for (const auto& root : symbols.outline) {
    if (const SymbolNode* node = find_entry(*root, word)) {
      add_line(lines, fmt::format("line {}", node->first_line));
      return;
    }
  }
}

// The identifier span under the position, by a binary search on the sorted spans.
const SymbolSpan* span_at(const std::vector<SymbolSpan>& spans, std::uint64_t line, std::uint64_t column) noexcept {
  // Needs the spans sorted by line. The search lands on the line's first span, and the loop then
  // tries the spans of that line alone. The end column is exclusive: a span at column 4 of length
  // 3 covers columns 4 to 6.
  auto it = std::lower_bound(spans.begin(), spans.end(), line,
                             [](const SymbolSpan& span, std::uint64_t wanted) { return span.line < wanted; });
  for (; it != spans.end() && it->line == line; ++it) {
    if (it->column <= column && column < it->column + it->length) return &*it;
  }
  return nullptr;
}

std::optional<HoverContent> symbol_hover(const SymbolIndex& index, std::string_view path, std::string_view line_text,
                                         std::uint64_t line, std::uint64_t column) {
  const FileSymbols* symbols = index.file(path);
  if (!symbols) return std::nullopt;
  const SymbolSpan* span = span_at(symbols->spans, line, column);
  // The span comes from the index and the text from the caller, so they need not agree. A span
  // reaching past the end of the line is rejected before the substr below, which would throw for a
  // start beyond the end and shorten the word otherwise.
  if (!span || span->column + span->length > line_text.size()) return std::nullopt;
  const std::string_view word = line_text.substr(span->column, span->length);
  HoverContent content;
  content.anchor = HoverAnchor{line, span->column, span->column + span->length};
  switch (span->kind) {
    case SpanKind::variable:
      content.kind = HoverKind::variable;
      variable_lines(index, path, *symbols, word, line, content.lines);
      break;
    case SpanKind::function:
      content.kind = HoverKind::function;
      function_lines(index, path, line, word, content.lines);
      break;
    case SpanKind::class_:
      content.kind = HoverKind::class_;
      class_lines(index, word, content.lines);
      break;
    case SpanKind::enum_:
      content.kind = HoverKind::enum_;
      enum_lines(index, word, content.lines);
      break;
    case SpanKind::divert_target:
      content.kind = HoverKind::divert_target;
      divert_lines(*symbols, word, content.lines);
      break;
    // These kinds add no lines, so the check below turns them into no content.
    case SpanKind::parameter:
    case SpanKind::bough:
    case SpanKind::speaker: break;
  }
  if (content.lines.empty()) return std::nullopt;
  return content;
}

std::optional<HoverContent> spelling_hover(const Diagnostics& diagnostics, SpellSets* spelling, std::string_view path,
                                           std::uint64_t line, std::uint64_t column) {
  const std::vector<FileDiagnostic>* entries = diagnostics.file(path);
  if (!entries) return std::nullopt;
  for (const FileDiagnostic& entry : *entries) {
    // Takes the first spelling entry whose half-open column range holds the position; diagnostics
    // from other sources on the same word are passed over.
    if (entry.source != DiagnosticSource::spelling || entry.line != line) continue;
    if (column < entry.column || column >= entry.end_column) continue;
    const std::string_view word = misspelled_word_of(entry.message);
    HoverContent content;
    content.kind = HoverKind::spelling;
    content.anchor = HoverAnchor{entry.line, entry.column, entry.end_column};
    add_line(content.lines, fmt::format("Spelling: {}", word), HoverStyle::heading);
    // Without loaded dictionaries the popup still names the marked word, just without corrections.
    if (spelling && spelling->loaded) {
      const std::vector<std::string_view> suggestions = spelling->suggestions(word);
      if (!suggestions.empty()) add_line(content.lines, "Did you mean:", HoverStyle::secondary);
      for (std::string_view suggestion : suggestions) add_line(content.lines, indent_text(suggestion));
    }
    return content;
  }
  return std::nullopt;
}

// Advances of a text: a tab is `tab_width` of them, any other character (one to four
// bytes of UTF-8) one.
float text_width(std::string_view text, float advance, unsigned tab_width) noexcept {
  // Counts cells before scaling. UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
  // so a two-byte letter adds one cell. A tab adds its full width wherever it stands, not up to
  // the next tab stop: a tab and one letter make 5 cells at a width of 4.
  std::uint64_t cells = 0;
  for (unsigned char c : text) {
    if (c == '\t') {
      cells += tab_width;
    } else if ((c & 0xC0) != 0x80) {
      ++cells;
    }
  }
  return static_cast<float>(cells) * advance;
}

// Zero has one digit, as the count starts at 1; 10,000 gives 5.
unsigned digits(std::uint64_t value) noexcept {
  unsigned count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

void clear_content(HoverInfo& hover) {
  hover.lines.clear();
  // Clearing alone keeps the vector's capacity; this asks for the memory back as well.
  hover.lines.shrink_to_fit();
}

// Moves the lines out of the content, which must not be read for them afterwards. State, wait time
// and box are left to the caller.
void replace_content(HoverInfo& hover, HoverContent& content) {
  hover.lines = std::move(content.lines);
  hover.kind = content.kind;
  hover.anchor = content.anchor;
}

void drop_timer(HoverInfo& hover, editor::AnimationTimers& timers) {
  if (!hover.fade_timer) return;
  // Marked finished first, so that the removal below applies to a timer that is still running too.
  // The id is forgotten even when the timer is no longer found.
  if (editor::AnimationTimer* timer = timers.find(*hover.fade_timer)) timer->state = editor::TimerState::finished;
  editor::timer_remove_finished(timers, *hover.fade_timer);
  hover.fade_timer.reset();
}

// Kind, anchor and box keep their old values; show_hover overwrites them when it leaves the hidden
// state. The lost flag is not touched either.
void hide(HoverInfo& hover, editor::AnimationTimers& timers) {
  drop_timer(hover, timers);
  clear_content(hover);
  hover.state = HoverState::hidden;
}

}  // namespace

std::optional<HoverContent> hover_content(const HoverSources& sources, std::string_view path,
                                          std::string_view line_text, std::uint64_t line, std::uint64_t column) {
  // Symbols take precedence: a word that is both indexed and marked as misspelled shows its
  // spelling only when the symbol has nothing to say.
  if (sources.index) {
    if (std::optional<HoverContent> content = symbol_hover(*sources.index, path, line_text, line, column)) {
      return content;
    }
  }
  if (sources.diagnostics) return spelling_hover(*sources.diagnostics, sources.spelling, path, line, column);
  return std::nullopt;
}

std::string indent_text(std::string_view text) {
  std::string indented;
  indented.reserve(text.size() + 2);
  indented.append("  ").append(text);
  return indented;
}

void hover_list_lines(std::vector<HoverLine>& lines, const std::vector<std::string>& items) {
  // With 8 items, 6 are listed and the last line reads "... 2 more"; with exactly 6 no such line
  // follows.
  const std::size_t shown = std::min(items.size(), HOVER_LIST_ITEMS);
  for (std::size_t i = 0; i < shown; ++i) add_line(lines, indent_text(items[i]));
  if (items.size() > shown) add_line(lines, fmt::format("  ... {} more", items.size() - shown), HoverStyle::secondary);
}

geometry::Rect hover_box(const HoverGeometry& geometry, std::string_view line_text, std::uint64_t first_column,
                         std::uint64_t end_column) {
  // Both columns are brought into the line, with the end never before the start, so the substr
  // calls below stay in range and end - first cannot wrap around. Columns 5 to 9 on a line of 7
  // bytes become 5 to 7.
  const std::uint64_t first = std::min<std::uint64_t>(first_column, line_text.size());
  const std::uint64_t end = std::clamp<std::uint64_t>(end_column, first, line_text.size());
  unsigned gutter = 4;
  // Both cases agree on three characters beside the digits, so the gutter is constant up to 9,999
  // lines and then grows: 12,345 lines give 5 + 3 = 8.
  if (geometry.line_numbers) gutter = geometry.document_lines < 10'000 ? 7 : digits(geometry.document_lines) + 3;
  bh::geometry::Rect box;  // the parameter hides the namespace
  box.x = geometry.text_area_left + 10.0f + static_cast<float>(gutter) * geometry.char_advance +
          text_width(line_text.substr(0, first), geometry.char_advance, geometry.tab_width);
  box.width = std::max(text_width(line_text.substr(first, end - first), geometry.char_advance, geometry.tab_width),
                       geometry.char_advance);
  // The row counts from the top of the document, so the scroll is taken off: row 30 at a height of
  // 20, scrolled by 500, lies 600 - 500 = 100 pixels below text_top.
  box.y = geometry.text_top + static_cast<float>(geometry.screen_row) * geometry.line_height - geometry.scroll_offset;
  box.height = geometry.line_height;
  return box;
}

void show_hover(HoverInfo& hover, HoverContent content, geometry::Rect box, std::int64_t now_ms,
                editor::AnimationTimers& timers) {
  // New content cancels a loss that no tick has consumed yet, so crossing from one word to the
  // next does not end the popup.
  hover.lost = false;
  switch (hover.state) {
    case HoverState::hidden:
      replace_content(hover, content);
      hover.set_time_ms = now_ms;
      hover.state = HoverState::pending;
      break;
    case HoverState::pending:
      // Only the position is compared. Moving within the same word therefore lets the wait run on,
      // while another word restarts it.
      if (content.anchor != hover.anchor) {
        replace_content(hover, content);
        hover.set_time_ms = now_ms;
      }
      break;
    case HoverState::shown:
      // Switching words while shown needs no new wait and leaves the fade timer alone.
      if (content.anchor != hover.anchor) replace_content(hover, content);
      break;
    case HoverState::fading_out:
      replace_content(hover, content);
      if (hover.fade_timer) {
        // Back towards fully shown, from wherever the fade had got to.
        editor::timer_seek(timers, *hover.fade_timer, editor::animation_value(timers, *hover.fade_timer).value_or(1.0f));
      }
      hover.state = HoverState::shown;
      break;
  }
  hover.box = box;
}

void advance_hover(HoverInfo& hover, std::int64_t now_ms, editor::AnimationTimers& timers) {
  // Handled before the wait is checked, so a pending popup that is lost in the tick its wait ends
  // hides instead of appearing. A hidden or already fading popup only has the flag cleared.
  if (hover.lost) {
    hover.lost = false;
    if (hover.state == HoverState::pending) {
      hide(hover, timers);
    } else if (hover.state == HoverState::shown) {
      hover.state = HoverState::fading_out;
      if (hover.fade_timer) {
        const editor::AnimationTimer* timer = timers.find(*hover.fade_timer);
        // Reversed only while running forwards; a timer that already runs backwards would
        // otherwise turn towards fully shown again.
        if (timer && timer->speed > 0) editor::timer_reverse(timers, *hover.fade_timer);
        if (timer) editor::timer_start(timers, *hover.fade_timer);
      }
    }
  }
  // Content set at 1,000 ms is still pending at 1,499 and shown at 1,500.
  if (hover.state == HoverState::pending && now_ms - hover.set_time_ms >= HOVER_DELAY_MS) {
    hover.state = HoverState::shown;
    drop_timer(hover, timers);
    // If no timer can be created the popup is shown all the same, without a fade.
    if (Result<std::uint32_t> timer = editor::timer_create(timers, HOVER_FADE_MS, editor::EasingKind::ease_in_out_quad)) {
      hover.fade_timer = *timer;
      editor::timer_start(timers, *timer);
    }
  }
  // Also runs in the tick that began the fade, so a popup without a timer is hidden at once rather
  // than staying in this state.
  if (hover.state == HoverState::fading_out) {
    const editor::AnimationTimer* timer = hover.fade_timer ? timers.find(*hover.fade_timer) : nullptr;
    if (!timer || timer->state == editor::TimerState::finished) hide(hover, timers);
  }
}

void reset_hover(HoverInfo& hover, editor::AnimationTimers& timers) {
  hide(hover, timers);
  // Hiding leaves the flag alone, so it is cleared here; a loss reported before the reset then has
  // no effect on the next tick.
  hover.lost = false;
}

}  // namespace bh::analysis
