// Printing statements: one canonical form per statement kind, bodies braced or kept on
// their head's line, and the file as a whole.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "io/line_id.h"
#include "io/out_of_memory.h"
#include "localization/line_walks.h"
#include "localization/source_printer.h"

namespace bh::localization {

namespace {

using lang::Stmt;
using lang::StmtKind;
using lang::StmtList;

void indent(SourcePrinter& printer) {
  if (printer.inline_next) {
    printer.inline_next = false;
    return;
  }
  printer.output.append(printer.depth * printer.indent_width, ' ');
}

bool is_simple(const Stmt& stmt) noexcept {
  switch (stmt.kind()) {
    case StmtKind::dialogue:
    case StmtKind::expression:
    case StmtKind::divert:
    case StmtKind::return_:
    case StmtKind::return_void:
    case StmtKind::fin:
    case StmtKind::break_:
    case StmtKind::continue_:
      return true;
    default:
      return false;
  }
}

bool ends_with_expression(const Stmt& stmt) noexcept {
  return stmt.kind() == StmtKind::expression || stmt.kind() == StmtKind::return_;
}

// The comment that ends at `end` in the source, if one does.
const std::pair<std::size_t, std::size_t>* comment_ending_at(const SourcePrinter& printer, std::size_t end) noexcept {
  const auto& spans = printer.comment_spans;
  const auto found = std::lower_bound(spans.begin(), spans.end(), end,
                                      [](const auto& span, std::size_t at) { return span.second < at; });
  return found != spans.end() && found->second == end ? &*found : nullptr;
}

// Where the statement's first token begins in the source: a string's token starts after
// its opening quote.
std::size_t written_start(const SourcePrinter& printer, const Stmt& stmt) noexcept {
  std::size_t at = stmt.start() < printer.source.size() ? stmt.start() : printer.source.size();
  const lang::TokenTag tag = stmt.token_tag();
  const bool string = tag == lang::TokenTag::string || tag == lang::TokenTag::string_start;
  if (string && at > 0 && printer.source[at - 1] == '"') --at;
  return at;
}

// The source had no "{" right before the statement: blanks (";" is one to the tokenizer)
// and comments between them skipped. Every body that keeps its written braces asks this.
bool written_unbraced(const SourcePrinter& printer, const Stmt& stmt) noexcept {
  std::size_t at = written_start(printer, stmt);
  while (at > 0) {
    const char c = printer.source[at - 1];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
      --at;
      continue;
    }
    if (const auto* comment = comment_ending_at(printer, at)) {
      at = comment->first;
      continue;
    }
    return c != '{' || at - 1 == printer.head_brace;
  }
  return true;
}

// The next statement of the list after `index` that the parser would read right after
// it (comments are skipped by the parser) opens with "(" or "-".
bool next_continues(const StmtList& list, std::size_t index) {
  for (std::size_t next = index + 1; next < list.size(); ++next) {
    if (list[next].kind() == StmtKind::comment) continue;
    return list[next].kind() == StmtKind::expression && begins_with_operand_continuation(list[next].expression().expr());
  }
  return false;
}

// Each statement one level deeper on its own line.
void print_lines(SourcePrinter& printer, const StmtList& list) {
  const bool saved_guard = printer.guard_tail;
  ++printer.depth;
  for (std::size_t i = 0; i < list.size(); ++i) {
    printer.guard_tail = next_continues(list, i);
    print_ast(printer, list[i]);
    printer.output += '\n';
  }
  --printer.depth;
  printer.guard_tail = saved_guard;
}

void print_closing_brace(SourcePrinter& printer) {
  indent(printer);
  printer.output += '}';
}

// " {", the statements one level deeper, "}".
void print_braced(SourcePrinter& printer, const StmtList& list) {
  printer.output += " {\n";
  print_lines(printer, list);
  print_closing_brace(printer);
}

// Content that the parser took from a bare token (":Bob: hello") is quoted, unless
// quoting would change what it says: a "{" would open an interpolation, a "\" escape the
// closing quote. Then the token is written as it was, a tag word with its "#".
void print_content(SourcePrinter& printer, const lang::Expr& content) {
  if (is_quoted_content(content)) {
    print_string_literal(printer, content);
    return;
  }
  const lang::TokenTag tag = content.token_tag();
  const std::string_view raw = content.string_literal().raw();
  if (raw.find_first_of("{\\\"") == std::string_view::npos) {
    print_expression(printer, content);
    return;
  }
  // A comment met among the file's first tokens was taken as the text; it runs to the
  // end of its line, where the layout goes on.
  if (tag == lang::TokenTag::comment) printer.failure = Error::UnexpectedToken;
  if (tag == lang::TokenTag::hash) printer.output += '#';
  printer.output += raw;
  // A bare word runs to the next blank like a tag: a prong's comma keeps its distance.
  printer.open_word_end = printer.output.size();
}

// A divert's path takes whatever token follows a dot as a part; its text is written so
// that it scans as the same token again.
void print_path_part(SourcePrinter& printer, lang::TokenTag tag, std::string_view text) {
  switch (tag) {
    case lang::TokenTag::string: print_quoted_text(printer, text); return;
    case lang::TokenTag::hash:
      printer.output += '#';
      printer.output += text;
      printer.open_word_end = printer.output.size();
      // An empty tag word stands at the end of the file, like an empty last tag.
      if (text.empty()) mark_open_end(printer, OpenEnd::blanks_after);
      return;
    case lang::TokenTag::at:
      printer.output += text;
      printer.open_word_end = printer.output.size();
      return;
    case lang::TokenTag::string_start:
    case lang::TokenTag::string_fragment:
    case lang::TokenTag::string_end:
      // The tokens after it were scanned inside the string's interpolation.
      printer.failure = Error::UnexpectedToken;
      printer.output += text;
      return;
    case lang::TokenTag::eof:
      // "=> a." at the very end of the file: whatever follows the dot becomes the part.
      mark_open_end(printer, OpenEnd::blanks_after);
      return;
    default: printer.output += text; return;
  }
}

void print_tags(SourcePrinter& printer, const lang::TokenList& tags) {
  for (const lang::Tag& tag : tags) {
    printer.output += " #";
    printer.output += tag.text();
    printer.open_word_end = printer.output.size();
  }
  // An empty last tag is a "#" at the very end of the file: whatever follows it but
  // blanks becomes its word.
  if (!tags.empty() && tags.back().text().empty()) mark_open_end(printer, OpenEnd::blanks_after);
}

template <typename Line>
void print_line_tail(SourcePrinter& printer, const Line& line) {
  print_tags(printer, line.tags());
  // After a string or tag that runs to the end of the file an ID would become its text.
  if (printer.open_end != std::string::npos) return;
  print_line_id(printer, line);
}

void print_function(SourcePrinter& printer, const lang::FunctionStmt& function) {
  if (function.is_extern()) printer.output += "extern ";
  printer.output += "fn ";
  printer.output += function.name();
  printer.output += " |";
  for (std::size_t i = 0; i < function.parameters().size(); ++i) {
    if (i > 0) printer.output += ", ";
    printer.output += function.parameters()[i].text();
  }
  printer.output += '|';
  print_body(printer, function.body(), true);
}

void print_if_chain(SourcePrinter& printer, const lang::IfStmt& statement) {
  printer.output += "if ";
  print_expression(printer, statement.condition());
  const bool has_else = statement.else_body().has_value();
  const bool saved_guard = printer.guard_tail;
  // With an else branch the then-branch is not what ends the statement.
  if (has_else) printer.guard_tail = false;
  // An unbraced body right after the condition must not continue it ("if x -y").
  const bool continues_condition = statement.then_body().size() == 1 &&
                                   statement.then_body()[0].kind() == StmtKind::expression &&
                                   begins_with_operand_continuation(statement.then_body()[0].expression().expr());
  const bool then_inline = print_body(printer, statement.then_body(), !continues_condition);
  printer.guard_tail = saved_guard;
  if (!has_else) return;
  if (then_inline) {
    printer.output += '\n';
    indent(printer);
  } else {
    printer.output += ' ';
  }
  const StmtList else_body = *statement.else_body();
  // "else if" only where it was written so: the braces of "else { if ... }" stay.
  if (else_body.size() == 1 && else_body[0].kind() == StmtKind::if_ && written_unbraced(printer, else_body[0])) {
    printer.output += "else ";
    print_if_chain(printer, else_body[0].if_());
    return;
  }
  printer.output += "else";
  print_body(printer, else_body, true);
}

void print_class(SourcePrinter& printer, const lang::ClassStmt& class_) {
  printer.output += "class ";
  printer.output += class_.name();
  printer.output += " {\n";
  const bool saved_guard = printer.guard_tail;
  printer.guard_tail = false;
  ++printer.depth;
  const std::size_t fields = class_.field_values().size();
  const bool has_methods = !class_.methods().empty();
  for (std::size_t i = 0; i < fields; ++i) {
    indent(printer);
    printer.output += class_.field_names()[i].text();
    printer.output += " = ";
    print_expression(printer, class_.field_values()[i]);
    printer.output += ',';
    if (i + 1 < fields || has_methods) printer.output += '\n';
    if (i + 1 == fields && has_methods) printer.output += '\n';
  }
  for (std::size_t i = 0; i < class_.methods().size(); ++i) {
    printer.output += '\n';
    print_ast(printer, class_.methods()[i]);
    if (i + 1 < class_.methods().size()) printer.output += '\n';
  }
  printer.output += '\n';
  --printer.depth;
  printer.guard_tail = saved_guard;
  print_closing_brace(printer);
}

void print_switch(SourcePrinter& printer, const lang::SwitchStmt& statement) {
  printer.output += "switch ";
  print_expression(printer, statement.subject());
  printer.output += " {\n";
  const bool saved_guard = printer.guard_tail;
  printer.guard_tail = false;
  ++printer.depth;
  for (std::size_t i = 0; i < statement.prongs().size(); ++i) {
    print_ast(printer, statement.prongs()[i]);
    if (i + 1 < statement.prongs().size()) {
      // A tag or line ID runs to the next blank and would take the comma in.
      if (printer.open_word_end == printer.output.size()) printer.output += ' ';
      printer.output += ',';
    }
    printer.output += '\n';
  }
  --printer.depth;
  printer.guard_tail = saved_guard;
  print_closing_brace(printer);
}

void print_prong(SourcePrinter& printer, const lang::ProngStmt& prong) {
  if (prong.values().empty()) {
    printer.output += "else";
  } else {
    for (std::size_t i = 0; i < prong.values().size(); ++i) {
      if (i > 0) printer.output += ", ";
      print_expression(printer, prong.values()[i]);
    }
  }
  printer.output += ": ";
  // A body written braced keeps its braces, as every other body does.
  if (prong.body().size() == 1 && written_unbraced(printer, prong.body()[0])) {
    printer.inline_next = true;
    print_ast(printer, prong.body()[0]);
    return;
  }
  printer.output += "{\n";
  print_lines(printer, prong.body());
  print_closing_brace(printer);
}

std::string_view without_final_carriage_returns(std::string_view text) noexcept {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The text after a token that runs to the end of the file must be what the source had
// there: nothing after a string (the final line feed is dropped), blanks after a "#".
Status close_open_end(SourcePrinter& printer) {
  if (printer.open_end == std::string::npos) return {};
  const std::string_view tail = std::string_view(printer.output).substr(printer.open_end);
  if (printer.open_end_takes_blanks) {
    if (tail.find_first_not_of(" \n") != std::string_view::npos) return fail(Error::UnexpectedEndOfInput);
    return {};
  }
  if (tail == "\n") {
    printer.output.pop_back();
    return {};
  }
  if (!tail.empty()) return fail(Error::UnexpectedEndOfInput);
  return {};
}

// A comment written inside an interpolation comes back with the string's text.
bool inside_verbatim_text(const SourcePrinter& printer, const Stmt& stmt) noexcept {
  if (stmt.kind() != StmtKind::comment) return false;
  for (const auto& [start, end] : printer.verbatim_spans) {
    if (stmt.start() >= start && stmt.start() < end) return true;
  }
  return false;
}

bool takes_blank_lines(const Stmt& stmt) noexcept {
  return stmt.kind() == StmtKind::bough || stmt.kind() == StmtKind::enum_ || stmt.kind() == StmtKind::function ||
         stmt.kind() == StmtKind::class_;
}

}  // namespace

void print_line_id(SourcePrinter& printer, const lang::LineIdView& line) {
  // Only a written ID is looked at: a line without one would make its fresh ID from a hash
  // at every call, and print nothing of it.
  if (line.has_line_id()) {
    // A written ID that reads as a real one is "@" and exactly its characters (any other
    // text reads as none): it is printed from the record, without scanning its token.
    const io::LineId& written = *line.line_id_word().written;
    if (!written.is_none()) {
      char text[2 + io::LineId::LENGTH] = {' ', '@'};
      std::memcpy(text + 2, written.chars.data(), io::LineId::LENGTH);
      printer.output.append(text, sizeof text);
      printer.open_word_end = printer.output.size();
      return;
    }
  }
  if (!printer.stamp) return;
  printer.output += " @";
  printer.output += io::new_line_id(*printer.io).text();
  printer.open_word_end = printer.output.size();
}

bool print_body(SourcePrinter& printer, const StmtList& body, bool allow_inline) {
  const bool stays_inline = allow_inline && body.size() == 1 && is_simple(body[0]) &&
                            written_unbraced(printer, body[0]) &&
                            !(printer.guard_tail && ends_with_expression(body[0]));
  if (!stays_inline) {
    print_braced(printer, body);
    return false;
  }
  printer.output += ' ';
  printer.inline_next = true;
  print_ast(printer, body[0]);
  return true;
}

void print_ast(SourcePrinter& printer, const Stmt& stmt) {
  indent(printer);
  std::string& out = printer.output;
  switch (stmt.kind()) {
    case StmtKind::block:
      out += "{\n";
      print_lines(printer, stmt.block().statements());
      print_closing_brace(printer);
      return;
    case StmtKind::bough:
      out += "=== ";
      out += stmt.bough().name();
      print_line_id(printer, stmt.bough());
      print_braced(printer, stmt.bough().body());
      return;
    case StmtKind::choice: {
      const lang::ChoiceStmt choice = stmt.choice();
      out += choice.unique() ? "~* " : "~ ";
      if (!choice.name().empty()) {
        out += choice.name();
        out += ' ';
      }
      print_content(printer, choice.content());
      print_line_tail(printer, choice);
      // An empty body keeps its braces: without them the parser would take the next
      // statement as the body. A "{" taken as the text is no brace of the body.
      if (choice.content().token_tag() == lang::TokenTag::left_brace) printer.head_brace = choice.content().start();
      print_body(printer, choice.body(), true);
      printer.head_brace = std::string::npos;
      return;
    }
    case StmtKind::dialogue:
      out += ':';
      out += stmt.dialogue().speaker();
      out += ": ";
      print_content(printer, stmt.dialogue().content());
      print_line_tail(printer, stmt.dialogue());
      return;
    case StmtKind::enum_: {
      out += stmt.enum_().is_sequence() ? "enumseq " : "enum ";
      out += stmt.enum_().name();
      out += " {\n";
      ++printer.depth;
      const lang::TokenList values = stmt.enum_().values();
      for (std::size_t i = 0; i < values.size(); ++i) {
        indent(printer);
        out += values[i].text();
        if (i + 1 < values.size()) out += ',';
        out += '\n';
      }
      --printer.depth;
      print_closing_brace(printer);
      return;
    }
    case StmtKind::expression: print_expression(printer, stmt.expression().expr()); return;
    case StmtKind::for_:
      out += "for ";
      print_expression(printer, stmt.for_().iterable());
      out += " |";
      out += stmt.for_().capture();
      out += '|';
      print_braced(printer, stmt.for_().body());
      return;
    case StmtKind::fork:
      out += "fork";
      if (stmt.fork().backup()) out += '^';
      if (!stmt.fork().name().empty()) {
        out += ' ';
        out += stmt.fork().name();
      }
      print_line_id(printer, stmt.fork());
      print_braced(printer, stmt.fork().body());
      return;
    case StmtKind::function: print_function(printer, stmt.function()); return;
    case StmtKind::if_: print_if_chain(printer, stmt.if_()); return;
    case StmtKind::include:
      out += "include \"";
      out += stmt.include().path();
      out += '"';
      return;
    case StmtKind::divert:
      out += "=>";
      if (stmt.divert().backup()) out += '^';
      out += ' ';
    {
      const lang::TokenList path = stmt.divert().path();
      for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string_view text = path[i].text();
        if (i > 0) {
          // A tag word or line ID as a part runs on to the next blank, and a number
          // would take the dot in.
          const lang::TokenTag before = path[i - 1].tag();
          if (printer.open_word_end == out.size() || before == lang::TokenTag::number || out.back() == '.') out += ' ';
          out += '.';
          // A part that is itself a dot must not join the one before it.
          if (text.starts_with('.')) out += ' ';
        }
        print_path_part(printer, path[i].tag(), text);
      }
    }
      return;
    case StmtKind::return_:
      out += "return ";
      print_expression(printer, stmt.return_().value());
      return;
    case StmtKind::return_void: out += "return void"; return;
    case StmtKind::fin: out += "fin"; return;
    case StmtKind::class_: print_class(printer, stmt.class_()); return;
    case StmtKind::variable:
      out += stmt.variable().is_mutable() ? "var " : "const ";
      out += stmt.variable().name();
      out += " = ";
      print_expression(printer, stmt.variable().value());
      return;
    case StmtKind::while_:
      out += "while ";
      print_expression(printer, stmt.while_().condition());
      print_braced(printer, stmt.while_().body());
      return;
    case StmtKind::break_: out += "break"; return;
    case StmtKind::continue_: out += "continue"; return;
    case StmtKind::comment:
      // Only a comment among the file's first tokens can end up inside a body: printed
      // there on a line of its own it would move out of the body.
      if (printer.depth > 0) printer.failure = Error::UnexpectedToken;
      // A file with CR LF line ends leaves CRs at the end of every comment; the rest
      // of the printed file ends its lines with LF alone.
      out += without_final_carriage_returns(stmt.comment().text());
      return;
    case StmtKind::switch_: print_switch(printer, stmt.switch_()); return;
    case StmtKind::prong: print_prong(printer, stmt.prong()); return;
  }
}

