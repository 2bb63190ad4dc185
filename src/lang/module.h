#pragma once
// A module is one story as the front end sees it: the root file, every file it includes,
// the parsed statements of each and one list of diagnostics. Every part of the program
// that needs parsed Vesk code builds a module for it and drops it afterwards.
//
// Usual order: `Module::init` with the root file's path, `loadSource` on `root_file`,
// `load_includes` on it, `parse_file` on every entry of `files` in order, then read
// `statements` and `diagnostics`; destroying the module releases everything at once, so
// no statement, token text or diagnostic path may be kept after it.
//
// A module and its files belong to one thread at a time; modules share no state, so the
// main thread and the index worker build theirs side by side without locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "lang/arena.h"
#include "lang/ast.h"
#include "lang/diagnostic.h"
#include "lang/slice.h"

namespace bh::lang {

class Module;

// One file of a module. The record and its strings live in the module's arena. A file is
// registered (no source), then loaded (source present), then parsed, each at most once.
struct SourceFile {
  std::string_view path;       // key in `files`, relative to the root file's folder
  std::string_view base_name;  // the last component of `path`
  std::string_view folder;     // the folder part of `path`, or "." when it has none
  Module* module = nullptr;
  std::optional<std::string_view> source;  // byte-order mark included; absent until loaded
  // What `loadSource` found in the text while reading it, piece by piece as each was
  // still in the cache: the count `count_line_starts` gives, how many "@" bytes it holds
  // (at most that many line IDs are written in it) and whether the word "include"
  // occurs. It holds for the text at `data` of `size` bytes only; a text set otherwise is
  // scanned when these are needed.
  struct LoadScan {
    const char* data = nullptr;
    std::size_t size = 0;
    std::size_t line_count = 0;
    std::size_t at_count = 0;
    bool has_include_word = false;
    bool holds_for(std::string_view text) const noexcept { return line_count != 0 && data == text.data() && size == text.size(); }
  };
  LoadScan load_scan;
  StmtList statements;  // top-level statements with comment statements in their places
  SyntaxTree* tree = nullptr;  // what the statements are read from; set by the parse
  // The files this file's include directives name, wherever the directives stand (in
  // function bodies too), in source order; set by the include loader.
  Slice<SourceFile*> includes;
  // The files that includes standing inside this file's top-level boughs name; set by the
  // parse. A compilation reads all of such a file's statements when it compiles the bough.
  Slice<SourceFile*> bough_includes;
  bool parsed = false;     // parse_file finished (also after a syntax error)
};

// The module's files in insertion order; a file's position is the `file_index` its tokens
// carry, and entries are never removed, so positions are stable. Keys are compared byte
// for byte ("a.vesk" and "./a.vesk" are two entries).
class FileMap {
 public:
  std::size_t size() const noexcept { return m_files.size(); }
  bool empty() const noexcept { return m_files.empty(); }
  SourceFile* operator[](std::size_t index) const noexcept { return m_files[index]; }
  auto begin() const noexcept { return m_files.begin(); }
  auto end() const noexcept { return m_files.end(); }

  SourceFile* find(std::string_view path) const noexcept;
  std::optional<std::size_t> index_of(std::string_view path) const noexcept;
  // `file->path` must live as long as the map (it is the key).
  void insert(SourceFile* file);

 private:
  std::vector<SourceFile*> m_files;
  std::unordered_map<std::string_view, std::size_t> m_index;
};

class Module {
 public:
  // A module for the story whose root file is `path`. Fails with InvalidArgument when
  // the path has no folder part ("main.vesk"; write "./main.vesk"), or with the error of
  // opening the folder. The root file is registered, not loaded.
  static Result<std::unique_ptr<Module>> init(io::Io& io, std::string_view path);

  // A module without a folder, for text that is not read from disk (the editor's live
  // parse): register one file under the empty path, set its `source`, parse it.
  static std::unique_ptr<Module> without_folder(io::Io& io);

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  Arena arena;  // every file record, path copy and source text, and the trees' records
  TreePageStore tree_pages;  // the pages of the syntax trees' nodes
  std::vector<Diagnostic> diagnostics;  // in the order recorded
  SourceFile* root_file = nullptr;      // the first entry of `files`
  io::Io* io = nullptr;
  std::string root_dir_path;  // the folder part of the path given to init; empty without a folder
  FileMap files;

  // Set by the compiler's module compile; 0 otherwise.
  std::int64_t load_ns = 0;
  std::int64_t parse_ns = 0;
  std::int64_t compile_ns = 0;
  std::int64_t total_ns = 0;
  std::uint64_t file_count = 0;
  std::uint64_t source_bytes = 0;

 private:
  explicit Module(io::Io& io_interface) : io(&io_interface) {}
};

// The file registered under `path`, registering it (path copied) when there is none.
// Overflow when the module already holds MAX_MODULE_FILES files.
Result<SourceFile*> module_add_file(Module& module, std::string_view path);

// Where `file` is opened on disk: its path joined to the module's root folder.
std::string module_file_disk_path(const Module& module, std::string_view path);

// Reads the file's text with one read of its exact size. Leaves a loaded file alone.
// Errors: NotRegularFile for a FIFO, a device or a socket, or a link to one (opened
// without waiting and never read, so a load never waits on one); the I/O interface's (FileNotFound, AccessDenied, IsDir, ...), EndOfStream when
// the file ends early, Overflow for a file of 4 GiB or more, OutOfMemory; `source` then
// stays absent so a later call retries.
Status loadSource(SourceFile& file);

// How much of a file a parse builds. A compilation reads a top-level function's body
// only when it compiles the function, so its parse can step over each braced body and
// keep where it lies (FunctionStmt::deferred_body) instead of holding its tree through
// the declarations; DeferredBodyParser builds it when asked. Every other reader takes
// the whole tree.
enum class ParseMode : std::uint8_t { whole, defer_function_bodies };

// Tokenises and parses the file into `statements` and sets `parsed`. Syntax errors go to
// the module's diagnostics and give ParserError after the whole file was parsed (the
// statements that did parse are kept). A file never loaded parses to no statements. A
// file already parsed is left alone. OutOfMemory ends the parse with `parsed` false.
// With `defer_function_bodies`, syntax errors inside a deferred body are not found.
Status parse_file(SourceFile& file, ParseMode mode = ParseMode::whole);

// Sees a file's top-level statements while its parse goes on, so a reader can take each
// one while its records are still in the cache. Called after every top-level statement
// that parsed (and the comments placed after it) with all the statements so far; `tree`
// reads their records until the call returns, and holds its final state (page table,
// stray token) only once `parse_file` is done. The parse may still fail after a call: a
// reader keeps what it made of the statements apart until then.
class StatementListener {
 public:
  virtual ~StatementListener() = default;
  virtual void parsed(const SyntaxTree& tree, const StmtNode* statements, std::size_t count) = 0;
};
Status parse_file(SourceFile& file, StatementListener& listener);

// Gives back the tree pages of `stream` (see TreeStream) that hold nothing but what the
// file's top-level statements before `statement` hold: of those statements, what goes to
// that stream must not be read again. The statement list itself stays readable.
void release_syntax_tree_before(SourceFile& file, std::size_t statement, TreeStream stream) noexcept;
// Gives back the tree pages of what the file's top-level statements other than boughs and
// includes hold: from then on only the statement list, the boughs and the includes may be
// read.
void release_syntax_tree_early(SourceFile& file) noexcept;
// Gives back the whole tree: the file has no statements any more.
void release_syntax_tree(SourceFile& file) noexcept;

}  // namespace bh::lang
