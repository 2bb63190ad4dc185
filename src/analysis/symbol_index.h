#pragma once
// The symbol index: per `.vesk` file of the project, what the file declares and where
// names are used. It answers go to definition, find references, rename, autocomplete, the
// hover popup, the flow graph and the State panel's globals, and tells which words are
// speaker names.
//
// It is built per file: `index_file` parses one file (its own statements only, never its
// includes) and stores the six lists the walkers (symbol_walkers.h) collect from the tree;
// `unindex_file` drops them. A file's records hold no string of their own: their texts
// are views into the file's FileTexts, which keeps each distinct text once, and its
// identifier uses are encoded by name (identifier_uses.h); positions take 32 bits, as the
// tokens carry them. The first full build runs on the analysis worker into a
// private index that is then handed to the main thread; afterwards the live index changes
// on the main thread only, one file at a time. An index belongs to one thread at a time.
//
// Positions: every record counts lines and columns from 1, except `SymbolSpan`, which
// counts both from 0. Columns are byte offsets.
//
// The distinct speaker names of the project are kept with a count of the files naming
// each, and the declared names in a table by name (name_table.h), so that indexing one
// file never walks the others and a lookup by name never walks the project.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/identifier_uses.h"
#include "analysis/name_table.h"
#include "io/io.h"
#include "io/line_id.h"

namespace bh::analysis {

enum class DefinitionKind : std::uint8_t {
  variable = 0,   // var and const; parameters and loop captures (scoped only)
  function = 1,   // fn
  class_ = 2,     // class
  enum_ = 3,      // enum and enumseq
  bough = 4,      // top-level boughs, under their plain name
  flow_path = 5,  // every bough, fork and choice under its dotted path
};

// What a declaration's initializer is.
enum class ValueHint : std::uint8_t {
  instance = 0,  // a `new` expression; the value text holds the class name
  list = 1,
  set = 2,
  map = 3,
  string = 4,
  number = 5,
  bool_ = 6,
  unknown = 7,  // anything else or nothing (also parameters, captures, functions, classes, enums)
};

enum class SpanKind : std::uint8_t {
  variable = 0,       // a declared variable, or a use of a name that is not a parameter
  function = 1,       // a function's declared name, or the callee of a call
  parameter = 2,      // a use of a parameter inside its function
  class_ = 3,         // a class's declared name, or the class of a `new`
  enum_ = 4,          // an enum's declared name
  bough = 5,          // a bough's name in its head
  speaker = 6,        // the speaker of a dialogue line
  divert_target = 7,  // one segment of a divert's dotted path
};

struct ClassMembers {
  std::vector<std::string> fields;   // in declaration order
  std::vector<std::string> methods;  // in order
};

struct EnumValues {
  std::vector<std::string> values;  // in order
};

// A text a file's records hold, viewed in the file's own store of texts (FileTexts). It
// reads as a std::string_view; copying it into a std::string, or appending it to a text,
// makes a new string, as with a std::string.
struct IndexText : std::string_view {
  constexpr IndexText() noexcept = default;
  constexpr IndexText(std::string_view text) noexcept : std::string_view(text) {}

  operator std::string() const { return std::string(data(), size()); }

  friend std::string operator+(std::string_view left, IndexText right) {
    std::string joined;
    joined.reserve(left.size() + right.size());
    joined.append(left).append(right);
    return joined;
  }
};

// One name a file declares at its top level, or one place a divert can reach. Its texts
// are views into the file's FileTexts.
struct Definition {
  IndexText name;  // for `flow_path`, the dotted path
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::unique_ptr<ClassMembers> class_members;  // `class_` only
  std::unique_ptr<EnumValues> enum_values;      // `enum_` only
  std::span<const std::string_view> parameters;  // `function` only
  IndexText value_text;  // for a variable made by `new`, the class name
  std::optional<io::LineId> line_id;  // of a bough, fork or choice, as its statement holds it
  ValueHint value_hint = ValueHint::unknown;
  bool has_value = false;  // set for variables
  DefinitionKind kind = DefinitionKind::variable;
  // Set when that ID is written in the source; otherwise the parser made it up and the
  // next parse gives another (stamping writes the one the file then holds).
  bool line_id_written = false;
  bool flow_target = false;  // set for `flow_path`
  // Set for a choice or fork without a name whose ID the parser made up: its path ends in
  // that ID, which no source can write, so nothing names it (completion and a lookup by
  // name leave it out; references, rename and the outline keep it).
  bool made_up_name = false;
  bool is_mutable = true;    // false only for a top-level `const`
};

// One outline node: a bough or a named fork. Children are owned; `parent` is not. A node
// owns its texts, so an outline outlives the lists it was collected with.
struct SymbolNode {
  enum class Kind : std::uint8_t { bough = 0, fork = 1 };