namespace {

// The whole text printed so far, with the compared bytes back in front of `output`.
void stop_comparing(SourcePrinter& printer) {
  printer.comparing = false;
  std::string whole;
  whole.reserve(printer.source.size() + printer.source.size() / 8 + 64);
  whole.append(printer.source.substr(0, printer.matched));
  whole.append(printer.output);
  printer.output = std::move(whole);
}

// At the end of a top-level statement: what was printed since the last one is let go when
// the source holds the same there. Nothing in `output` is looked back at from the next
// statement on, but for a token open at the end of the file, whose text stays.
void settle_compared(SourcePrinter& printer) {
  if (!printer.comparing || printer.open_end != std::string::npos) return;
  const std::string_view printed = printer.output;
  if (printer.source.substr(printer.matched, printed.size()) != printed) return stop_comparing(printer);
  printer.matched += printed.size();
  printer.output.clear();
  printer.open_word_end = std::string::npos;
}

// The file's top-level statements, printed one after another: all at once after the
// parse, or each while the parse goes on, as soon as the statements that decide how it
// is printed are known (see FilePrint::parsed).
struct FileProgress {
  std::size_t printed = 0;  // statements printed or passed over
  std::size_t noted = 0;    // statements whose comment spans are in the printer
  // Whether a comment printed on its own line already followed the last statement.
  bool comment_printed = false;
  // A comment inside verbatim text came after one printed on its own line.
  bool out_of_order = false;
};

void note_comments(SourcePrinter& printer, FileProgress& progress, const StmtList& statements) {
  auto& spans = printer.comment_spans;
  for (; progress.noted < statements.size(); ++progress.noted) {
    const Stmt stmt = statements[progress.noted];
    if (stmt.kind() != StmtKind::comment) continue;
    // Its end without the blanks it runs to, which the test skips before it looks.
    const std::string_view text = stmt.comment().text();
    const std::size_t length = text.find_last_not_of(" \t\r") + 1;
    const std::pair<std::size_t, std::size_t> span(stmt.start(), stmt.start() + length);
    if (spans.empty() || !(span < spans.back())) {
      spans.push_back(span);
    } else {
      spans.insert(std::upper_bound(spans.begin(), spans.end(), span), span);
    }
  }
}

// Prints the statements from the next unprinted one up to, not including, `end`.
void print_top_level(SourcePrinter& printer, FileProgress& progress, const StmtList& statements, std::size_t end) {
  note_comments(printer, progress, statements);
  for (std::size_t i = progress.printed; i < end && !progress.out_of_order; ++i) {
    progress.printed = i + 1;
    if (inside_verbatim_text(printer, statements[i])) {
      // The parser meets it again at its place inside the string, before every comment
      // printed after the statement: the order holds only if it stood first.
      if (progress.comment_printed) progress.out_of_order = true;
      continue;
    }
    progress.comment_printed = statements[i].kind() == StmtKind::comment;
    if (i > 0 && (takes_blank_lines(statements[i]) || takes_blank_lines(statements[i - 1]))) {
      printer.output += '\n';
    }
    printer.guard_tail = next_continues(statements, i);
    print_ast(printer, statements[i]);
    printer.output += '\n';
    settle_compared(printer);
  }
}

void start_file(SourcePrinter& printer) {
  if (printer.source.starts_with("\xEF\xBB\xBF")) printer.output += "\xEF\xBB\xBF";
}

// The rest of the statements, then the checks on the whole file.
Status finish_file(SourcePrinter& printer, FileProgress& progress, const StmtList& statements) {
  // A token the parse stepped over stands in no statement: the printed text would lose it.
  if (!statements.empty() && statements.front().tree().stray_token != lang::SyntaxTree::NO_STRAY_TOKEN) {
    return fail(Error::UnexpectedToken);
  }
  print_top_level(printer, progress, statements, statements.size());
  if (progress.out_of_order) return fail(Error::UnexpectedToken);
  if (printer.failure) return fail(*printer.failure);
  return close_open_end(printer);
}

Status print_file(SourcePrinter& printer, const StmtList& statements) {
  FileProgress progress;
  start_file(printer);
  return finish_file(printer, progress, statements);
}

SourcePrinter make_printer(io::Io& io, std::string_view source, int indent_width, StampIds stamp) {
  SourcePrinter printer;
  printer.source = source;
  printer.indent_width = indent_width > 0 ? static_cast<std::uint64_t>(indent_width) : 0;
  printer.stamp = stamp == StampIds::on;
  printer.io = &io;
  return printer;
}

}  // namespace

