#pragma once
// Loading a story save into a freshly built machine, between `vm_init` and `vm_start`: the
// saved globals are restored, every heap object they reach is rebuilt with its saved id
// (texts get fresh ids), and the states of cycle, sequence and shuffle come back. The
// story's own declarations leave a global that already holds a value alone, so the
// restored values survive the start.
//
// The loader trusts nothing in the document:
// - every member is type-checked; a value or record of the wrong JSON type reads as void
//   (a visit counter keeps its count unless the save holds a visit count for it), and a
//   number that is not finite as a 32-bit float is refused the same way;
// - a container is registered under its id before it is filled, so a list that holds
//   itself loads as a list that holds itself, and filling runs from a work list instead of
//   recursing, so no shape of document can exhaust the stack; a chain of "ref"s that lead
//   to "ref"s ends after a fixed depth;
// - a "ref" that is not a 17-character line ID reads as void, never as the all-zero id;
// - indices are clamped: an enum member past the end becomes the last member, and a
//   shuffle order that is not an arrangement of its positions is dropped, so the next
//   shuffle draws a new one;
// - everything made during a load is kept alive through the machine's root guard until
//   the load ends, however many objects one container holds.
//
// An enum record whose name, members and kind match an enum of the program loads as the
// program's own enum, so a loaded member still compares equal to the constant it was.

#include <span>
#include <string_view>

#include "io/result.h"
#include "runner/story_view.h"
#include "vm/object.h"
#include "vm/vm.h"

namespace bh::runner {

// Reads the document and changes the machine. Errors: the JSON reader's (SyntaxError,
// UnexpectedEndOfInput, DuplicateField, ValueTooLong), SyntaxError for a document that is
// not an object, UnsupportedStateVersion for a "__version" that is not an integer below 3
// (nothing is changed by these), OutOfMemory (what was restored before stays).
Status load_story_state(vm::Vm& vm, std::string_view document);

// Reads the save file into the story view's machine; a failure becomes the Error line
// "Failed to open save: " or "Failed to load save: " with the error name.
void load_save_file(StoryView& view, std::string_view path);

// The first class among the program's constants with that name, or null.
vm::ClassObject* find_class_constant(std::span<const vm::Value> constants, std::string_view name) noexcept;

}  // namespace bh::runner
