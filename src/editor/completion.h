#pragma once
// Autocomplete: after each typed insertion the editor gathers the candidates that fit the
// caret's context (a speaker line, a member after "name.", a jump target after "->" or
// "=>", or anything else), keeps those that extend the identifier prefix before the caret
// and shows them sorted by rank, then text.
//
// The candidates come from the project's symbol index through `CompletionSource`, a small
// read interface, so the editor does not depend on the analysis library; the workspace
// adapts its live index to it. Line numbers of the index count from 1.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"

namespace bh::editor {

// Candidate kinds: what the text is, for the popup's icon and for accepting it.
namespace completion_kind {
inline constexpr std::uint8_t KEYWORD = 0;
inline constexpr std::uint8_t VARIABLE = 1;  // 1..5: a definition's kind plus one
inline constexpr std::uint8_t FUNCTION = 2;
inline constexpr std::uint8_t CLASS = 3;
inline constexpr std::uint8_t ENUM = 4;
inline constexpr std::uint8_t BOUGH = 5;
inline constexpr std::uint8_t SPEAKER = 6;
inline constexpr std::uint8_t FIELD = 7;
inline constexpr std::uint8_t METHOD = 8;
inline constexpr std::uint8_t ENUM_VALUE = 9;
inline constexpr std::uint8_t FLOW_BOUGH = 10;  // 10 + the outline node's kind (0 bough, 1 fork)
inline constexpr std::uint8_t FLOW_FORK = 11;
inline constexpr std::uint8_t SPELLING = 12;
inline constexpr std::uint8_t SPELLING_IGNORE = 13;
}  // namespace completion_kind

// One row of the popup. The popup owns its texts: the index they came from may be
// replaced by a newer one while the popup is open.
struct CompletionCandidate {
  std::string text;
  std::uint8_t kind = 0;
  std::uint8_t rank = 0;  // the popup is sorted by rank, then text
  friend bool operator==(const CompletionCandidate&, const CompletionCandidate&) = default;
};

enum class CompletionContext : std::uint8_t { general = 0, speaker = 1, jump_target = 2, member = 3, enum_member = 4 };

// The index records completion reads, as plain views into the index's own strings.
struct CompletionDefinition {
  std::string_view name;
  std::uint8_t kind = 0;  // DefinitionKind: 0 variable, 1 function, 2 class, 3 enum, 4 bough, 5 flow path
};
struct CompletionScopedVariable {
  std::string_view name;
  std::uint64_t scope_first_line = 0;  // 1-based, inclusive
  std::uint64_t scope_last_line = 0;
  std::string_view instance_class;  // the class a `new` initializer names; empty otherwise
  std::uint8_t kind = 0;
};
struct CompletionClassMembers {
  std::vector<std::string_view> fields;
  std::vector<std::string_view> methods;
};
struct CompletionOutlineNode {
  std::string_view name;
  std::string_view path;  // dotted path
  std::uint64_t first_line = 0;  // 1-based
  std::uint64_t last_line = 0;
  std::uint8_t kind = 0;  // 0 bough, 1 fork
  std::vector<CompletionOutlineNode> children;
};

class CompletionSource {
 public:
  virtual ~CompletionSource() = default;
  // Every definition of every file whose name starts with `prefix`, in the index's order:
  // a key asks only for the names it can offer, not for a copy of the whole project's.
  // Asked from a line (from 1) of a file, the names known there.
  virtual std::vector<CompletionDefinition> definitions(std::string_view prefix, std::string_view file,
                                                        std::uint64_t line) const = 0;
  // The distinct speaker names of the project.
  virtual std::vector<std::string_view> speaker_names() const = 0;
  // The value names of the first enum with this name, if there is one.
  virtual std::optional<std::vector<std::string_view>> enum_values(std::string_view enum_name) const = 0;
  // The fields and methods of the first class with this name, if there is one.
  virtual std::optional<CompletionClassMembers> class_members(std::string_view class_name) const = 0;
  virtual std::vector<CompletionScopedVariable> scoped_variables(std::string_view file) const = 0;
  // The top-level boughs and named forks of a file, with their children.
  virtual std::vector<CompletionOutlineNode> outline(std::string_view file) const = 0;
};

// A word range a spelling pick replaces.
struct WordRange {
  std::uint64_t line = 0;
  std::uint64_t start_column = 0;
  std::uint64_t end_column = 0;
};

struct CompletionPopup {
  std::vector<CompletionCandidate> shown;
  std::uint64_t selected = 0;
  std::uint64_t first_shown_row = 0;
  WordRange replaced_word;
  bool is_shown = false;  // there are candidates to offer
  // Set by the editor pane's drawing when it puts the popup on screen. Only a popup the
  // user can see takes keys: an unseen list must never turn Enter or Tab into a word the
  // user did not choose.
  bool drawn = false;
  CompletionContext context = CompletionContext::general;

  bool takes_keys() const noexcept { return is_shown && drawn && !shown.empty(); }
  void close() noexcept {
    is_shown = false;
    drawn = false;
    selected = 0;
    first_shown_row = 0;
  }
};

// Rebuilds the popup for the primary caret of the shown file. `source` may be null (no
// index yet): then only keywords are offered.
void autocomplete_trigger(CompletionPopup& popup, const TextBuffer& buffer, const CompletionSource* source,
                          std::string_view file);

// The outline node with the smallest line range containing a (1-based) line, a node inside
// a matching node being preferred; null when none contains it.
const CompletionOutlineNode* innermost_bough_at_line(std::span<const CompletionOutlineNode> nodes,
                                                     std::uint64_t line);

// A jump-target candidate with its rank, as borrowed text (used while gathering).
struct BoughCandidate {
  std::string_view text;
  std::uint8_t kind = 0;
  std::uint8_t rank = 0;
};
// Adds a node's dotted path, and, inside the bough `innermost_path`, its children and
// siblings by their shorter names; then the node's children.
void collect_bough_candidates(const CompletionOutlineNode& node, std::string_view innermost_path,
                              std::vector<BoughCandidate>& out);

}  // namespace bh::editor
