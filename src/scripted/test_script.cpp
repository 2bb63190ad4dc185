/*
 * Turns a plain-text script into input events and waits, and feeds them to a running App so that a
 * test can drive it as a user would. Parsing keeps the readable lines as steps, and run_frame then
 * carries them out from where it last stopped, going on within one call until a step needs a drawn
 * frame or something from outside the loop. A screenshot or state step only marks itself as
 * waiting, and the next run_frame call writes its file before any further step runs. Steps that
 * wait for a condition share one clock and stop the whole script when the limit is reached. A
 * wrapper around the workbench measures the frames and hands their times to the same script
 * object, which must therefore outlive it.
 */
#include "scripted/test_script.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <iterator>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/loop/derived_state.h"
#include "app/loop/event_handler.h"
#include "app/frame/frame.h"
#include "app/overlays/modal_geometry.h"
#include "app/frame/panel_layout.h"
#include "app/commands/story.h"
#include "config/keys.h"
#include "config/theme.h"
#include "editor/vim_state.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "io/utf8.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "scripted/script_targets.h"
#include "ui/editor_pane.h"

namespace bh::app {
namespace {

namespace sc = config::scancode;
using io::LogScope;
using Kind = ScriptStep::Kind;

// A physical key, and whether Shift must be held on it to get the wanted character.
struct UsKey {
  std::uint32_t scancode = 0;
  bool shift = false;
};

// Where a printable ASCII character sits on a US keyboard.
std::optional<UsKey> us_key_of(char c) {
  if (c >= 'a' && c <= 'z') return UsKey{sc::letter(c), false};
  // A capital is the key of its small letter with Shift: 'C' - 'A' + 'a' is 'c', so "C" gives the
  // C key with shift set.
  if (c >= 'A' && c <= 'Z') return UsKey{sc::letter(static_cast<char>(c - 'A' + 'a')), true};
  // The digit keys are counted from 1, so '7' is DIGIT_1 + 6. Zero has its own line because its
  // key comes after 9, not before 1.
  if (c >= '1' && c <= '9') return UsKey{sc::DIGIT_1 + static_cast<std::uint32_t>(c - '1'), false};
  if (c == '0') return UsKey{sc::DIGIT_0, false};
  if (c == ' ') return UsKey{sc::SPACE, false};
  // The characters stand in the order of the number row, so the index is also the offset from
  // DIGIT_1: '#' is at index 2 and lands on the 3 key. Reordering the string would move the keys.
  constexpr std::string_view SHIFTED_DIGITS = "!@#$%^&*()";
  if (const auto at = SHIFTED_DIGITS.find(c); at != std::string_view::npos) {
    return UsKey{sc::DIGIT_1 + static_cast<std::uint32_t>(at), true};  // ')' lands on 0, after 9
  }
  struct Pair {
    char plain;
    char shifted;
    std::uint32_t scancode;
  };
  // The punctuation keys follow no arithmetic, so each is listed with its plain and its shifted
  // character.
  constexpr std::array<Pair, 11> PAIRS{{{'-', '_', sc::MINUS},
                                        {'=', '+', sc::EQUALS},
                                        {'[', '{', sc::LEFT_BRACKET},
                                        {']', '}', sc::RIGHT_BRACKET},
                                        {'\\', '|', sc::BACKSLASH},
                                        {';', ':', sc::SEMICOLON},
                                        {'\'', '"', sc::APOSTROPHE},
                                        {'`', '~', sc::GRAVE},
                                        {',', '<', sc::COMMA},
                                        {'.', '>', sc::PERIOD},
                                        {'/', '?', sc::SLASH}}};
  for (const Pair& pair : PAIRS) {
    if (c == pair.plain) return UsKey{pair.scancode, false};
    if (c == pair.shifted) return UsKey{pair.scancode, true};
  }
  // Control characters and bytes outside ASCII end here. feed_typed_text then sends the character
  // as text alone, while script_key_events rejects the chord.
  return std::nullopt;
}

struct NamedKey {
  std::string_view name;
  std::uint32_t scancode;
};
// The names are in lower case and compared exactly, so a caller lowers its text first. Two names
// may share a key, as "esc" and "escape" do.
constexpr std::array<NamedKey, 17> NAMED_KEYS{{{"return", sc::RETURN},
                                               {"enter", sc::RETURN},
                                               {"escape", sc::ESCAPE},
                                               {"esc", sc::ESCAPE},
                                               {"backspace", sc::BACKSPACE},
                                               {"tab", sc::TAB},
                                               {"space", sc::SPACE},
                                               {"insert", sc::INSERT},
                                               {"delete", sc::DELETE},
                                               {"home", sc::HOME},
                                               {"end", sc::END},
                                               {"pageup", sc::PAGE_UP},
                                               {"pagedown", sc::PAGE_DOWN},
                                               {"left", sc::LEFT},
                                               {"right", sc::RIGHT},
                                               {"up", sc::UP},
                                               {"down", sc::DOWN}}};

// Looks a name up in the table, then tries it as a function key: "f10" reads as 1 * 10 + 0 = 10
// and gives F1 + 9. This relies on the scancodes of F1 to F12 being consecutive.
std::optional<std::uint32_t> named_scancode(std::string_view name) {
  for (const NamedKey& key : NAMED_KEYS) {
    if (key.name == name) return key.scancode;
  }
  // The length check leaves one or two digits, so the number stays below 100. "f0" and "f13" pass
  // the digit loop but fail the range check and give nothing.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (char digit : name.substr(1)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      number = number * 10 + (digit - '0');
    }
    if (number >= 1 && number <= 12) return sc::F1 + static_cast<std::uint32_t>(number - 1);
  }
  return std::nullopt;
}

