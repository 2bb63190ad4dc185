// Editing the State panel's values: the inline field, the tick box, the expand toggle and
// the jump to a counter's definition.

#include "runner/state_edit.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "editor/text_field.h"
#include "runner/state_rows.h"

namespace bh::runner {

namespace {

// The hint counts only when has_declared is set; a row without a declaration matches no hint.
bool declared_as(const StateRow& row, analysis::ValueHint hint) noexcept {
  return row.has_declared && row.declared == hint;
}

// A row of no saved value that can be typed into: declared as a text or a number.
bool typed_when_unset(const StateRow& row) noexcept {
  return declared_as(row, analysis::ValueHint::string) || declared_as(row, analysis::ValueHint::number);
}

SaveNode boolean_node(bool value) {
  SaveNode node;
  node.kind = JsonKind::boolean;
  node.boolean = value;
  return node;
}

// Null stands both for a row without a value and for an object without that member, so callers
// fall back to their default with one test. The pointer refers into the tree itself.
const SaveNode* member_node(const SaveTree& tree, std::optional<std::uint32_t> value, std::string_view name) {
  if (!value) return nullptr;
  auto member = tree.find(*value, name);
  return member ? &tree.node(*member) : nullptr;
}

// Sets the member `name` of the object at `object` to a new node, adding it when missing.
void set_object_member(SaveTree& tree, std::uint32_t object, std::string_view name, SaveNode value) {
  if (auto member = tree.find(object, name)) {
    tree.replace(*member, std::move(value));
    return;
  }
  // The new node is added before the object is fetched for editing, so no reference to the object
  // is held across a call that grows the tree.
  const std::uint32_t body = tree.add(std::move(value));
  tree.node_for_edit(object).members.push_back(SaveMember{std::string(name), body});
}

// Reads the document whenever the row has a value, so a document must be loaded by then. An unset
// row gives false.
bool value_is_object(const StatePanel& panel, const StateRow& row) noexcept {
  return row.value && panel.document->node(*row.value).is(JsonKind::object);
}

// Flips a switch. An unset row becomes true, and so does an object whose "bool" member is missing
// or not a boolean, since both count as false: {"bool": true} turns into {"bool": false}, while
// {"bool": 1} turns into {"bool": true}.
void toggle_bool(StatePanel& panel, StateRow& row) {
  if (!row.value) {
    set_save_value(panel, row, "bool", boolean_node(true));
  } else if (value_is_object(panel, row)) {
    const SaveNode* current = member_node(*panel.document, row.value, "bool");
    const bool was_true = current && current->is(JsonKind::boolean) && current->boolean;
    set_object_member(*panel.document, *row.value, "bool", boolean_node(!was_true));
    row.kind = save_value_kind(*panel.document, row.value);
  }
  panel.dirty = true;
}

std::optional<double> parse_story_number(std::string_view text) noexcept {
  double number = 0;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be used up: "12abc" stops after "12" and is refused. An empty text, a
  // leading space or a leading "+" already fails in from_chars.
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan", so finiteness needs its own test. "1e39" fits a double
  // but lies above the largest float, about 3.4e38, and is refused as well.
  if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return number;
}

// Takes a whole decimal integer, negative ones included. "3.5" stops at the point and
// "9223372036854775808" is one above the 64-bit maximum, so both give nothing.
std::optional<std::int64_t> parse_integer(std::string_view text) noexcept {
  std::int64_t number = 0;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return number;
}

// Stores the typed text as the row's new value. Needs editing_row to be set, which
// commit_state_edit checks before calling.
void commit(StatePanel& panel) {
  const std::uint64_t index = *panel.editing_row;
  // The edit ends before anything is parsed, so a refused text closes the field too: the row keeps
  // its old value and only the status tells why.
  panel.editing_row.reset();
  if (!panel.document || index >= panel.rows.size()) return;
  StateRow& row = panel.rows[index];
  const std::string& text = panel.edit_field.text;
  SaveNode body;
  std::string_view kind;
  // The kind chosen when the edit began decides, not row.kind, which is still none for an unset
  // row being typed into.
  switch (panel.edit_kind) {
    case SaveValueKind::visit: {
      auto number = parse_integer(text);
      if (!number) return set_state_status(panel, "Not an integer: " + text, true);
      body.kind = JsonKind::integer;
      body.integer = *number;
      kind = "visit";
      break;
    }
    case SaveValueKind::string:
      body.kind = JsonKind::string;
      body.text = text;
      kind = "string";
      break;
    case SaveValueKind::number: {
      auto number = parse_story_number(text);
      if (!number) return set_state_status(panel, "Not a number: " + text, true);
      // A typed number is stored as a number even when it is whole, so "3" does not become an
      // integer node as a visit count does.
      body.kind = JsonKind::number;
      body.number = *number;
      kind = "number";
      break;
    }
    default: return;
  }
  // An existing value object is replaced at its own index, so the parent's link and row.value stay
  // valid. The new object holds just the one member, and its body must be in the tree first
  // because the member stores the body's index. In other cases set_save_value builds a new object
  // and links it under the row's key.
  if (value_is_object(panel, row)) {
    SaveTree& tree = *panel.document;
    SaveNode object;
    object.kind = JsonKind::object;
    object.members.push_back(SaveMember{std::string(kind), tree.add(std::move(body))});
    tree.replace(*row.value, std::move(object));
    row.kind = save_value_kind(tree, row.value);
  } else {
    set_save_value(panel, row, kind, std::move(body));
  }
  panel.dirty = true;
}

// The text a counter starts an edit with.
std::string visit_text(const SaveTree& tree, std::optional<std::uint32_t> value) {
  const SaveNode* visit = member_node(tree, value, "visit");
  if (!visit || !visit->is(JsonKind::integer)) return "0";
  return std::to_string(visit->integer);
}

}  // namespace

std::string number_field_text(const SaveTree& tree, std::optional<std::uint32_t> value) {
  const SaveNode* number = member_node(tree, value, "number");
  if (!number) return "0";
  // A whole number in the save may be held as an integer node, which is printed without passing
  // through a double.
  if (number->is(JsonKind::integer)) return std::to_string(number->integer);
  if (!number->is(JsonKind::number) || !std::isfinite(number->number)) return "0";
  char buffer[32];
  // to_chars gives the shortest text that reads back as the same double, at most 24 characters, so
  // the buffer suffices. It writes no terminating NUL, hence the length taken from written.ptr.
  auto written = std::to_chars(buffer, buffer + sizeof buffer, number->number);
  return std::string(buffer, written.ptr);
}

// Updates the row along with the tree, so the row shows the new value without a rebuild of all
// rows. It leaves panel.dirty alone; the callers here set it afterwards.
void set_save_value(StatePanel& panel, StateRow& row, std::string_view kind, SaveNode value) {
  if (!panel.document) return;
  SaveTree& tree = *panel.document;
  const std::uint32_t object = tree.add_value_object(kind, std::move(value));
  // Only an object can take a named member, so with any other root the row stays as it was.
  if (!tree.root().is(JsonKind::object)) return;
  tree.set_root_member(row.key, object);
  row.value = object;
  row.kind = save_value_kind(tree, row.value);
  row.name_dimmed = false;
}

void set_state_bool(StatePanel& panel, StateRow& row, bool value) {
  if (!panel.document) return;
  if (!row.value) {
    set_save_value(panel, row, "bool", boolean_node(value));
  } else if (value_is_object(panel, row)) {
    // Sets just the "bool" member and keeps the others, unlike a committed text edit, which
    // replaces the whole object.
    set_object_member(*panel.document, *row.value, "bool", boolean_node(value));
    row.kind = save_value_kind(*panel.document, row.value);
  }
  panel.dirty = true;
}

void begin_state_edit(StatePanel& panel, std::uint64_t index) {
  if (!panel.document || index >= panel.rows.size()) return;
  const StateRow& row = panel.rows[index];
  if (!row.editable) return;
  const SaveTree& tree = *panel.document;
  std::string text;
  // The edit needs a kind of its own: an unset row declared as a number is edited as a number
  // while row.kind stays none until the commit.
  SaveValueKind kind = row.kind;
  switch (row.kind) {
    case SaveValueKind::number: text = number_field_text(tree, row.value); break;
    case SaveValueKind::string: {
      const SaveNode* string = member_node(tree, row.value, "string");
      if (string && string->is(JsonKind::string)) text = string->text;
      break;
    }
    case SaveValueKind::visit: text = visit_text(tree, row.value); break;
    case SaveValueKind::none:
      if (!typed_when_unset(row)) return;
      kind = declared_as(row, analysis::ValueHint::string) ? SaveValueKind::string : SaveValueKind::number;
      text = kind == SaveValueKind::number ? "0" : "";
      break;
    default: return;
  }
  panel.edit_field.set_text(text);
  // Anchor at the start and caret at the end select the whole old text, so the first typed
  // character replaces it.
  panel.edit_field.anchor = 0;
  panel.edit_field.caret = panel.edit_field.text.size();
  panel.editing_row = index;
  panel.edit_kind = kind;
  // Otherwise the search field would take the keys again as soon as this edit ends.
  panel.search_focused = false;
}

bool commit_state_edit(StatePanel& panel, std::uint32_t scancode, const config::KeyModifiers& modifiers,
                       editor::Clipboard& clipboard) {
  // Escape closes the open save picker first, as a press outside it does.
  if (panel.picker_open && scancode == config::scancode::ESCAPE) {
    panel.picker_open = false;
    panel.picker_hover.reset();
    return true;
  }
  if (panel.editing_row) {
    if (scancode == config::scancode::ESCAPE) {
      panel.editing_row.reset();
      return true;
    }
    if (scancode == config::scancode::RETURN || scancode == config::scancode::KP_ENTER) {
      commit(panel);
      return true;
    }
    // A key the edit field does not handle gives false here and is not offered to the search
    // field.
    return editor::text_field_handle_key(panel.edit_field, scancode, modifiers, clipboard) ==
           editor::KeyHandling::handled;
  }
  if (!panel.search_focused) return false;
  return editor::text_field_handle_key(panel.search_field, scancode, modifiers, clipboard) ==
         editor::KeyHandling::handled;
}

void state_panel_text_input(StatePanel& panel, std::string_view text) {
  if (panel.editing_row) {
    editor::text_field_insert_text(panel.edit_field, text);
  } else if (panel.search_focused) {
    editor::text_field_insert_text(panel.search_field, text);
  }
}

bool shows_switch(const StateRow& row) noexcept {
  return row.kind == SaveValueKind::bool_ ||
         (row.kind == SaveValueKind::none && declared_as(row, analysis::ValueHint::bool_));
}

bool open_counter_definition(StatePanel& panel, std::uint64_t index) {
  if (index >= panel.rows.size()) return false;
  const StateRow& row = panel.rows[index];
  if (!row.is_counter || row.def_file.empty() || !row.def_line) return false;
  // Only records where to go; the row, the document and the dirty mark stay untouched.
  panel.goto_request = GotoRequest{row.def_file, *row.def_line};
  return true;
}

void press_state_row(StatePanel& panel, std::uint64_t index, StateRowPart part) {
  if (index >= panel.rows.size()) return;
  StateRow& row = panel.rows[index];
  switch (row.kind) {
    case SaveValueKind::unknown:
    case SaveValueKind::nil: return;
    case SaveValueKind::none:
      // An unset row has no kind to go by, so its declaration decides: a text or number opens the
      // field, and other rows react only to a press on a switch, which sets them to true.
      if (typed_when_unset(row)) {
        if (part == StateRowPart::value) begin_state_edit(panel, index);
      } else if (part == StateRowPart::toggle) {
        set_state_bool(panel, row, true);
      }
      return;
    case SaveValueKind::number:
    case SaveValueKind::string:
    case SaveValueKind::visit:
      if (part == StateRowPart::value) begin_state_edit(panel, index);
      return;
    case SaveValueKind::bool_:
      if (part == StateRowPart::toggle) toggle_bool(panel, row);
      return;
    case SaveValueKind::enum_value:
      if (part == StateRowPart::previous || part == StateRowPart::next) show_enum_notice(panel);
      return;
    case SaveValueKind::ref:
    case SaveValueKind::list:
    case SaveValueKind::map:
    case SaveValueKind::set:
    case SaveValueKind::instance:
      if (part != StateRowPart::value) return;
      // Expansion is remembered by row name, so it does not depend on the row's place in
      // panel.rows. A second press finds the name and removes it.
      if (auto found = panel.expanded.find(row.name); found != panel.expanded.end()) {
        panel.expanded.erase(found);
      } else {
        panel.expanded.insert(row.name);
      }
      return;
  }
}

void show_enum_notice(StatePanel& panel) {
  set_state_status(panel, "Enum editing lands with ref/instance editing in the next pass.", false);
}

}  // namespace bh::runner
