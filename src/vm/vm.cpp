// The Vm record and its lifecycle: building it for a program, starting at a bough (parents
// first), the two stack operations, the error record with its trace, the host's choice,
// and the small text and number helpers the interpreter's files share.

#include "vm/vm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "io/line_id.h"
#include "io/out_of_memory.h"
#include "vm/line_table.h"
#include "vm/opcodes.h"

namespace bh::vm {

namespace {

// The source line of one code offset. The exact match (start <= offset < end) wins, so
// an instruction that opens a new range reports its own line and not the line of the
// range that ends there; an offset at the very end of the code falls back to the range
// that ends there.
SourcePosition line_at_offset(const FunctionObject& function, std::uint64_t offset) noexcept {
  if (offset > std::numeric_limits<std::uint32_t>::max()) return {};
  for (const LineTable& table : function.line_tables) {
    const auto found = table.ranges.find(static_cast<std::uint32_t>(offset), LineRuns::EndIncluded::no);
    if (found) return {table.file_name, found->range.line};
  }
  return find_source_position(function.line_tables, static_cast<std::uint32_t>(offset));
}

// The loop reads instructions without bounds checks, which the code padding makes safe:
// every body of the program must end with it (the compiler's always do).
Status check_padding(const CompiledProgram& program) {
  if (!is_padded(program.code)) return fail(Error::InvalidArgument);
  for (Value constant : program.constants) {
    if (auto* function = constant.object_as<FunctionObject>(); function && !is_padded(function->code)) {
      return fail(Error::InvalidArgument);
    }
    if (auto* klass = constant.object_as<ClassObject>()) {
      for (const ClassMethod& method : klass->methods) {
        auto* body = method.function.object_as<FunctionObject>();
        if (body != nullptr && !is_padded(body->code)) return fail(Error::InvalidArgument);
      }
    }
  }
  return {};
}

}  // namespace

Vm::Vm(io::Io& io, const CompiledProgram& program, VmListener* listener, const VmLimits& limits)
    : m_io(io), m_program(program), m_listener(listener) {
  set_limits(limits);
}

void Vm::set_limits(const VmLimits& limits) noexcept {
  m_limits = limits;
  m_heap.set_limit(limits.heap_limit);
}

Vm::~Vm() {
  // Collector objects first (they may point at compile-time objects, never the reverse in
  // a way that matters for freeing); the heaps free their own lists.
  snapshots.clear();
}

Result<std::unique_ptr<Vm>> vm_init(io::Io& io, const CompiledProgram& program, VmListener* listener,
                                    const VmLimits& limits) {
  std::unique_ptr<Vm> vm;
  // The start's one boundary.
  const Status made = io::out_of_memory_boundary([&]() -> Status {
    vm = std::make_unique<Vm>(io, program, listener, limits);
    vm->globals.assign(program.global_names.size(), Value{});
    for (Value constant : program.constants) {
      auto* anchor = constant.object_as<AnchorObject>();
      if (anchor == nullptr || anchor->visit_global >= vm->globals.size()) continue;
      vm->globals[anchor->visit_global] = Value::from_visit(0);
    }
    BH_TRY(check_padding(program));
    BH_TRY_ASSIGN(FunctionObject * main, vm->m_own_objects.make<FunctionObject>(vm->fresh_id()));
    // The main function views the program's code and line tables; the program outlives
    // the Vm, so nothing is copied.
    main->code = program.code;
    main->slot_count = program.main_slot_count;
    main->line_tables = program.line_tables;
    vm->m_main = main;
    vm->m_frames = std::make_unique<CallFrame[]>(FRAME_CAPACITY);
    vm->m_stack = std::make_unique<Value[]>(STACK_CAPACITY);
    vm->m_iterators = std::make_unique<IteratorEntry[]>(ITERATOR_CAPACITY);
    return {};
  });
  if (!made) return fail(made.error());
  vm->m_frames[0] = CallFrame{vm->m_main, 0, 0, 0};
  vm->m_frame_count = 1;
  vm->m_stack_count = program.main_slot_count <= STACK_CAPACITY ? program.main_slot_count : 0;
  vm->m_heap.set_collector(vm.get());
  return vm;
}

Status vm_start(Vm& vm, std::string_view path) { return vm.start(path); }

Status Vm::start(std::string_view path) {
  running = true;
  m_step_starts = true;
  m_frame_count = 1;
  m_frames[0].ip = 0;
  m_frames[0].iterator_base = 0;
  // The stack starts afresh, so no loop is open any more.
  while (m_iterator_count > 0) m_iterators[--m_iterator_count].iterable = Value{};
  ip = 0;
  if (m_program.main_slot_count > STACK_CAPACITY) {
    // The main frame's locals would not fit the stack: refuse to run rather than overflow.
    m_stack_count = 0;
    return runtime_error("Stack is full");
  }
  m_stack_count = m_program.main_slot_count;
  for (std::size_t i = 0; i < m_program.constants.size(); ++i) {
    auto* anchor = m_program.constants[i].object_as<AnchorObject>();
    if (anchor == nullptr || anchor->name() != path) continue;
    return divert_to(static_cast<std::uint32_t>(i));
  }
  error_message = "Could not find starting path " + std::string(path);
  return fail(Error::BoughNotFound);
}

Status divert_to(Vm& vm, std::uint32_t anchor_index) { return vm.divert_to(anchor_index); }

Status Vm::divert_to(std::uint32_t anchor_index) {
  auto anchor_at = [this](std::uint32_t index) -> const AnchorObject* {
    if (index >= m_program.constants.size()) return nullptr;
    return m_program.constants[index].object_as<AnchorObject>();
  };
  auto drop_fork_backups_above = [this](std::size_t depth) {
    while (!backup_stack.empty() && backup_stack.back().from_fork && backup_stack.back().depth > depth) {
      backup_stack.pop_back();
    }
  };

  const AnchorObject* anchor = anchor_at(anchor_index);
  if (anchor == nullptr) return runtime_error("Divert target " + std::to_string(anchor_index) + " is not an anchor");
  try {
    bough_entry_stack.push_back(anchor->entry);
    if (auto p = entered_position(anchor_index)) {
      cut_entered(*p);
      drop_fork_backups_above(*p);
    }
    // Walk outward; the parents that are not entered yet run first. The walk is bounded by
    // the number of constants, so a malformed parent chain cannot loop for ever.
    std::size_t steps = 0;
    while (anchor->has_parent() && steps++ < m_program.constants.size()) {
      std::uint32_t parent_index = anchor->parent;
      const AnchorObject* parent = anchor_at(parent_index);
      if (parent == nullptr) return {};
      if (auto p = entered_position(parent_index)) {
        drop_fork_backups_above(*p);
        return {};
      }
      bough_entry_stack.push_back(parent->entry);
      anchor = parent;
    }
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
  return {};
}

Status take_choice(Vm& vm, std::size_t index) {
  if (vm.choice_taken || !vm.running || index >= vm.choice_set.size()) return fail(Error::InvalidChoice);
  std::span<CallFrame> frames = vm.frames();
  frames.back().ip = vm.choice_set[index].target;
  vm.waiting = false;
  vm.choice_set.clear();
  vm.choice_taken = true;
  return {};
}

Status Vm::push(Value value) {
  if (m_stack_count >= STACK_CAPACITY) return runtime_error("Stack is full");
  m_stack[m_stack_count++] = value;
  return {};
}

Result<Value> Vm::pop() {
  if (m_stack_count == 0) return runtime_error("Trying to pop an empty stack");
  return m_stack[--m_stack_count];
}

// An id in line-ID form, each of its sixteen characters from one byte of two draws, as
// a line ID takes each of its characters from one byte.
ObjectId Vm::fresh_id() {
  constexpr std::string_view ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (!m_ids_seeded) {
    m_ids.reseed(io::new_line_id_seed(m_io));
    m_ids_seeded = true;
  }
  ObjectId id;
  std::uint64_t bits[2] = {m_ids.next(), m_ids.next()};
  std::size_t next = 0;
  for (std::size_t i = 0; i < ObjectId::LENGTH; ++i) {
    if (i == 8) continue;  // the hyphen
    const std::uint64_t byte = (bits[next / 8] >> (8 * (next % 8))) & 0xFF;
    id.chars[i] = ALPHABET[(byte * 36) >> 8];
    ++next;
  }
  return id;
}

Result<Value> Vm::make_string(std::string_view text) {
  BH_TRY_ASSIGN(TextBlockObject * block, m_heap.make_text_block(ObjectId::zero(), text.size()));
  if (!text.empty()) std::memcpy(block->characters(), text.data(), text.size());
  block->used = text.size();
  block->text = std::string_view(block->characters(), block->used);
  return Value::from_object(block);
}

Result<Value> Vm::join_texts(Value left, std::string_view right) {
  std::string_view left_text;
  (void)value_text_of(left, left_text);
  // The block `left` is the newest string of: its whole text (value_text_of drops trailing
  // NUL bytes) reaches the block's last written character.
  TextBlockObject* block = nullptr;
  if (auto* string = left.object_as<StringObject>()) {
    const TextBlockObject* viewed = text_block_of(*string);
    if (viewed != nullptr && string->text.size() == left_text.size() && left_text.size() == viewed->used) {
      block = const_cast<TextBlockObject*>(viewed);
    }
  }
  if (block != nullptr && block->capacity - block->used >= right.size()) {
    // The joined string is made first: a collection it starts keeps the block, which
    // `left` reaches, and changes no block.
    BH_TRY_ASSIGN(JoinedStringObject * joined, make<JoinedStringObject>(block));
    if (!right.empty()) std::memcpy(block->characters() + block->used, right.data(), right.size());
    block->used += right.size();
    joined->text = std::string_view(block->characters(), block->used);
    return Value::from_object(joined);
  }
  const std::size_t length = left_text.size() + right.size();
  // A text that keeps growing gets twice its length, so each of its characters is copied
  // about twice however many pieces it takes; a one-off join gets just its length.
  constexpr std::size_t SMALLEST_ROOM = 32;
  const std::size_t room = block == nullptr ? length : std::max(SMALLEST_ROOM, length + length);
  // A doubling string reaches the heap limit here, before the joined text is built.
  BH_TRY(m_heap.check_room(room));
  BH_TRY_ASSIGN(TextBlockObject * made, m_heap.make_text_block(ObjectId::zero(), room));
  char* characters = made->characters();
  if (!left_text.empty()) std::memcpy(characters, left_text.data(), left_text.size());
  if (!right.empty()) std::memcpy(characters + left_text.size(), right.data(), right.size());
  made->used = length;
  made->text = std::string_view(characters, length);
  return Value::from_object(made);
}

Result<Value> Vm::get_builtin_object(const Builtin& row) {
  auto found = m_builtin_cache.find(&row);
  if (found != m_builtin_cache.end()) return found->second;
  // The cache's slot first (it throws std::bad_alloc, under the run's boundary, before
  // anything is made); an object that cannot be made gives the slot back.
  const auto slot = m_builtin_cache.emplace(&row, Value{}).first;
  Result<BuiltinObject*> object = m_own_objects.make<BuiltinObject>(ObjectId::zero(), row);
  if (!object) {
    m_builtin_cache.erase(slot);
    return fail(object.error());
  }
  slot->second = Value::from_object(*object);
  return slot->second;
}

Failure Vm::runtime_error(std::string message) {
  error_message = std::move(message);
  // Each error reports its own hint and trace; those of an earlier error are gone, so a
  // story stopped again after a rewind never shows the old error's did-you-mean.
  error_hint.clear();
  trace.clear();
  try {
    for (std::size_t i = m_frame_count; i-- > 0;) {
      const CallFrame& frame = m_frames[i];
      // The top frame is at its failing instruction; a caller has moved past its call
      // instruction, whose last byte is the one just before its resume offset.
      std::uint64_t offset = i + 1 == m_frame_count ? ip : (frame.ip > 0 ? frame.ip - 1 : 0);
      SourcePosition position = line_at_offset(*frame.function, offset);
      trace.push_back({position.file_name, frame.function->name, position.line});
    }
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
  m_frame_count = 1;
  running = false;
  return fail(Error::RuntimeError);
}

Failure Vm::runtime_error_with_hint(std::string message, std::string hint) {
  Failure failure = runtime_error(std::move(message));
  error_hint = std::move(hint);
  return failure;
}

void Vm::record_object_global(const HeapObject* object, std::uint32_t slot) {
  m_object_globals[std::string(object->id.text())] = slot;
}

void Vm::notify_collection_changed(const HeapObject* collection) {
  if (m_listener == nullptr || watched_globals.empty()) return;
  auto found = m_object_globals.find(std::string(collection->id.text()));
  if (found == m_object_globals.end() || found->second >= m_program.global_names.size()) return;
  const std::string_view name = m_program.global_names[found->second].name();
  if (!watched_globals.contains(name)) return;
  Value value = Value::from_object(const_cast<HeapObject*>(collection));
  m_listener->on_value_changed(*this, name, value);
}

// --- Text and number helpers ---

bool value_text_of(Value value, std::string_view& text) noexcept {
  if (value.is(ValueTag::const_string)) {
    text = value.as_const_string();
  } else if (auto* string = value.object_as<StringObject>()) {
    text = string->text;
  } else {
    return false;
  }
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return true;
}

void append_number_plain(std::string& out, float number) {
  if (std::isnan(number)) {
    out += std::signbit(number) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-inf" : "inf";
    return;
  }
  // Whole numbers of moderate size are the common case (counts, scores).
  if (number == std::trunc(number) && std::fabs(number) < 1e9f) {
    if (number == 0 && std::signbit(number)) {
      out += "-0";
      return;
    }
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
    out.append(buffer, result.ptr);
    return;
  }
  // The shortest round-trip digits in scientific form, laid out positionally.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  if (negative) out.push_back('-');
  int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
}

std::int32_t truncate_i32(float value) noexcept {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int64_t truncate_i64(float value) noexcept {
  if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f)) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(value);
}

std::int32_t saturate_i32(float value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int64_t saturate_i64(float value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::uint64_t saturate_u64(float value) noexcept {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace bh::vm