// The platform's key code for a scancode: printable keys give their unshifted character,
// the few control keys their ASCII code, every other key the scancode with bit 30 set.
std::uint32_t key_code_of(std::uint32_t scancode) {
  if (scancode >= sc::A && scancode <= sc::Z) return 'a' + (scancode - sc::A);
  // The upper bound leaves DIGIT_0 out, since its scancode follows that of 9 and would otherwise
  // give the character after '9'.
  if (scancode >= sc::DIGIT_1 && scancode < sc::DIGIT_0) return '1' + (scancode - sc::DIGIT_1);
  switch (scancode) {
    case sc::DIGIT_0: return '0';
    case sc::RETURN: return '\r';
    case sc::ESCAPE: return 0x1B;
    case sc::BACKSPACE: return '\b';
    case sc::TAB: return '\t';
    case sc::SPACE: return ' ';
    case sc::DELETE: return 0x7F;
    default: break;
  }
  // Finds the remaining punctuation keys by running us_key_of backwards: the first character that
  // sits unshifted on this scancode is the key code. Skipping the shifted ones makes the minus key
  // give '-' and not '_'. The loop stops at '~', so the counter stays inside a signed char.
  for (char c = '!'; c <= '~'; ++c) {
    const std::optional<UsKey> key = us_key_of(c);
    if (key && !key->shift && key->scancode == scancode) return static_cast<unsigned char>(c);
  }
  return 0x40000000u | scancode;
}

// Builds one half of a key press. The payload is reset before its fields are filled, so those not
// set here keep KeyEvent's defaults, and `down` follows from the kind so that the two cannot
// disagree.
platform::InputEvent key_event(std::uint32_t kind, std::uint32_t scancode, std::uint16_t modifiers) {
  platform::InputEvent event;
  event.kind = kind;
  platform::KeyEvent& key = event.payload.key;
  key = platform::KeyEvent{};
  key.scancode = scancode;
  key.key = key_code_of(scancode);
  key.modifiers = config::KeyModifiers::from_bits(modifiers);
  key.down = kind == platform::EVENT_KEY_DOWN;
  return event;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F are where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Types text as a keyboard would: each character that has a US key gives key down, text, key up,
// and any other gives a text event only. For "Aé" that is the A key down with Shift, the text "A",
// the A key up, and then the text "é". Shift appears as a modifier on the events, not as a key
// press of its own.
void feed_typed_text(App& app, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = io::utf8_next(text, at);
    const std::string_view character = text.substr(at, next - at);
    at = next;
    const std::optional<UsKey> key = character.size() == 1 ? us_key_of(character[0]) : std::nullopt;
    if (!key) {
      handle_event(app, script_text_event(character));
      continue;
    }
    const std::uint16_t modifiers = key->shift ? config::keymod::LSHIFT : 0;
    handle_event(app, key_event(platform::EVENT_KEY_DOWN, key->scancode, modifiers));
    handle_event(app, script_text_event(character));
    handle_event(app, key_event(platform::EVENT_KEY_UP, key->scancode, modifiers));
  }
}

// Saves the frame drawn since run_frame switched capture on. Capture is switched off before the
// image is checked, so a missing image does not leave it running for later frames. The device
// pointer is used unchecked because run_frame starts a screenshot wait only when there is a
// device.
Status write_screenshot(io::Io& io, render::Renderer& renderer, const std::string& path) {
  platform::GpuDevice& device = *renderer.device;
  std::optional<platform::Image> image = device.last_frame();
  device.set_frame_capture(false);
  if (!image) return fail(Error::SdlError);
  BH_TRY_ASSIGN(std::vector<unsigned char> png, platform::encode_png(*image));
  return io::write_file_atomic(io, path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                               LogScope::app);
}

// "<x> <y>" in window points.
std::optional<std::pair<float, float>> script_point(std::string_view argument) {
  const std::size_t space = argument.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  float x = 0;
  float y = 0;
  const std::string_view first = argument.substr(0, space);
  const std::string_view second = argument.substr(space + 1);
  const auto [x_end, x_error] = std::from_chars(first.data(), first.data() + first.size(), x);
  const auto [y_end, y_error] = std::from_chars(second.data(), second.data() + second.size(), y);
  // Both numbers must use up their whole text, and from_chars skips no blanks. So "10 20" is read,
  // while "10 20 30", "10px 20" and "10  20" with two spaces are refused.
  if (x_error != std::errc{} || y_error != std::errc{} || x_end != first.data() + first.size() ||
      y_end != second.data() + second.size()) {
    return std::nullopt;
  }
  return std::pair{x, y};
}