  std::string name;
  std::string path;  // dotted: the parent's path, ".", the name; the name alone at top level
  std::uint64_t first_line = 0;
  std::uint64_t last_line = 0;  // first line of the body's last statement; `first_line` when empty
  std::vector<std::unique_ptr<SymbolNode>> children;  // in source order
  const SymbolNode* parent = nullptr;
  Kind kind = Kind::bough;
};

// A name visible only inside a range of lines (inclusive). Its texts are views into the
// file's FileTexts.
struct ScopedVariable {
  IndexText name;
  IndexText value_text;  // held only when the hint is `instance`
  std::uint32_t declaration_line = 0;
  std::uint32_t scope_first_line = 0;
  std::uint32_t scope_last_line = 0;
  ValueHint value_hint = ValueHint::unknown;
  DefinitionKind kind = DefinitionKind::variable;  // variable, function, class or enum
};

// Where an identifier stands in the text, from 0.
struct SymbolSpan {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t length = 0;
  SpanKind kind = SpanKind::variable;
  friend bool operator==(const SymbolSpan&, const SymbolSpan&) = default;
};

// The distinct texts of one file's records, each stored once in one block, and the
// parameter lists of its functions. Views into them stay valid while the store lives,
// also when the lists holding both are moved.
class FileTexts {
 public:
  FileTexts() = default;
  FileTexts(std::unique_ptr<char[]> bytes, std::size_t size, std::vector<std::string_view> lists) noexcept
      : m_bytes(std::move(bytes)), m_size(size), m_lists(std::move(lists)) {}

  std::size_t memory_bytes() const noexcept { return m_size + m_lists.capacity() * sizeof(std::string_view); }

 private:
  std::unique_ptr<char[]> m_bytes;
  std::size_t m_size = 0;
  std::vector<std::string_view> m_lists;
};

// One include directive of a file, in reading order: the path as written, and whether the
// file it names is read there as top-level statements (at the file's top level, or in the
// blocks, branches and loops there), so that its top-level names are the story's, rather
// than in a bough, fork or choice (its names are then that element's) or in a switch's
// prong or a function (where they are its own).
struct IncludeSite {
  std::string path;
  bool top_level = true;
  // The lines (from 1, inclusive) of the body that holds the directive: where the file's
  // names are known when it is read there and not at the top level.
  std::uint32_t scope_first_line = 0;
  std::uint32_t scope_last_line = 0;
  friend bool operator==(const IncludeSite&, const IncludeSite&) = default;
};

// The six lists of one file, its includes, and the store of the texts their records view.
struct FileSymbols {
  std::vector<Definition> definitions;
  std::vector<std::string> speaker_names;  // one per dialogue line naming a speaker, in order
  std::vector<std::unique_ptr<SymbolNode>> outline;  // top-level boughs and named forks
  std::vector<ScopedVariable> scoped_variables;
  IdentifierUses identifier_uses;
  std::vector<SymbolSpan> spans;  // sorted by line, then column
  std::vector<IncludeSite> includes;
  FileTexts texts;

  bool empty() const noexcept {
    return definitions.empty() && speaker_names.empty() && outline.empty() && scoped_variables.empty() &&
           identifier_uses.empty() && spans.empty() && includes.empty();
  }
};

// The index's memory by structure: each part counts its records (vector capacities), the
// heap blocks they own and, for the maps, a node's links, key and value. The source text,
// the syntax tree and what a parse uses on the way are not counted: the index keeps none
// of them.
struct IndexMemory {
  std::size_t definitions = 0;  // records, parameter lists, class members and enum values
  std::size_t outline = 0;      // nodes with their names, paths and child lists
  std::size_t scoped_variables = 0;
  std::size_t identifier_uses = 0;  // the name table and the encoded uses
  std::size_t spans = 0;
  std::size_t speakers = 0;  // each file's per-line names and the index's distinct names
  std::size_t texts = 0;     // the files' stores of texts
  std::size_t files = 0;     // the map of files: nodes, paths and the lists' headers
  std::size_t names = 0;     // the table of declared names

  std::size_t total() const noexcept {
    return definitions + outline + scoped_variables + identifier_uses + spans + speakers + texts + files + names;
  }
};

// The first node in depth-first order (the node, then its children in order) named `name`.
const SymbolNode* find_entry(const SymbolNode& node, std::string_view name) noexcept;

// Sorts spans by line, then column, keeping the order of equal positions.
void sort_spans(std::vector<SymbolSpan>& spans);

// The symbols of one file's text, parsed on its own (the live spans of the shown document
// come from here). Syntax errors do not stop it: what parsed is walked.
FileSymbols collect_file_symbols(io::Io& io, std::string_view text);

// Whether an index keeps its table of names. One that only carries files from one thread
// to another (a rescan's, whose lists the live index takes over) has none: it finds no
// definition by name.
enum class IndexNames : std::uint8_t { kept, none };

class SymbolIndex {
 public:
  using FileMap = std::map<std::string, FileSymbols, std::less<>>;