Result<std::string> print_source(io::Io& io, std::string_view source, const StmtList& statements,
                                 int indent_width, StampIds stamp) {
  return io::out_of_memory_boundary([&]() -> Result<std::string> {
    SourcePrinter printer = make_printer(io, source, indent_width, stamp);
    printer.output.reserve(source.size() + source.size() / 8 + 64);
    BH_TRY(print_file(printer, statements));
    return std::move(printer.output);
  });
}

struct FilePrint::State {
  SourcePrinter printer;
  FileProgress progress;
};

FilePrint::FilePrint(io::Io& io, int indent_width, StampIds stamp)
    : m_io(io), m_indent_width(indent_width), m_stamp(stamp) {}

FilePrint::~FilePrint() = default;

void FilePrint::start(std::string_view source) {
  m_state = std::make_unique<State>();
  m_state->printer = make_printer(m_io, source, m_indent_width, m_stamp);
  m_state->printer.comparing = true;
  start_file(m_state->printer);
}

void FilePrint::parsed(const lang::SyntaxTree& tree, const lang::StmtNode* statements, std::size_t count) {
  if (!m_state) start(tree.source);
  const StmtList list(&tree, statements, static_cast<std::uint32_t>(count));
  // A statement is printed once the next one that is not a comment is known: whether that
  // one continues it with "(" or "-" decides its layout. The comments between them come
  // from inside it, and its braced bodies look past them.
  std::size_t last = count;
  while (last > 0 && list[last - 1].kind() == StmtKind::comment) --last;
  if (last > 0) print_top_level(m_state->printer, m_state->progress, list, last - 1);
}

Result<std::optional<std::string>> FilePrint::finish(std::string_view source, const StmtList& statements) {
  return io::out_of_memory_boundary([&]() -> Result<std::optional<std::string>> {
    if (!m_state) start(source);
    SourcePrinter& printer = m_state->printer;
    BH_TRY(finish_file(printer, m_state->progress, statements));
    if (printer.comparing && source.substr(printer.matched) == printer.output) return std::optional<std::string>();
    if (printer.comparing) stop_comparing(printer);
    return std::optional<std::string>(std::move(printer.output));
  });
}

Result<std::optional<std::string>> print_source_changes(io::Io& io, std::string_view source,
                                                        const StmtList& statements, int indent_width,
                                                        StampIds stamp) {
  FilePrint print(io, indent_width, stamp);
  return print.finish(source, statements);
}

}  // namespace bh::localization