// One word of the script language. The same table serves parse, which goes from word to kind, and
// step_word, which goes back for the log.
struct StepWord {
  std::string_view name;
  Kind kind;
  bool needs_argument;
};
// The count must match the rows. One set too high would leave a row with an empty name, which a
// line starting with a space would then match.
constexpr std::array<StepWord, 26> STEP_WORDS{{{"type", Kind::type, true},
                                              {"text", Kind::text, true},
                                              {"key", Kind::key, true},
                                              {"drop", Kind::drop, true},
                                              {"move", Kind::move, true},
                                              {"click", Kind::click, true},
                                              {"dblclick", Kind::double_click, true},
                                              {"press", Kind::press, true},
                                              {"release", Kind::release, true},
                                              {"wheel", Kind::wheel, true},
                                              {"button", Kind::button, true},
                                              {"panel", Kind::panel, true},
                                              {"gutter", Kind::gutter, true},
                                              {"hold", Kind::hold, true},
                                              {"folder", Kind::folder, true},
                                              {"index", Kind::index, false},
                                              {"settle", Kind::settle, false},
                                              {"searched", Kind::searched, false},
                                              {"resize", Kind::resize, true},
                                              {"size", Kind::size, true},
                                              {"await", Kind::await, true},
                                              {"frame", Kind::frame, false},
                                              {"screenshot", Kind::screenshot, true},
                                              {"state", Kind::state, true},
                                              {"frames", Kind::frames, true},
                                              {"quit", Kind::quit, false}}};

std::string_view step_word(Kind kind) {
  for (const StepWord& word : STEP_WORDS) {
    if (word.kind == kind) return word.name;
  }
  return {};
}

// "<width> <height>" of a window, in whole points.
std::optional<platform::Size> script_size(std::string_view argument) {
  const std::optional<std::pair<float, float>> point = script_point(argument);
  if (!point) return std::nullopt;
  // The range is checked before the conversion to an integer, so the casts below cannot overflow.
  // "800 600" passes, while "800.5 600" and "0 600" do not. Whole numbers up to 16384 are exact in
  // a float, so nothing is lost.
  const auto whole = [](float value) { return value >= 1 && value <= 16384 && value == std::floor(value); };
  if (!whole(point->first) || !whole(point->second)) return std::nullopt;
  return platform::Size{static_cast<std::int32_t>(point->first), static_cast<std::int32_t>(point->second)};
}

// The motion comes first so that whatever follows the pointer has seen the new position before the
// button goes down there.
void click_at(App& app, float x, float y) {
  handle_event(app, script_pointer_event(platform::EVENT_MOUSE_MOTION, x, y));
  handle_event(app, script_pointer_event(platform::EVENT_MOUSE_BUTTON_DOWN, x, y));
  handle_event(app, script_pointer_event(platform::EVENT_MOUSE_BUTTON_UP, x, y));
}

geometry::Rect button_box(const PanelChrome& chrome, const Overlays& overlays, render::Renderer& renderer, std::size_t button) {
  return dialog_button_box(overlays.modal, &renderer, button, chrome.window_width, chrome.window_height);
}

