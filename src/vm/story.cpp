// The story instructions: formatting the text of lines, choices and interpolated strings,
// handing a line to the host, collecting choices and offering them, and moving between
// boughs (diverts, jumps back up, visits, the end of a body).
//
// Skip mode: while the bough-entry stack is not empty the story is on its way to a
// scheduled bough (a start at a nested bough runs its parents' code first, for its effects
// only). Lines are dropped, jump-back points are not recorded, forks before the next entry
// are not offered, and a divert or the end of a body moves on to the next entry.

#include <cstring>

#include "vm/interpreter.h"
#include "vm/opcodes.h"

namespace bh::vm {

namespace {

bool in_skip_mode(const Vm& vm) noexcept { return !vm.bough_entry_stack.empty(); }

// Appends the text of one interpolated value; false for a kind that has no text.
bool append_argument(std::string& out, Value value) {
  std::string_view text;
  switch (value.tag()) {
    case ValueTag::bool_: out += value.as_bool() ? "true" : "false"; return true;
    case ValueTag::number: append_number_plain(out, value.as_number()); return true;
    case ValueTag::visit: out += std::to_string(value.as_visit()); return true;
    case ValueTag::timestamp: out += std::to_string(value.as_timestamp()); return true;
    default: break;
  }
  if (value_text_of(value, text)) {
    out += text;
    return true;
  }
  return false;
}

// The text of a line's speaker, content or tag: a string object or an interned string.
bool story_text(Value value, std::string_view& text) noexcept { return value_text_of(value, text); }

// The text of a format: for OP_STRING (`is_line` false) that of constant `operand`, a
// string object or a viewed text; for OP_LOC that of line `operand`'s text constant, or
// the line's translation when the Vm has one.
Result<std::string_view> format_of(Vm& vm, std::uint32_t operand, bool is_line) {
  std::uint32_t constant = operand;
  if (is_line) {
    // The text's constant is checked as any format constant is, below.
    const NearNumbers& line_texts = vm.program().line_texts;
    if (operand >= line_texts.size()) return vm.runtime_error("Line " + std::to_string(operand) + " is not in the program");
    constant = line_texts[operand];
  }
  const Value* format_value = constant_at(vm, constant);
  const StringObject* format_object = format_value ? format_value->object_as<StringObject>() : nullptr;
  const bool viewed = format_value != nullptr && format_value->is(ValueTag::const_string);
  if (format_object == nullptr && !viewed) {
    return vm.runtime_error("Constant " + std::to_string(constant) + " is not a text");
  }
  std::string_view format = viewed ? format_value->as_const_string() : format_object->text;
  if (is_line && vm.localization) {
    const std::optional<ObjectId> id = line_id_of_line(vm.program(), operand);
    if (id && !id->is_zero()) {
      auto found = vm.localization->texts.find(std::string(id->text()));
      if (found != vm.localization->texts.end()) format = found->second;
    }
  }
  return format;
}

// The format with its placeholders replaced by the `count` values on top of the stack,
// into `out`; the values stay where they are.
Status fill_format(Vm& vm, std::string_view format, std::uint8_t count, std::string& out) {
  const std::size_t sp = Interpreter::stack_count(vm);
  if (sp < count) return vm.runtime_error("Trying to pop an empty stack");
  const Value* arguments = Interpreter::stack(vm) + (sp - count);

  out.clear();
  out.reserve(format.size() + 8u * count);
  std::size_t position = 0;
  while (position < format.size()) {
    std::size_t open = format.find('{', position);
    if (open == std::string_view::npos) break;
    out.append(format, position, open - position);
    std::size_t close = format.find('}', open + 1);
    std::size_t index = 0;
    bool valid = close != std::string_view::npos && close > open + 1 && close - open <= 4;
    for (std::size_t i = open + 1; valid && i < close; ++i) {
      if (format[i] < '0' || format[i] > '9') valid = false;
      index = index * 10 + static_cast<std::size_t>(format[i] - '0');
    }
    if (!valid || index >= count) {
      // Not a placeholder of ours: the brace stays as written.
      out.push_back('{');
      position = open + 1;
      continue;
    }
    Value argument = arguments[index];
    if (argument.is(ValueTag::enum_value)) {
      const EnumObject* enumeration = argument.enum_object();
      if (argument.enum_index() >= enumeration->members.size()) {
        return vm.runtime_error("Enum index " + std::to_string(argument.enum_index()) + " is out of bounds for '" +
                                enumeration->name + "'");
      }
      out += enumeration->members[argument.enum_index()];
    } else if (!append_argument(out, argument)) {
      return vm.runtime_error("Unsupported interpolated type '" + std::string(value_kind_name(argument)) + "' for '" +
                              std::string(format) + "'");
    }
    position = close + 1;
  }
  if (position < format.size()) out.append(format, position, std::string_view::npos);
  return {};
}

}  // namespace

Status Interpreter::format_text(Vm& vm, std::uint32_t operand, std::uint8_t count, bool is_line) {
  BH_TRY_ASSIGN(const std::string_view format, format_of(vm, operand, is_line));
  if (count == 0) return vm.push(Value::from_const_string(format));
  std::string& out = vm.text_scratch();
  BH_TRY(fill_format(vm, format, count, out));
  // The arguments stay on the stack until the new string exists.
  BH_TRY_ASSIGN(Value result, vm.make_string(out));
  std::size_t& sp = stack_count(vm);
  sp -= count;
  stack(vm)[sp++] = result;
  return {};
}

Status Interpreter::add_format_to_text(Vm& vm, std::size_t local, std::uint32_t constant, std::uint8_t count) {
  BH_TRY_ASSIGN(const std::string_view format, format_of(vm, constant, false));
  std::string_view piece = format;
  if (count > 0) {
    std::string& out = vm.text_scratch();
    BH_TRY(fill_format(vm, format, count, out));
    piece = out;
  }
  // Trailing NUL bytes are no part of a text that `+` joins.
  while (!piece.empty() && piece.back() == '\0') piece.remove_suffix(1);
  BH_TRY_ASSIGN(Value joined, vm.join_texts(stack(vm)[local], piece));
  stack(vm)[local] = joined;
  stack_count(vm) -= count;
  return {};
}

// A plain line's instruction says its text as OP_LOC formats a line without values, its
// speaker as OP_CONSTANT pushes it, and hands it over as OP_DIALOGUE without tags does.
// The three share one target of the machine's dispatch: as targets of their own, the two
// fused ones made the compiled dispatch of every other instruction about 5% longer.
Result<Flow> Interpreter::line_instruction(Vm& vm) {
  CallFrame& frame = vm.m_frames[vm.m_frame_count - 1];
  const std::uint8_t* code = frame.function->code.data();
  const std::size_t at = vm.ip;
  const auto op = static_cast<OpCode>(code[at]);
  // A compiled body's padding holds the operands of any instruction that starts in it.
  frame.ip = at + instruction_size(op);
  if (op == OpCode::OP_DIALOGUE) return dialogue(vm, code[at + 1] == 1, code[at + 2]);
  const bool with_speaker = op == OpCode::OP_SAY_LINE_SPEAKER;
  BH_TRY(format_text(vm, read_u32(code + at + 1), 0, true));
  if (with_speaker) {
    const std::uint32_t speaker = read_u32(code + at + 5);
    const std::size_t constant_count = vm.program().constants.size();
    if (speaker >= constant_count) {
      return vm.runtime_error("Constant index " + std::to_string(speaker) + " outside of bounds length " +
                              std::to_string(constant_count));
    }
    std::size_t& sp = stack_count(vm);
    if (sp >= STACK_CAPACITY) return vm.runtime_error("Stack is full");
    stack(vm)[sp++] = vm.program().constants[speaker];
  }
  return dialogue(vm, with_speaker, 0);
}

Result<Flow> Interpreter::dialogue(Vm& vm, bool has_speaker, std::uint8_t tag_count) {
  std::size_t& sp = stack_count(vm);
  std::size_t needed = static_cast<std::size_t>(tag_count) + 1 + (has_speaker ? 1 : 0);
  if (sp < needed) return vm.runtime_error("Trying to pop an empty stack");
  // The values stay on the stack during the callback, so the texts stay alive.
  Value* values = stack(vm) + (sp - needed);
  std::string_view speaker;
  if (has_speaker) {
    Value speaker_value = values[needed - 1];
    if (!story_text(speaker_value, speaker)) {
      return vm.runtime_error("Speaker id must be of type string, but found '" +
                              std::string(value_kind_name(speaker_value)) + "'");
    }
    if (speaker.data() == nullptr) speaker = std::string_view("", 0);
  }
  std::string_view content;
  Value content_value = values[tag_count];
  if (!story_text(content_value, content)) {
    return vm.runtime_error("Dialogue must be of type string, but found '" +
                            std::string(value_kind_name(content_value)) + "'");
  }
  std::string_view tags[255];
  for (std::size_t i = 0; i < tag_count; ++i) {
    if (!story_text(values[i], tags[i])) {
      return vm.runtime_error("Tag must be of type string, but found '" + std::string(value_kind_name(values[i])) +
                              "'");
    }
  }
  if (in_skip_mode(vm)) {
    sp -= needed;
    return Flow::next;
  }
  vm.waiting = true;
  if (vm.listener() != nullptr) {
    Dialogue line{speaker, content, std::span<const std::string_view>(tags, tag_count)};
    vm.listener()->on_dialogue(vm, line);
  }
  sp -= needed;
  return Flow::hand_over;
}

Result<Flow> Interpreter::choice(Vm& vm, std::uint32_t target, bool unique, std::uint32_t anchor_index,
                                 std::uint8_t tag_count) {
  const Value* anchor_value = constant_at(vm, anchor_index);
  const AnchorObject* anchor = anchor_value ? anchor_value->object_as<AnchorObject>() : nullptr;
  if (anchor == nullptr) return vm.runtime_error("Choice anchor " + std::to_string(anchor_index) + " is not an anchor");
  if (anchor->visit_global >= vm.globals.size() || !vm.globals[anchor->visit_global].is(ValueTag::visit)) {
    return vm.runtime_error("The visit counter of '" + std::string(anchor->name()) + "' is not a visit count");
  }
  std::uint32_t visits = vm.globals[anchor->visit_global].as_visit();

  std::size_t& sp = stack_count(vm);
  std::size_t needed = static_cast<std::size_t>(tag_count) + 1;
  if (sp < needed) return vm.runtime_error("Trying to pop an empty stack");
  Value* values = stack(vm) + (sp - needed);
  Choice offered;
  Value content_value = values[tag_count];
  if (!story_text(content_value, offered.content)) {
    return vm.runtime_error("Choice content must be of type string, but found '" +
                            std::string(value_kind_name(content_value)) + "'");
  }
  offered.tags.resize(tag_count);
  for (std::size_t i = 0; i < tag_count; ++i) {
    if (!story_text(values[i], offered.tags[i])) {
      return vm.runtime_error("Tag must be of type string, but found '" + std::string(value_kind_name(values[i])) +
                              "'");
    }
  }
  offered.texts_held.assign(values, values + needed);
  offered.visits = visits;
  offered.target = target;
  sp -= needed;
  // A unique choice (`~*`) is offered until it has been taken once.
  if (unique && visits != 0) return Flow::next;
  vm.pending_choices.push_back(std::move(offered));
  return Flow::next;
}

Result<Flow> Interpreter::fork(Vm& vm) {
  vm.choice_set = std::move(vm.pending_choices);
  vm.pending_choices.clear();
  vm.choice_taken = false;
  if (in_skip_mode(vm)) {
    // A fork before the next scheduled entry is passed over without waiting.
    if (top_frame(vm).ip < vm.bough_entry_stack.back()) return Flow::next;
    vm.bough_entry_stack.pop_back();
  }
  vm.waiting = true;
  vm.m_step_starts = true;  // the host's choice begins the next step
  BH_TRY(take_snapshot(vm));
  if (vm.listener() != nullptr) vm.listener()->on_choices(vm, vm.choice_set);
  return Flow::hand_over;
}

Result<Flow> Interpreter::divert(Vm& vm, std::uint32_t anchor) {
  if (!in_skip_mode(vm)) BH_TRY(vm.divert_to(anchor));
  if (vm.bough_entry_stack.empty()) return Flow::next;
  std::uint32_t entry = vm.bough_entry_stack.back();
  vm.bough_entry_stack.pop_back();
  CallFrame& frame = top_frame(vm);
  // An entry at the end of the code ends the story (the loop stops at the end).
  if (entry > frame.function->code.size()) {
    return vm.runtime_error("Divert " + std::to_string(entry) + " is out of range " +
                            std::to_string(frame.function->code.size()));
  }
  frame.ip = entry;
  return Flow::next;
}

void Interpreter::backup(Vm& vm, std::uint32_t return_ip, bool from_fork) {
  if (in_skip_mode(vm)) return;
  vm.backup_stack.push_back(BackupEntry{vm.entered_boughs.size(), return_ip, from_fork});
}

Status Interpreter::visit(Vm& vm, std::uint32_t anchor_index) {
  const Value* anchor_value = constant_at(vm, anchor_index);
  const AnchorObject* anchor = anchor_value ? anchor_value->object_as<AnchorObject>() : nullptr;
  if (anchor == nullptr) return vm.runtime_error("Visited constant " + std::to_string(anchor_index) + " is not an anchor");
  if (anchor->visit_global >= vm.globals.size() || !vm.globals[anchor->visit_global].is(ValueTag::visit)) {
    return vm.runtime_error("The visit counter of '" + std::string(anchor->name()) + "' is not a visit count");
  }
  Value& counter = vm.globals[anchor->visit_global];
  std::uint32_t count = counter.as_visit();
  if (count != UINT32_MAX) ++count;
  counter = Value::from_visit(count);
  vm.global_changed(anchor->visit_global);
  vm.enter_anchor(anchor_index);
  return {};
}

Result<Flow> Interpreter::end(Vm& vm) {
  vm.leave_anchor();
  CallFrame& frame = top_frame(vm);
  if (in_skip_mode(vm)) {
    frame.ip = vm.bough_entry_stack.back();
    vm.bough_entry_stack.pop_back();
    return Flow::next;
  }
  if (!vm.backup_stack.empty()) {
    frame.ip = vm.backup_stack.back().return_ip;
    vm.backup_stack.pop_back();
    return Flow::next;
  }
  vm.running = false;
  return Flow::hand_over;
}

}  // namespace bh::vm
