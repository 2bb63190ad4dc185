#pragma once
// The source printer: prints a parsed Vesk file back in one canonical layout, from the
// syntax tree alone. Keywords, spacing and indentation are fixed; blank lines appear only
// around boughs, enums, functions and classes at the top level; a single simple
// statement that the source wrote without braces stays on its head's line. What the tree
// does not keep (blank lines, where comments stood inside a statement, grouping
// parentheses) is not reproduced: parentheses are printed wherever the parser would
// otherwise group the printed text differently.
//
// The printed text parses back to the same statements, and printing it again gives the
// same text. Where the plain layout would let one token run into the next (a tag or line
// ID, which ends only at a blank, before a prong's comma; an unbraced body before a
// statement that opens with "(" or "-"), the printer keeps them apart.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "lang/ast.h"
#include "lang/module.h"

namespace bh::localization {

enum class StampIds { off, on };

// The state of one printing run.
struct SourcePrinter {
  std::string output;       // the text printed so far
  std::string_view source;  // the text the tree was parsed from; tokens index it
  std::uint64_t depth = 0;  // indentation level, 0 at the top
  std::uint64_t indent_width = 4;
  // The next statement continues the current line: its indentation is skipped once.
  bool inline_next = false;
  // Boughs, forks, choices and dialogue lines without a real line ID get a new one.
  bool stamp = false;
  io::Io* io = nullptr;  // where new line IDs get their entropy

  // `output`'s size right after a tag or line ID was printed; both run to the next blank,
  // so a comma written there would become part of them.
  std::size_t open_word_end = std::string::npos;
  // The statement being printed is followed, in its list, by one that opens with "(" or
  // "-": an expression at its very end must not stay unbraced on a head's line, where the
  // next statement would continue it.
  bool guard_tail = false;
  // Where a token ends that ran to the end of the file in the source and takes in what
  // is printed after it: a string whose last backslash would escape a closing quote (not
  // even a line feed may follow), or a "#" with nothing after it (blanks may follow).
  std::size_t open_end = std::string::npos;
  bool open_end_takes_blanks = false;
  // The offset of a "{" in the source that a choice took as its text, which the test
  // for a braced body passes over.
  std::size_t head_brace = std::string::npos;
  // Source spans of the file's comments (without the blanks they end with), in order: a
  // comment inside a body is kept among the top-level statements, and the test for a
  // braced body looks past it to the "{".
  std::vector<std::pair<std::size_t, std::size_t>> comment_spans;
  // Set when the tree holds something the canonical layout cannot give back; the run
  // then fails with it.
  std::optional<Error> failure;
  // Source spans of the interpolated strings printed so far. Their text is copied as
  // written, comments inside their interpolations included, so the comment statements
  // the parser made of those comments are not printed again.
  std::vector<std::pair<std::size_t, std::size_t>> verbatim_spans;
  // Scratch stack of the expression printer's walk down left-leaning chains.
  std::vector<lang::Expr> spine;
  // While set, what was printed before `output` is the source's first `matched` bytes:
  // the text printed is compared with the source at the end of each top-level statement
  // and let go when it is the same, so a file already in canonical form is never held
  // twice. The first difference puts those bytes back in front and ends the comparing.
  bool comparing = false;
  std::size_t matched = 0;
};

// Notes that the token just printed ran to the end of the file in the source.
enum class OpenEnd { nothing_after, blanks_after };
void mark_open_end(SourcePrinter& printer, OpenEnd what_may_follow);

// Appends a string's text between quotes, as written. A string left open at the end of
// its line is closed; one whose last backslash would escape the quote ran to the end of
// the file and stays open there.
void print_quoted_text(SourcePrinter& printer, std::string_view text);

// Appends one statement without a trailing line feed.
void print_ast(SourcePrinter& printer, const lang::Stmt& stmt);
// Appends a body after its head. With `allow_inline`, a single simple statement written
// without braces stays on the head's line. True when it did.
bool print_body(SourcePrinter& printer, const lang::StmtList& body, bool allow_inline);
void print_expression(SourcePrinter& printer, const lang::Expr& expr);
// A string literal's text between quotes, as written (print_quoted_text).
void print_string_literal(SourcePrinter& printer, const lang::Expr& literal);
// Appends the ID part of a line: the written ID when it is real, a new one when stamping,
// else nothing.
void print_line_id(SourcePrinter& printer, const lang::LineIdView& line);

// True when the expression's printed text begins with "(" or "-", which would continue
// an expression printed before it.
bool begins_with_operand_continuation(const lang::Expr& expr);

// The canonical text of a whole file: its top-level statements, each followed by a line
// feed, with an empty line between two statements when either is a bough, an enum, a
// function or a class. A leading byte-order mark of the source is kept. A file that ends
// inside a string or tag which the canonical layout would have to continue (a closing
// brace after it) cannot be printed: UnexpectedEndOfInput; nor can one whose comments
// inside an interpolated string would change places with the comments printed after
// their statement, that the parser took a comment among its first tokens into a
// statement, or whose parse stepped over a token it kept nowhere (an "extern" without
// "fn", a stray token before a set's closing brace): UnexpectedToken.
Result<std::string> print_source(io::Io& io, std::string_view source, const lang::StmtList& statements,
                                 int indent_width, StampIds stamp);
// The same text, or nothing when it is the source itself, found while printing: a file in
// canonical form costs no copy of its text. The same errors.
// The canonical text of a file, printed while its parse goes on (a listener of
// `lang::parse_file`), each top-level statement while its records are still in the cache.
// `finish` prints the rest and gives what `print_source_changes` gives; what was printed
// before is thrown away unless the parse succeeded and `finish` is called.
class FilePrint : public lang::StatementListener {
 public:
  FilePrint(io::Io& io, int indent_width, StampIds stamp);
  ~FilePrint() override;
  FilePrint(const FilePrint&) = delete;
  FilePrint& operator=(const FilePrint&) = delete;

  void parsed(const lang::SyntaxTree& tree, const lang::StmtNode* statements, std::size_t count) override;
  Result<std::optional<std::string>> finish(std::string_view source, const lang::StmtList& statements);

 private:
  struct State;
  void start(std::string_view source);

  io::Io& m_io;
  int m_indent_width;
  StampIds m_stamp;
  std::unique_ptr<State> m_state;
};

Result<std::optional<std::string>> print_source_changes(io::Io& io, std::string_view source,
                                                        const lang::StmtList& statements, int indent_width,
                                                        StampIds stamp);

}  // namespace bh::localization