// "<x> <y> <amount>" of a wheel step.
struct WheelArgument {
  float x = 0;
  float y = 0;
  float amount = 0;
};
std::optional<WheelArgument> script_wheel(std::string_view argument) {
  // Splitting at the last space leaves "<x> <y>" for script_point: "10 20 -3" becomes the point
  // 10, 20 and the amount -3. from_chars takes a leading minus but no plus, so "10 20 +3" is
  // refused.
  const std::size_t space = argument.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<std::pair<float, float>> point = script_point(argument.substr(0, space));
  const std::string_view text = argument.substr(space + 1);
  float amount = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
  if (!point || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return WheelArgument{point->first, point->second, amount};
}

// The index is live, the worker idle, and the views built from the index (the flow graph)
// have caught up with it.
bool index_ready(AppServices& services, const RunnerPanels& runner) {
  // A null project analysis counts as not ready, so an index step run without one waits until
  // keep_waiting gives up.
  const analysis::ProjectAnalysis* project = services.analysis->project_analysis();
  return project != nullptr && project->live_index() != nullptr && !project->worker_running() &&
         !story_views_pending(runner);
}

// Gathers what a test can look at into one JSON object and writes it to `path`. A missing buffer,
// tab, dialog or story gives empty or zero values instead of missing keys; the text origin below
// is the exception.
Status write_state(App& app, const std::string& path) {
  io::Json state = io::Json::object();
  const editor::TextBuffer* buffer = app.editor_pane.editor.buffer;
  state["text"] = buffer ? editor::buffer_text(*buffer) : std::string();
  // Line and column are the caret's own numbers: zero-based, with the column in bytes. The status
  // text counts from one and in characters, so after "éé" on the first line the column here is 4
  // while the status says Ln 1, Col 3.
  state["line"] = buffer ? buffer->primary().line : 0;
  state["column"] = buffer ? buffer->primary().column : 0;
  state["status"] = status_line_text(app.editor_pane.editor);
  state["status_message"] = app.editor_pane.editor.status_message;
  state["theme"] = config::current_theme().name;
  // Empty both when Vim is off and in the prompt modes, which have no label. The status text tells
  // them apart, since in a prompt it starts with ":" or "/".
  state["vim_mode"] = app.editor_pane.editor.vim_enabled() ? std::string(editor::vim_mode_label(app.editor_pane.editor.vim.mode)) : "";
  state["running"] = app.running;
  const project::Tab* tab = app.docs.tabs.active_tab();
  state["path"] = tab ? tab->path : std::string();
  state["modified"] = tab != nullptr && tab->dirty;
  state["dialog"] = app.overlays.modal.open ? app.overlays.modal.message : std::string();
  state["palette"] = app.overlays.palette.open;
  state["palette_query"] = app.overlays.palette.query.text;
  state["sidebar_open"] = app.chrome.sidebar_open;
  state["settings_open"] = app.workbench.settings.open;
  state["right_panel_open"] = app.chrome.story_panel_open;
  state["scroll"] = app.chrome.editor_frame.scroll;
  io::Json tabs = io::Json::array();
  for (std::size_t i = 0; i < app.docs.tabs.size(); ++i) tabs.push_back(app.docs.tabs[i].title);
  state["tabs"] = std::move(tabs);
  state["menu"] = app.overlays.menu_bar.open_menu ? std::string(MENU_TITLES[*app.overlays.menu_bar.open_menu]) : std::string();
  state["line_height"] = code_line_height(app.editor_pane);
  state["char_advance"] = app.editor_pane.editor.char_advance;
  // Where the editor's first row of text starts on screen, as the last frame drew it.
  if (const ui::PaneGeometry& pane = app.workbench.layouts.editor_pane; buffer && pane.lh > 0) {
    // Both keys are left out without a buffer or while the row height is zero, so a reader must be
    // ready for them to be missing.
    state["text_x"] = pane.x0;
    state["text_y"] = pane.row_y(0);
  }
  state["dialog_open"] = app.overlays.modal.open;
  // The story panel: how many choice points the story has passed, and its last line.
  state["story_checkpoints"] = app.runner.story ? app.runner.story->checkpoints.size() : 0;
  state["story_last_line"] = std::string();
  if (app.runner.story) {
    // Walks back from the end and skips entries of other kinds, so something that follows the last
    // line in the transcript does not hide it. With no line at all the value stays the empty
    // string set above.
    for (auto entry = app.runner.story->transcript.rbegin(); entry != app.runner.story->transcript.rend(); ++entry) {
      if (entry->kind != runner::TranscriptEntryKind::line) continue;
      state["story_last_line"] = entry->content;
      break;
    }
  }
  io::Json buttons = io::Json::array();
  if (app.overlays.modal.open) {
    for (std::size_t i = 0; i < app.overlays.modal.buttons.size(); ++i) {
      // The position written is the middle of the button, ready for use in a click step: a box at
      // x 100 with width 80 gives 140.
      const geometry::Rect box = button_box(app.chrome, app.overlays, *app.renderer, i);
      buttons.push_back({{"label", button_label(app.overlays.modal.buttons[i])},
                         {"x", box.x + box.width / 2},
                         {"y", box.y + box.height / 2}});
    }
  }
  state["buttons"] = std::move(buttons);
  io::Json completion = io::Json::array();
  // The list stays empty unless completion is taking keys, whatever `shown` still holds.
  if (app.editor_pane.editor.completion.takes_keys()) {
    for (const editor::CompletionCandidate& candidate : app.editor_pane.editor.completion.shown) completion.push_back(candidate.text);
  }
  state["completion"] = std::move(completion);
  io::Json diagnostics = io::Json::array();
  const analysis::ProjectAnalysis* project = app.services.analysis->project_analysis();
  // The condition groups as (project and tab) ? ... : nullptr, so diagnostics_of is asked only
  // when both exist. A null answer leaves the array empty.
  if (const auto* found = project != nullptr && tab ? project->diagnostics_of(tab->path) : nullptr) {
    for (const analysis::FileDiagnostic& diagnostic : *found) {
      diagnostics.push_back({{"line", diagnostic.line},
                             {"message", diagnostic.message},
                             {"severity", static_cast<int>(diagnostic.severity)}});
    }
  }
  state["diagnostics"] = std::move(diagnostics);
  state["search"] = {{"query", app.project.search.query.text},
                     {"files", app.project.search.results.size()},
                     {"matches", app.project.search.total_matches}};
  // The file tree: its rows' paths in order, and whether marked rows are being dragged.
  io::Json tree_rows = io::Json::array();
  for (const project::FileTreeEntry& row : app.project.file_tree.rows) tree_rows.push_back(row.path);
  state["tree_rows"] = std::move(tree_rows);
  state["tree_dragging"] = app.project.file_tree.drag.dragging;
  state["peek"] = (app.editor_pane.editor.peek.state & 2) != 0 ? app.editor_pane.editor.peek.help + app.editor_pane.editor.peek.note : std::string();
  add_panel_state(app.docs, app.runner, state);
  return io::write_file_atomic(*app.io, path, io::dump_json(state), LogScope::app);
}

}  // namespace