  explicit SymbolIndex(io::Io& io, IndexNames names = IndexNames::kept) noexcept
      : m_io(&io), m_keeps_names(names == IndexNames::kept) {}
  SymbolIndex(SymbolIndex&&) noexcept = default;
  SymbolIndex& operator=(SymbolIndex&&) noexcept = default;
  SymbolIndex(const SymbolIndex&) = delete;
  SymbolIndex& operator=(const SymbolIndex&) = delete;

  // (Re)indexes one file from disk. A file that cannot be read is logged and left out; one
  // that parses to nothing is left out.
  void index_file(std::string_view path);
  // Drops everything stored for the file.
  void unindex_file(std::string_view path);
  // Stores a file's lists as they are (replacing what the file had); an empty set of lists
  // only removes the file.
  void store_file(std::string_view path, FileSymbols symbols);
  // Takes a file's lists out of the index.
  std::optional<FileSymbols> take_file(std::string_view path);
  // Replaces the file's spans (the frame's live spans of an edited document), sorting them.
  void replace_spans(std::string_view path, std::vector<SymbolSpan> spans);

  const FileMap& files() const noexcept { return m_files; }
  const FileSymbols* file(std::string_view path) const noexcept;
  // The paths of the files with an outline (the flow graph's files) in path order, shared
  // with whoever reads them (the graph's build), and made again only once a file has
  // joined or left them (edits that keep a file's outline keep the list): the graph is asked for
  // at every change of the index, and walking and copying every path of a large project
  // each time would cost the main thread a frame. The worker that builds an index makes
  // the list before handing the index over. Not for two threads at once.
  std::shared_ptr<const std::vector<std::string>> outline_paths() const;

  // The first definition of any kind with this name that the story sees at its top level;
  // files in path order, each file's definitions in list order.
  const Definition* find_definition(std::string_view name) const;
  // The same, with the path of its file. Asked from a line (from 1) of a file (`from`),
  // the names known there are found too: the file's own, and those of a hidden file whose
  // first include stands in a body of `from` that holds the line, as if its text stood
  // there.
  NameSite find_definition_site(std::string_view name, std::string_view from = {}, std::uint32_t line = 0) const;
  // Whether the names of the file at `path` are known on that line (from 1) of `from`.
  bool knows_names(std::string_view path, std::string_view from, std::uint32_t line) const;
  // Whether the file's top-level names are not the story's: each story that reads the
  // file takes it first (in reading order, depth first from its root, as the compiler
  // does) at an include inside a bough, fork, choice, switch or function, so a name it
  // declares is not known at the story's top level. A file no other file includes is a
  // root and never hidden. Worked out again only after a change of some file's includes.
  bool hides_names(std::string_view path) const;
  // Every declared name by file and by name, as the files stand now.
  const NameTable& names() const noexcept { return m_names; }
  const EnumValues* find_enum_values(std::string_view name) const;
  const ClassMembers* find_class_members(std::string_view name) const;

  // The distinct speaker names of the project, sorted.
  bool is_speaker(std::string_view name) const noexcept { return m_speakers.contains(name); }
  std::vector<std::string_view> speaker_names() const;

  // The bytes the index holds (texts, lists and nodes), for the memory figures.
  std::size_t memory_bytes() const noexcept { return memory().total(); }
  IndexMemory memory() const noexcept;

 private:
  void count_speakers(const FileSymbols& symbols, int delta);
  void outline_files_changed() noexcept { ++m_outline_revision; }
  void place_files() const;
  const Definition* first_known(std::string_view name, DefinitionKind kind) const;

  io::Io* m_io;
  FileMap m_files;
  bool m_keeps_names = true;
  // Grows when a file joins or leaves the files with an outline; the list was made at
  // `m_outline_paths_revision`. A moved index takes its list along.
  std::uint64_t m_outline_revision = 0;
  mutable std::shared_ptr<const std::vector<std::string>> m_outline_paths;
  mutable std::uint64_t m_outline_paths_revision = 0;
  NameTable m_names;
  // Grows when a file's includes change; the hidden files were worked out at
  // `m_placed_revision` (none before the first time).
  std::uint64_t m_include_revision = 0;
  mutable std::optional<std::uint64_t> m_placed_revision;
  // Each hidden file, with the file and the lines of the body where the story first reads it.
  struct HiddenScope {
    std::string file;
    std::uint32_t first_line = 0;
    std::uint32_t last_line = 0;
    friend bool operator==(const HiddenScope&, const HiddenScope&) = default;
  };
  mutable std::map<std::string, HiddenScope, std::less<>> m_hidden;
  // Distinct speaker name -> how many indexed files name it.
  std::map<std::string, std::uint32_t, std::less<>> m_speakers;
};

}  // namespace bh::analysis
