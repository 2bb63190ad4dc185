/*
 * Rebuilds the completion popup from the text around the primary caret. The trigger finds the
 * identifier prefix, picks one context from what stands before it, and gathers that context's
 * index candidates as borrowed views. Keywords and gathered candidates then pass the same prefix
 * filter, are copied into the popup and sorted. The outline helpers serve jump targets: one finds
 * the node around the caret, the other offers paths in full and shortened relative to that node.
 */
#include "editor/completion.h"

#include <algorithm>
#include <array>

#include "editor/text_util.h"

namespace bh::editor {

namespace {

// The language keywords, offered everywhere with kind 0 and rank 5.
constexpr std::array<std::string_view, 29> KEYWORDS = {
    "if",    "fn",    "or",     "Set",    "for",    "fin",     "and",     "var",     "Map",   "new",
    "nil",   "else",  "enum",   "void",   "fork",   "List",    "true",    "bough",   "break", "while",
    "const", "false", "class",  "return", "switch", "extern",  "enumseq", "include", "continue",
};

// A lower rank is listed higher. Sharing 5 with definitions, speakers and full bough paths mixes
// keywords among them by text, ahead of scoped variables (6), members and siblings (7) and a
// child's short name (8).
constexpr std::uint8_t KEYWORD_RANK = 5;

// A definition's candidate kind: kinds 0 to 4 shift by one, the rest are keywords.
std::uint8_t definition_candidate_kind(std::uint8_t kind) { return kind <= 4 ? kind + 1 : completion_kind::KEYWORD; }

// Differs from the definition mapping at 5, which counts as a plain variable here: 2 becomes 3, 5
// becomes 1 and 6 becomes 0.
std::uint8_t scoped_candidate_kind(std::uint8_t kind) {
  if (kind <= 4) return kind + 1;
  if (kind == 5) return completion_kind::VARIABLE;
  return completion_kind::KEYWORD;
}

// Starts with `prefix` (case-sensitive) and is longer than it.
bool extends(std::string_view text, std::string_view prefix) {
  // The strict size test drops a word that is already complete: the prefix "for" offers "fork" but
  // not "for".
  return text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

void add_members(const CompletionClassMembers& members, std::vector<BoughCandidate>& out) {
  for (std::string_view field : members.fields) out.push_back({field, completion_kind::FIELD, 7});
  for (std::string_view method : members.methods) out.push_back({method, completion_kind::METHOD, 7});
}

}  // namespace

const CompletionOutlineNode* innermost_bough_at_line(std::span<const CompletionOutlineNode> nodes,
                                                     std::uint64_t line) {
  const CompletionOutlineNode* best = nullptr;
  for (const CompletionOutlineNode& node : nodes) {
    if (!(node.first_line <= line && line <= node.last_line)) continue;
    if (best && node.last_line - node.first_line >= best->last_line - best->first_line) continue;
    best = &node;
  }
  if (best == nullptr) return nullptr;
  // Only the chosen node's children are searched, so the recursion goes down one branch and ends
  // where no child contains the line.
  const CompletionOutlineNode* inner = innermost_bough_at_line(best->children, line);
  return inner ? inner : best;
}

void collect_bough_candidates(const CompletionOutlineNode& node, std::string_view innermost_path,
                              std::vector<BoughCandidate>& out) {
  const std::uint8_t kind = static_cast<std::uint8_t>(completion_kind::FLOW_BOUGH + (node.kind & 1));
  out.push_back({node.path, kind, 5});
  if (!innermost_path.empty()) {
    const std::string_view path = node.path;
    // A child (or deeper) of the innermost bough, by the rest of its path.
    if (path.size() > innermost_path.size() + 1 && starts_with(path, innermost_path) &&
        path[innermost_path.size()] == '.') {
      // With innermost "a.b", the node "a.b.c" is offered as "c"; the dot test keeps "a.bc" out.
      out.push_back({path.substr(innermost_path.size() + 1), kind, 8});
    }
    // A sibling of the innermost bough, by the rest after their common parent.
    std::size_t last_dot = innermost_path.rfind('.');
    if (last_dot != std::string_view::npos) {
      std::string_view parent = innermost_path.substr(0, last_dot);
      if (path != innermost_path && path.size() > parent.size() + 1 && starts_with(path, parent) &&
          path[parent.size()] == '.') {
        // With innermost "a.b", the node "a.d" gives "d". A node below the innermost bough passes
        // this test as well, so "a.b.c" also gives "b.c" here, besides "c" at rank 8.
        out.push_back({path.substr(parent.size() + 1), kind, 7});
      }
    }
  }
  for (const CompletionOutlineNode& child : node.children) collect_bough_candidates(child, innermost_path, out);
}

void autocomplete_trigger(CompletionPopup& popup, const TextBuffer& buffer, const CompletionSource* source,
                          std::string_view file) {
  const Cursor& caret = buffer.primary();
  popup.shown.clear();
  if (caret.line >= buffer.line_count()) {
    popup.close();
    return;
  }
  const std::string_view line = buffer.line_text(caret.line);
  const std::size_t column = std::min<std::size_t>(caret.column, line.size());
  if (column < line.size() && is_word_byte(line[column])) {
    popup.close();  // no completion in the middle of a word
    return;
  }
  std::size_t prefix_start = column;
  while (prefix_start > 0 && is_word_byte(line[prefix_start - 1])) --prefix_start;
  const std::string_view prefix = line.substr(prefix_start, column - prefix_start);
  const std::uint64_t index_line = caret.line + 1;

  // The index's lists live until the end of this call; candidates borrow from them.
  std::vector<BoughCandidate> gathered;
  std::vector<std::string_view> speakers;
  std::optional<std::vector<std::string_view>> values;
  std::optional<CompletionClassMembers> members;
  std::vector<CompletionScopedVariable> scoped;
  std::vector<CompletionOutlineNode> outline;
  std::vector<CompletionDefinition> definitions;

  std::size_t first_text = line.find_first_not_of(" \t");
  std::string_view member_of;
  // In "door.op" the prefix starts at 5 and `member_of` becomes "door". A dot with no name before
  // it leaves `member_of` empty, and the later branches decide.
  if (prefix_start > 0 && line[prefix_start - 1] == '.') {
    std::size_t name_start = prefix_start - 1;
    while (name_start > 0 && is_word_byte(line[name_start - 1])) --name_start;
    member_of = line.substr(name_start, prefix_start - 1 - name_start);
  }
  // Blanks between the arrow and the prefix are skipped: in "-> in" the prefix starts at 3 and
  // `arrow_end` falls back to 2.
  std::size_t arrow_end = prefix_start;
  while (arrow_end > 0 && is_blank(line[arrow_end - 1])) --arrow_end;
  const bool after_arrow = arrow_end >= 2 && (line.substr(arrow_end - 2, 2) == "->" || line.substr(arrow_end - 2, 2) == "=>");

  // The order of these branches is their priority: a leading colon makes this a speaker line even
  // with a dot or an arrow further on.
  if (first_text != std::string_view::npos && line[first_text] == ':') {
    popup.context = CompletionContext::speaker;
    if (source) {
      speakers = source->speaker_names();
      for (std::string_view name : speakers) gathered.push_back({name, completion_kind::SPEAKER, 5});
    }
  } else if (!member_of.empty()) {
    if (source && (values = source->enum_values(member_of))) {
      popup.context = CompletionContext::enum_member;
      for (std::string_view value : *values) gathered.push_back({value, completion_kind::ENUM_VALUE, 7});
    } else {
      popup.context = CompletionContext::member;
      if (source && (members = source->class_members(member_of))) {
        add_members(*members, gathered);
      } else if (source) {
        scoped = source->scoped_variables(file);
        for (const CompletionScopedVariable& variable : scoped) {
          if (variable.name != member_of) continue;
          if (!(variable.scope_first_line <= index_line && index_line <= variable.scope_last_line)) continue;
          if (!variable.instance_class.empty() && (members = source->class_members(variable.instance_class))) {
            add_members(*members, gathered);
          }
          // The first variable in scope settles the lookup, even when its class is unknown and
          // nothing was added.
          break;
        }
      }
    }
  } else if (after_arrow) {
    popup.context = CompletionContext::jump_target;
    if (source) {
      outline = source->outline(file);
      const CompletionOutlineNode* innermost = innermost_bough_at_line(outline, index_line);
      std::string_view innermost_path = innermost ? innermost->path : std::string_view();
      for (const CompletionOutlineNode& node : outline) collect_bough_candidates(node, innermost_path, gathered);
    }
  } else {
    popup.context = CompletionContext::general;
    if (source && !prefix.empty()) {
      definitions = source->definitions(prefix, file, index_line);
      for (const CompletionDefinition& definition : definitions) {
        if (definition.kind == 5) continue;  // flow paths are offered only as jump targets
        gathered.push_back({definition.name, definition_candidate_kind(definition.kind), 5});
      }
      scoped = source->scoped_variables(file);
      for (const CompletionScopedVariable& variable : scoped) {
        if (!(variable.scope_first_line <= index_line && index_line <= variable.scope_last_line)) continue;
        gathered.push_back({variable.name, scoped_candidate_kind(variable.kind), 6});
      }
    }
  }

  // An empty prefix would let `extends` accept every nonempty text, so the popup closes instead;
  // right after "name." nothing is listed until a word byte follows.
  if (prefix.empty()) {
    popup.close();
    return;
  }
  for (std::string_view keyword : KEYWORDS) {
    if (extends(keyword, prefix)) popup.shown.push_back({std::string(keyword), completion_kind::KEYWORD, KEYWORD_RANK});
  }
  for (const BoughCandidate& candidate : gathered) {
    if (extends(candidate.text, prefix)) popup.shown.push_back({std::string(candidate.text), candidate.kind, candidate.rank});
  }
  std::stable_sort(popup.shown.begin(), popup.shown.end(), [](const CompletionCandidate& a, const CompletionCandidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.text < b.text;
  });
  // The rebuilt list may be shorter or reordered, so an old selection could point at another
  // candidate or past the end.
  popup.selected = 0;
  popup.first_shown_row = 0;
  // A popup on screen stays there while its list changes; an emptied one goes.
  if (popup.shown.empty()) {
    popup.close();
    return;
  }
  // `drawn` is left as it was: a popup already on screen goes on taking keys, while a new one
  // takes none until it has been drawn.
  popup.is_shown = true;
}

}  // namespace bh::editor