platform::InputEvent script_text_event(std::string_view text) {
  platform::InputEvent event;
  event.kind = platform::EVENT_TEXT_INPUT;
  event.payload.text = platform::TextEvent{};
  event.payload.text.text = text;
  return event;
}

// Builds a motion or a button event. Motion carries the position only and ignores `button`; every
// other kind is filled in as a button event, so only the two button kinds belong here besides
// motion. The click count is 1, which the double-click step overwrites.
platform::InputEvent script_pointer_event(std::uint32_t kind, float x, float y, std::uint8_t button) {
  platform::InputEvent event;
  event.kind = kind;
  if (kind == platform::EVENT_MOUSE_MOTION) {
    event.payload.motion = platform::MouseMotionEvent{};
    event.payload.motion.x = x;
    event.payload.motion.y = y;
    return event;
  }
  event.payload.button = platform::MouseButtonEvent{};
  event.payload.button.button = button;
  event.payload.button.clicks = 1;
  event.payload.button.down = kind == platform::EVENT_MOUSE_BUTTON_DOWN;
  event.payload.button.x = x;
  event.payload.button.y = y;
  return event;
}

// Turns a chord into a key down and a key up with the same modifiers, or nothing if a modifier or
// the key is unknown. For "ctrl+shift+p" the loop takes off "ctrl+" and "shift+" and leaves "p".
// parse calls this to check the line, and run_frame calls it again to get the events.
std::optional<std::vector<platform::InputEvent>> script_key_events(std::string_view chord) {
  std::uint16_t modifiers = 0;
  std::string_view rest = chord;
  // Modifiers come first, each followed by "+"; what is left is the key, which may itself
  // be "+" ("shift+=" is the same key).
  for (;;) {
    const std::size_t plus = rest.find('+');
    // A plus at the very end is not a separator. In "ctrl++" the first plus ends "ctrl", and the
    // "+" left over stops the loop and is read as the key. "ctrl+" stops at once and then fails as
    // an unknown key name.
    if (plus == std::string_view::npos || plus + 1 >= rest.size()) break;
    const std::string name = lower(rest.substr(0, plus));
    if (name == "ctrl") {
      modifiers |= config::keymod::LCTRL;
    } else if (name == "shift") {
      modifiers |= config::keymod::LSHIFT;
    } else if (name == "alt") {
      modifiers |= config::keymod::LALT;
    } else if (name == "gui") {
      modifiers |= config::keymod::LGUI;
    } else {
      return std::nullopt;
    }
    rest.remove_prefix(plus + 1);
  }
  std::optional<std::uint32_t> scancode;
  if (rest.size() == 1) {
    if (const std::optional<UsKey> key = us_key_of(rest[0])) {
      scancode = key->scancode;
      // Case matters for a single character, unlike for modifiers and key names: "ctrl+P" also
      // gets Shift, "ctrl+p" does not.
      if (key->shift) modifiers |= config::keymod::LSHIFT;
    }
  } else {
    // An empty chord comes here too, matches no name and is refused.
    scancode = named_scancode(lower(rest));
  }
  if (!scancode) return std::nullopt;
  return std::vector<platform::InputEvent>{key_event(platform::EVENT_KEY_DOWN, *scancode, modifiers),
                                           key_event(platform::EVENT_KEY_UP, *scancode, modifiers)};
}

std::string status_line_text(const editor::EditorView& view) {
  const editor::TextBuffer* buffer = view.buffer;
  if (!buffer) return {};
  const editor::Cursor& caret = buffer->primary();
  // A caret past the last line is shown on the last line, so line_text is asked for a line that
  // exists. The buffer must have at least one line, because the subtraction is unsigned.
  const std::uint64_t line = std::min<std::uint64_t>(caret.line, buffer->line_count() - 1);
  const std::string_view text = buffer->line_text(line);
  const std::size_t column = io::utf8_count(text.substr(0, std::min<std::size_t>(caret.column, text.size())));
  std::string out;
  if (view.vim_enabled()) {
    const editor::VimState& vim = view.vim;
    std::string_view label = editor::vim_mode_label(vim.mode);
    // The prompt modes have no label: their line is what the user is typing.
    if (label.empty()) {
      out += vim.mode == editor::VimMode::search ? "/" : ":";
      out += vim.command_line;
    } else {
      out += label;
    }
    out += "  ";
  }
  fmt::format_to(std::back_inserter(out), "Ln {}, Col {}", line + 1, column + 1);
  return out;
}

