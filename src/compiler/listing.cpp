/*
 * Writes a compiled program as text in a fixed order: the top-level code, the functions and class
 * methods found by walking the constants, the constants past the builtins, and the globals. Code
 * goes to the disassembler, with one unpacked table of line texts shared by all the chunks, and a
 * constant becomes one line through a describer that calls itself for class defaults. Writing
 * stops at the first write that fails.
 */
#include "compiler/listing.h"

#include <optional>
#include <vector>

#include "fmt/format.h"
#include "vm/disassembler.h"
#include "vm/object.h"
#include "vm/printer.h"

namespace bh::compiler {

namespace {

Status write_text(io::TextWriter& out, std::string_view text) { return out.write(text); }

// What one constant holds, on one line. A line's text viewed in the module reads as the
// string object it stands for.
std::string describe_constant(vm::Value value, const std::optional<vm::ObjectId>& line_id = std::nullopt) {
  // An ID comes only from the constants section, and only for a constant that some line has as its
  // text. Class defaults are described without one, so they pass this branch by. A zero ID still
  // takes the branch but gets no line mark.
  if (line_id && value.is(vm::ValueTag::const_string)) {
    std::string text = "string \"" + std::string(value.as_const_string()) + "\"";
    if (!line_id->is_zero()) text += " (line)";
    return text;
  }
  // The casts below read a heap object, so plain values must leave here.
  if (!value.is_object()) return vm::value_text(value);
  const vm::HeapObject* object = value.as_object();
  if (const auto* anchor = vm::object_cast<vm::AnchorObject>(object)) {
    std::string text = fmt::format("anchor {} entry {} visit global {}", anchor->name(), anchor->entry, anchor->visit_global);
    if (anchor->has_parent()) text += fmt::format(" parent {}", anchor->parent);
    return text;
  }
  if (const auto* string = vm::object_cast<vm::StringObject>(object)) {
    std::string text = "string \"" + std::string(string->text) + "\"";
    if (!string->id.is_zero()) text += " (line)";
    return text;
  }
  if (const auto* function = vm::object_cast<vm::FunctionObject>(object)) {
    return fmt::format("function {} arity {} slots {}", function->name, function->arity, function->slot_count);
  }
  if (const auto* klass = vm::object_cast<vm::ClassObject>(object)) {
    std::string text = "class " + klass->name;
    // The default goes through this same function: a field mood whose default is a string object
    // calm, with a zero ID, reads mood=string "calm".
    for (const vm::ClassField& field : klass->fields) text += " " + field.name + "=" + describe_constant(field.default_value);
    for (const vm::ClassMethod& method : klass->methods) text += " fn " + method.name;
    return text;
  }
  if (const auto* enumeration = vm::object_cast<vm::EnumObject>(object)) {
    std::string text = (enumeration->is_seq ? "enumseq " : "enum ") + enumeration->name;
    for (const std::string& member : enumeration->members) text += " " + member;
    return text;
  }
  if (const auto* external = vm::object_cast<vm::ExternFunctionObject>(object)) {
    return fmt::format("extern {} arity {}", external->name, external->arity);
  }
  if (const auto* builtin = vm::object_cast<vm::BuiltinObject>(object)) return "builtin " + std::string(builtin->row.name);
  // An object of a kind not matched above still gets its line: the kind's name, then the value's
  // text.
  return std::string(vm::value_kind_name(value)) + " " + vm::value_text(value);
}

Status write_function(io::TextWriter& out, std::string_view title, const vm::FunctionObject& function,
                      std::span<const std::uint32_t> line_texts) {
  BH_TRY(write_text(out, fmt::format("== {}{} ==\n", title, function.name)));
  return vm::disassemble_chunk(out, function.code, line_texts);
}

}  // namespace

Status write_program_listing(io::TextWriter& out, const vm::CompiledProgram& program) {
  BH_TRY(write_text(out, fmt::format("== main (slots {}) ==\n", program.main_slot_count)));
  // The program keeps its lines' text constants packed; the listing reads them whole.
  std::vector<std::uint32_t> line_texts(program.line_texts.size());
  for (std::size_t line = 0; line < line_texts.size(); ++line) line_texts[line] = program.line_texts[line];
  BH_TRY(vm::disassemble_chunk(out, program.code, line_texts));
  // A constant that is neither a function nor a class gives null from both casts and is passed
  // over. Methods are reached through their class, and the title joins the two names: method open
  // of class Door is headed "== method Door.open ==".
  for (vm::Value constant : program.constants) {
    if (const auto* function = constant.object_as<vm::FunctionObject>()) BH_TRY(write_function(out, "function ", *function, line_texts));
    if (const auto* klass = constant.object_as<vm::ClassObject>()) {
      for (const vm::ClassMethod& method : klass->methods) {
        if (const auto* function = method.function.object_as<vm::FunctionObject>()) {
          BH_TRY(write_function(out, "method " + klass->name + ".", *function, line_texts));
        }
      }
    }
  }
  // The loop that writes the constants starts at this same count, so a program with nothing past
  // the builtins gets neither heading nor lines.
  if (program.constants.size() > vm::BUILTIN_CONSTANT_COUNT) BH_TRY(write_text(out, "== constants ==\n"));
  // A viewed text is shown as a line's when a line with an ID has it.
  std::vector<std::optional<vm::ObjectId>> line_ids(program.constants.size());
  for (std::uint32_t line = 0; line < program.line_texts.size(); ++line) {
    const std::optional<std::uint32_t> text = vm::line_text_constant(program, line);
    const std::optional<vm::ObjectId> id = vm::line_id_of_line(program, line);
    if (text && id && (!line_ids[*text] || line_ids[*text]->is_zero())) line_ids[*text] = id;
  }
  // The number written is the index in the whole constant table, builtins counted, so the first
  // one shown is not 0.
  for (std::size_t i = vm::BUILTIN_CONSTANT_COUNT; i < program.constants.size(); ++i) {
    BH_TRY(write_text(out, fmt::format("{:4} {}\n", i, describe_constant(program.constants[i], line_ids[i]))));
  }
  if (!program.global_names.empty()) BH_TRY(write_text(out, "== globals ==\n"));
  for (std::size_t slot = 0; slot < program.global_names.size(); ++slot) {
    const vm::GlobalName& global = program.global_names[slot];
    BH_TRY(write_text(out, fmt::format("{:4} {}{}\n", slot, global.name(), global.is_mutable() ? " (var)" : "")));
  }
  return {};
}

std::string program_listing(const vm::CompiledProgram& program) {
  io::StringWriter out;
  (void)write_program_listing(out, program);
  return out.text();
}

}  // namespace bh::compiler