// Reads the script line by line. An unreadable line is logged and left out, and the rest still
// becomes steps, so one bad line does not stop the run.
TestScript TestScript::parse(std::string_view text) {
  TestScript script;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines and comments are counted too, so the numbers in the log match those in the
    // script file.
    ++number;
    // Drops the carriage return of a CRLF file, which would otherwise become part of the argument.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;

    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // The argument is everything after the first space, further spaces included. A path may
    // therefore contain spaces, and "type  a" with two spaces types a space and then "a".
    const std::string_view argument = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const StepWord* found = nullptr;
    for (const StepWord& candidate : STEP_WORDS) {
      if (candidate.name == word) found = &candidate;
    }
    const bool sizing = found && (found->kind == Kind::resize || found->kind == Kind::size);
    const bool pointer = found && (found->kind == Kind::move || found->kind == Kind::click ||
                                   found->kind == Kind::double_click || found->kind == Kind::press ||
                                   found->kind == Kind::release);
    // `found` is tested first because the later checks read through it. The argument rule works
    // both ways: "type" without text is refused, and so is "quit now". Since each format is
    // checked here, the fallback values in run_frame do not come into play.
    const bool readable = found && found->needs_argument == !argument.empty() &&
                          (found->kind != Kind::key || script_key_events(argument).has_value()) &&
                          (!pointer || script_point(argument).has_value()) &&
                          (found->kind != Kind::wheel || script_wheel(argument).has_value()) &&
                          (found->kind != Kind::hold || held_modifiers(argument).has_value()) &&
                          (!sizing || script_size(argument).has_value());
    if (!readable) {
      io::log_warning(LogScope::app, "script line {} cannot be read: {}", number, line);
      continue;
    }
    script.m_steps.push_back({found->kind, std::string(argument)});
    // Kept in step with m_steps, so one index finds both a step and its line number.
    script.m_lines.push_back(number);
  }
  return script;
}

// Called by TimedWorkbench after each frame it measures. Failed frames are counted and timed as
// well. The time is stored in milliseconds, so 2,500,000 ns becomes 2.5.
void TestScript::record_frame(std::int64_t duration_ns, bool failed) {
  if (failed) ++m_failed_frames;
  // A frame that a screenshot reads back pays for the read, which the program never does.
  const bool capturing = m_waiting && m_steps[*m_waiting].kind == Kind::screenshot;
  if (!capturing) m_frame_ms.push_back(static_cast<float>(static_cast<double>(duration_ns) / 1e6));
}

// Writes the times gathered up to this step. The list is not emptied, so a second frames step in
// the same script contains the earlier frames again.
Status TestScript::write_frame_times(io::Io& io, const std::string& path) const {
  io::Json times = io::Json::array();
  for (const float ms : m_frame_ms) times.push_back(ms);
  io::Json out = io::Json::object();
  out["failed"] = m_failed_frames;
  out["build_ms"] = std::move(times);
  return io::write_file_atomic(io, path, io::dump_json(out), LogScope::app);
}

// Runs at the start of the run_frame call after the one that began the capture. Only screenshot
// and state steps set m_waiting, so what is not a screenshot is a state. A failed write is logged
// and the script goes on.
void TestScript::finish_capture(App& app) {
  const ScriptStep& step = m_steps[*m_waiting];
  // Cleared before the write, so a failure is not tried again on the next frame. The step
  // reference points into m_steps and stays valid.
  m_waiting.reset();
  const Status written = step.kind == Kind::screenshot ? write_screenshot(*app.io, *app.renderer, step.argument)
                                                       : write_state(app, step.argument);
  if (!written) {
    io::log_warning(LogScope::app, "script could not write {}: {}", step.argument, error_name(written.error()));
    return;
  }
  io::log_info(LogScope::app, "script wrote {}", step.argument);
}

// Tells a waiting step whether to try again next time. The first call starts the clock; once the
// limit is reached the script is marked as failed, and the caller returns without stepping back. A
// step that succeeds must reset the clock, or the next wait would start with time already used up.
bool TestScript::keep_waiting(FrameStats& frame, std::size_t index, std::string_view what) {
  if (!m_wait_started_ms) m_wait_started_ms = frame.now_ms;
  if (frame.now_ms - *m_wait_started_ms < SCRIPT_WAIT_LIMIT_MS) return true;
  m_failed = true;
  io::log_error(LogScope::app, "script line {} ({}) gave up after {} s: {}", m_lines[index], step_word(m_steps[index].kind),
                SCRIPT_WAIT_LIMIT_MS / 1000, what);
  return false;
}

void TestScript::run_frame(App& app) {
  // After a wait has given up nothing more is run, not even a later quit step.
  if (m_failed) return;
  // The step before returned so that a frame could be drawn. Its result is written first, before
  // further steps can change what it was meant to show.
  if (m_waiting) finish_capture(app);
  while (m_next < m_steps.size()) {
    // The position moves on before the step runs, so a step that returns is not repeated. A step
    // that has to be tried again moves it back itself.
    const std::size_t index = m_next++;
    const ScriptStep& step = m_steps[index];
    switch (step.kind) {
      case Kind::type: feed_typed_text(app, step.argument); break;
      case Kind::text: handle_event(app, script_text_event(step.argument)); break;
      case Kind::drop: {
        platform::InputEvent event;
        event.kind = platform::EVENT_DROP_FILE;
        event.payload.drop = platform::DropEvent{};
        event.payload.drop.data = step.argument;
        handle_event(app, event);
        break;
      }
      case Kind::key: {
        // The chord was checked when the script was read.
        const std::optional<std::vector<platform::InputEvent>> events = script_key_events(step.argument);
        for (const platform::InputEvent& event : events.value_or(std::vector<platform::InputEvent>{})) {
          handle_event(app, event);
        }
        break;
      }
      // Each of these waits for a frame that is drawn, which an idle loop would not draw.
      case Kind::frame: app.frame.frame_requested = true; return;
      case Kind::screenshot:
        if (!app.renderer || !app.renderer->device) {
          io::log_warning(LogScope::app, "script screenshot {}: no renderer", step.argument);
          break;
        }
        // Capture must be on before the frame is drawn. The request makes sure there is one, and
        // write_screenshot switches capture off again.
        app.renderer->device->set_frame_capture(true);
        app.frame.frame_requested = true;
        m_waiting = index;
        return;
      case Kind::state:
        // The state waits for a frame as well, because some of its values, such as the text
        // origin, come from the last layout and would otherwise miss the steps just fed in.
        app.frame.frame_requested = true;
        m_waiting = index;
        return;
      case Kind::move:
      case Kind::click: {
        const auto [x, y] = script_point(step.argument).value_or(std::pair{0.0f, 0.0f});
        if (step.kind == Kind::move) {
          handle_event(app, script_pointer_event(platform::EVENT_MOUSE_MOTION, x, y));
          break;
        }
        click_at(app, x, y);
        break;
      }
      case Kind::button:
      case Kind::panel:
      case Kind::gutter: {
        // A step before this one in the same frame may have opened what it names.
        lay_out_for_pointer(app);
        const std::optional<ScriptPoint> target = step_target(app, step);
        // A missing target is logged and skipped, and the script goes on. Only the waiting steps
        // can fail it.
        if (!target) {
          io::log_warning(LogScope::app, "script {}: nothing to click", step.argument);
          break;
        }
        click_at(app, target->x, target->y);
        break;
      }
      // The modifiers outlast this step, so the clicks after it run with them held; a later hold
      // step replaces them.
      case Kind::hold: platform::set_keyboard_modifiers(held_modifiers(step.argument).value_or(0)); break;
      case Kind::double_click: {
        const auto [x, y] = script_point(step.argument).value_or(std::pair{0.0f, 0.0f});
        handle_event(app, script_pointer_event(platform::EVENT_MOUSE_MOTION, x, y));
        // Sends down and up with a click count of 1, then down and up with a count of 2, the way a
        // platform reports a double click. Two plain clicks from click_at would both say 1.
        for (std::uint8_t clicks = 1; clicks <= 2; ++clicks) {
          for (const std::uint32_t kind : {platform::EVENT_MOUSE_BUTTON_DOWN, platform::EVENT_MOUSE_BUTTON_UP}) {
            platform::InputEvent event = script_pointer_event(kind, x, y);
            event.payload.button.clicks = clicks;
            handle_event(app, event);
          }
        }
        break;
      }
      case Kind::press:
      case Kind::release: {
        const auto [x, y] = script_point(step.argument).value_or(std::pair{0.0f, 0.0f});
        handle_event(app, script_pointer_event(platform::EVENT_MOUSE_MOTION, x, y));
        // Press and release are separate steps so that move steps can go between them and make a
        // drag. Both move the pointer first, so a release elsewhere ends the drag at its own
        // point.
        const bool down = step.kind == Kind::press;
        handle_event(app, script_pointer_event(down ? platform::EVENT_MOUSE_BUTTON_DOWN : platform::EVENT_MOUSE_BUTTON_UP,
                                               x, y));
        break;
      }
      case Kind::wheel: {
        const WheelArgument wheel = script_wheel(step.argument).value_or(WheelArgument{});
        platform::InputEvent event;
        event.kind = platform::EVENT_MOUSE_WHEEL;
        event.payload.wheel = platform::MouseWheelEvent{};
        event.payload.wheel.y = wheel.amount;
        event.payload.wheel.mouse_x = wheel.x;
        event.payload.wheel.mouse_y = wheel.y;
        handle_event(app, event);
        break;
      }
      case Kind::folder:
        // The lambda holds its own copy of the folder, so the answer does not depend on this step
        // still being there when it is used. The string it is passed is ignored.
        app.project.folder_chooser.dialog.answer_with(
            [folder = step.argument](const std::string&) { return std::optional<std::string>(folder); });
        break;
      case Kind::index:
      case Kind::settle:
      case Kind::searched: {
        // The panels slide on the clock, so a frame count alone cannot say when they stand;
        // a search ends when its workers are done.
        const bool ready = step.kind == Kind::index    ? index_ready(app.services, app.runner)
                           : step.kind == Kind::settle ? !app.chrome.sidebar_slide_timer && !app.chrome.story_panel_slide_timer
                                                       : !app.project.search.job;
        if (ready) {
          // Gives the next waiting step the full limit of its own.
          m_wait_started_ms.reset();
          break;
        }
        if (!keep_waiting(app.frame, index,
                          step.kind == Kind::index    ? "the project's symbol index was not ready (is a project open?)"
                          : step.kind == Kind::settle ? "the side panels were still sliding"
                                                      : "the Search view's search had not ended")) {
          return;
        }
        --m_next;  // this step again next frame
        app.frame.frame_requested = true;
        return;
      }
      case Kind::resize:
      case Kind::size:
      case Kind::await: {
        // What comes from outside the loop (the window's size with the platform's events,
        // a file the test writes) arrives in later turns of it, frames or none.
        const bool sizing = step.kind != Kind::await;
        // The await step has no size, so its value is empty and `done` looks only at whether the
        // path can be accessed.
        const platform::Size wanted = sizing ? script_size(step.argument).value_or(platform::Size{}) : platform::Size{};
        // Comparing floats for equality works here because script_size lets through only whole
        // numbers that a float holds exactly.
        const bool done = sizing ? app.chrome.window_width == static_cast<float>(wanted.width) &&
                                       app.chrome.window_height == static_cast<float>(wanted.height)
                                 : app.io->access(step.argument).ok();
        if (done) {
          m_wait_started_ms.reset();
          break;
        }
        // The size is asked for once, on the first try, when the clock has not started yet. This
        // must stay ahead of keep_waiting, which starts the clock; after it, the condition would
        // not hold. A size step only waits and does not ask.
        if (step.kind == Kind::resize && !m_wait_started_ms && app.renderer && app.renderer->window) {
          (void)app.renderer->window->set_size(wanted.width, wanted.height);
        }
        if (!keep_waiting(app.frame, index,
                          sizing ? "the window did not reach " + step.argument : step.argument + " did not appear")) {
          return;
        }
        // Tried again on the next turn, but without requesting a frame, so waiting here does not
        // itself add entries to the frame times.
        --m_next;
        return;
      }
      case Kind::frames:
        if (const Status written = write_frame_times(*app.io, step.argument); !written) {
          io::log_warning(LogScope::app, "script could not write {}: {}", step.argument, error_name(written.error()));
        }
        break;
      // This only queues the event and the loop goes on, so steps written after quit still run in
      // the same call.
      case Kind::quit: platform::push_quit_event(); break;
    }
  }
  // run_frame goes on being called after the last step, so the flag keeps the message to one. A
  // capture as the last step returns above, so the message comes only after its file has been
  // dealt with.
  if (m_reported_finish) return;
  m_reported_finish = true;
  io::log_info(LogScope::app, "script finished");
}

namespace {

// Passes every call on to the wrapped workbench and measures the frames on the way. The clock is
// the thread's CPU time, so time this thread spends blocked or asleep is not counted. It owns the
// inner workbench but only refers to the script.
class TimedWorkbench final : public Workbench {
 public:
  TimedWorkbench(std::unique_ptr<Workbench> inner, TestScript& script) : m_inner(std::move(inner)), m_script(script) {}
  Status build_frame(App& app) override {
    const std::int64_t start = app.io->clock_now(io::Clock::thread_cpu);
    Status built = m_inner->build_frame(app);
    // Recorded whether or not the build succeeded; the result goes back to the caller unchanged.
    m_script.record_frame(app.io->clock_now(io::Clock::thread_cpu) - start, !built.ok());
    return built;
  }
  Result<bool> repeat_blink_frame(App& app) override {
    const std::int64_t start = app.io->clock_now(io::Clock::thread_cpu);
    Result<bool> repeated = m_inner->repeat_blink_frame(app);
    // Errors and a result of true are recorded as frames. A result of false is left out, so a call
    // that repeated nothing does not add a near-zero time to the list.
    if (!repeated || *repeated) {
      m_script.record_frame(app.io->clock_now(io::Clock::thread_cpu) - start, !repeated.ok());
    }
    return repeated;
  }
  void handle_event(App& app, const platform::InputEvent& event) override { m_inner->handle_event(app, event); }

 private:
  std::unique_ptr<Workbench> m_inner;
  TestScript& m_script;
};

}  // namespace

// Takes over the inner workbench. The script is kept by reference and must live at least as long
// as the object returned.
std::unique_ptr<Workbench> timed_workbench(std::unique_ptr<Workbench> inner, TestScript& script) {
  return std::make_unique<TimedWorkbench>(std::move(inner), script);
}

}  // namespace bh::app
