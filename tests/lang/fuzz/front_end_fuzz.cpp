// libFuzzer target for the front end. Each input is a small story: its text is split at
// "\n%%\n" into up to four in-memory files (main.vesk, a.vesk, sub/b.vesk, c.vesk) that
// may include each other. The target tokenizes the raw bytes, loads the module with its
// includes, parses every file, walks the trees and renders the diagnostics, checking the
// invariants the rest of the program relies on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lang/include_loader.h"
#include "lang/module.h"
#include "lang/tokenizer.h"
#include "memory_io.h"

namespace {

using namespace bh::lang;

// Used in place of assert so a broken rule still stops the run in builds that define NDEBUG;
// libFuzzer reports the abort as a crash and keeps the input.
void check(bool condition) {
  if (!condition) std::abort();
}

// The tree keeps a token as its start and tag and scans the rest again (lang/syntax_tree.h):
// every token the tokenizer gives must come back the same from its start.
void check_rescan(const SyntaxTree& tree, const Token& token, bool nested) {
  // A string that continues inside an interpolation can't be told apart by its start and tag
  // alone, so the flag passes that state on. The rescan is given no file index, so the original's
  // is copied over before the whole tokens are compared.
  Token again = tree.token_at(token.start, token.tag, nested ? NESTED_STRING : 0);
  again.file_index = token.file_index;
  check(again == token);
}

// Scans the whole text once and checks each token as it comes. Offsets in tokens count from
// `base`, so all bounds here are shifted by it.
void fuzz_tokenizer(std::string_view text, std::uint64_t base) {
  Tokenizer tokenizer(text, base);
  const std::vector<std::uint32_t> line_marks = scan_line_marks(text);
  // Only the fields set below are filled in, without a parse. The tree holds a plain pointer into
  // `line_marks`, so that vector has to stay alive and unchanged while the tree is used.
  SyntaxTree tree;
  tree.source = text;
  tree.line_marks = line_marks.data();
  tree.line_count = static_cast<std::uint32_t>(count_line_starts(text));
  std::uint64_t previous_end = base;
  // Every token but eof consumes at least one byte, so the text bounds the count.
  for (std::size_t count = 0; count <= text.size() + 1; ++count) {
    // Must be read before the next token is taken, since taking it can move the tokenizer into or
    // out of an interpolation.
    const bool inside = tokenizer.in_interpolation();
    // The 3 is just a recognizable file index; the check below sees that it was stamped on the
    // token.
    Token token = tokenizer.next_token(3);
    check(token.start >= base && token.end <= base + text.size() && token.start <= token.end);
    // Tokens come in order and never overlap. Gaps are allowed, for bytes that belong to no token.
    check(token.start >= previous_end);
    check(token.file_index == 3 && token.line >= 1 && token.column >= 1);
    // The tree's source starts at offset 0, so only a scan with base 0 gives starts that index
    // into it.
    if (base == 0) check_rescan(tree, token, inside && token.tag == TokenTag::string);
    previous_end = token.end;
    if (token.tag == TokenTag::eof) {
      // The end is stable: asking again after eof gives the same token, so a caller may read past
      // the end.
      check(tokenizer.next_token(3) == token);
      return;
    }
  }
  // For a 5-byte text the loop makes up to 7 calls, while five one-byte tokens and eof need only
  // 6.
  check(false);  // the scan did not end
}

// Declared early because expressions and expression lists walk each other.
void walk(const Expr& expr, std::string_view source);

void walk(const ExprList& exprs, std::string_view source) {
  for (const Expr& expr : exprs) walk(expr, source);
}

// Offsets here count from the start of the file's own text. The tag is compared as a number
// because a damaged one could hold a value outside the enum.
void check_token(const Token& token, std::string_view source) {
  check(token.start <= token.end && token.end <= source.size());
  check(static_cast<int>(token.tag) < TOKEN_TAG_COUNT);
}

// Checks the node's own token, then the rules of its kind, then its children by recursion. A kind
// without a case aborts, so a new ExprKind needs a case here.
void walk(const Expr& expr, std::string_view source) {
  check_token(expr.token(), source);
  switch (expr.kind()) {
    case ExprKind::indexer: walk(expr.indexer().target(), source); walk(expr.indexer().index(), source); break;
    case ExprKind::function_call:
      walk(expr.function_call().callee(), source);
      walk(expr.function_call().arguments(), source);
      break;
    case ExprKind::string_literal: walk(expr.string_literal().expressions(), source); break;
    case ExprKind::instance:
      // Names and values are two parallel lists matched by position, so their lengths must agree.
      check(expr.instance().field_names().size() == expr.instance().field_values().size());
      for (const TokenView& name : expr.instance().field_names()) check(name.token().tag == TokenTag::identifier);
      walk(expr.instance().field_values(), source);
      break;
    case ExprKind::list_literal: walk(expr.list_literal().elements(), source); break;
    case ExprKind::set_literal:
      // Map entries may stand only directly inside a map literal: this case rejects them, and the
      // map case below demands nothing else.
      for (const Expr& e : expr.set_literal().elements()) check(e.kind() != ExprKind::map_entry);
      walk(expr.set_literal().elements(), source);
      break;
    case ExprKind::map_literal:
      for (const Expr& e : expr.map_literal().entries()) check(e.kind() == ExprKind::map_entry);
      walk(expr.map_literal().entries(), source);
      break;
    case ExprKind::map_entry: walk(expr.map_entry().key(), source); walk(expr.map_entry().value(), source); break;
    case ExprKind::range: walk(expr.range().from(), source); walk(expr.range().to(), source); break;
    case ExprKind::unary: walk(expr.unary().operand(), source); break;
    case ExprKind::binary:
      // An assignment can store only into a variable or an indexed element; the parser must have
      // turned down other left sides.
      if (is_assignment(expr.binary().op())) {
        const ExprKind target = expr.binary().left().kind();
        check(target == ExprKind::variable || target == ExprKind::indexer);
      }
      walk(expr.binary().left(), source);
      walk(expr.binary().right(), source);
      break;
    case ExprKind::ternary:
      walk(expr.ternary().condition(), source);
      walk(expr.ternary().then_branch(), source);
      walk(expr.ternary().else_branch(), source);
      break;
    case ExprKind::variable: check(!expr.variable().name().empty()); break;
    case ExprKind::extern_:
    case ExprKind::boolean_literal:
    case ExprKind::number_literal:
    case ExprKind::nil:
      break;
    default: check(false);
  }
}

void walk(const StmtList& statements, std::string_view source);

// Without a written id the token stays at its default value, yet the statement must still have an
// id. With a written one the token is the `at` tag, and the id itself may be none.
void check_line_id(bool written, const Token& token, const LineId& id) {
  if (!written) {
    check(token == Token{});
    check(!id.is_none());
  } else {
    check(token.tag == TokenTag::at);
  }
  // An id that exists must survive being turned into text and parsed back.
  check(id.is_none() || bh::io::parse_line_id(id.text()) == id);
}

void walk(const Stmt& stmt, std::string_view source) {
  check_token(stmt.token(), source);
  check(stmt.line() == stmt.token().line);
  switch (stmt.kind()) {
    case StmtKind::block: walk(stmt.block().statements(), source); break;
    case StmtKind::bough:
      check_line_id(stmt.bough().has_line_id(), stmt.bough().line_id_token(), stmt.bough().line_id());
      check(stmt.bough().name_token().tag == TokenTag::identifier);
      walk(stmt.bough().body(), source);
      break;
    case StmtKind::choice:
      check_line_id(stmt.choice().has_line_id(), stmt.choice().line_id_token(), stmt.choice().line_id());
      walk(stmt.choice().content(), source);
      walk(stmt.choice().body(), source);
      break;
    case StmtKind::dialogue:
      check_line_id(stmt.dialogue().has_line_id(), stmt.dialogue().line_id_token(), stmt.dialogue().line_id());
      walk(stmt.dialogue().content(), source);
      break;
    case StmtKind::expression: walk(stmt.expression().expr(), source); break;
    case StmtKind::for_: walk(stmt.for_().iterable(), source); walk(stmt.for_().body(), source); break;
    case StmtKind::fork:
      check_line_id(stmt.fork().has_line_id(), stmt.fork().line_id_token(), stmt.fork().line_id());
      check_token(stmt.fork().head_token(), source);
      walk(stmt.fork().body(), source);
      break;
    case StmtKind::function: walk(stmt.function().body(), source); break;
    case StmtKind::if_:
      walk(stmt.if_().condition(), source);
      walk(stmt.if_().then_body(), source);
      // The else branch is the one optional child here, so it is tested before it is followed.
      if (stmt.if_().else_body()) walk(*stmt.if_().else_body(), source);
      break;
    case StmtKind::divert:
      check(!stmt.divert().path().empty());
      for (const TokenView& part : stmt.divert().path()) check_token(part.token(), source);
      break;
    case StmtKind::return_: walk(stmt.return_().value(), source); break;
    case StmtKind::class_:
      check(stmt.class_().field_names().size() == stmt.class_().field_values().size());
      for (const Stmt& method : stmt.class_().methods()) {
        check(method.kind() == StmtKind::function && method.function().is_method());
      }
      walk(stmt.class_().field_values(), source);
      walk(stmt.class_().methods(), source);
      break;
    case StmtKind::variable: walk(stmt.variable().value(), source); break;
    case StmtKind::while_: walk(stmt.while_().condition(), source); walk(stmt.while_().body(), source); break;
    case StmtKind::switch_:
      for (const Stmt& prong : stmt.switch_().prongs()) check(prong.kind() == StmtKind::prong);
      walk(stmt.switch_().subject(), source);
      walk(stmt.switch_().prongs(), source);
      break;
    case StmtKind::prong: walk(stmt.prong().values(), source); walk(stmt.prong().body(), source); break;
    // The included file is not entered from here; fuzz_module walks each file of the module by
    // itself.
    case StmtKind::include: check_token(stmt.include().path_token(), source); break;
    case StmtKind::enum_:
    case StmtKind::return_void:
    case StmtKind::fin:
    case StmtKind::break_:
    case StmtKind::continue_:
    case StmtKind::comment:
      break;
    default: check(false);
  }
}

void walk(const StmtList& statements, std::string_view source) {
  for (const Stmt& stmt : statements) walk(stmt, source);
}

// Splits the input, then runs the steps in the order they depend on: load the root's text, load
// the includes, parse and walk, render. Text after a fourth separator is dropped.
void fuzz_module(std::string_view text) {
  static const char* const NAMES[] = {"story/main.vesk", "story/a.vesk", "story/sub/b.vesk", "story/c.vesk"};
  bh::lang::test::MemoryIo io;
  for (int i = 0; i < 4; ++i) {
    // For "a\n%%\nb" the cut is 1: the first file gets "a", and removing 5 bytes leaves "b".
    // Without a separator the substr takes all the rest, and the break must come before
    // remove_prefix, where npos + 4 would wrap round to 3.
    const std::size_t cut = text.find("\n%%\n");
    io.add_file(NAMES[i], std::string(text.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 4);
  }
  auto created = Module::init(io, "story/main.vesk");
  // The first pass of the loop adds the root even for empty input, so these three steps must
  // succeed whatever the text holds. Bad includes have to show up as diagnostics, not as a failed
  // status.
  check(created.ok());
  Module& module = **created;
  check(loadSource(*module.root_file).ok());
  check(load_includes(module, *module.root_file).ok());
  for (std::size_t i = 0; i < module.files.size(); ++i) {
    SourceFile& file = *module.files[i];
    bh::Status parsed = parse_file(file);
    // ParserError is the one failure allowed, and even then the file counts as parsed and its
    // statements can be walked.
    check(parsed.ok() || parsed.error() == bh::Error::ParserError);
    check(file.parsed);
    // A file that was registered but never got its text has no source; the empty view then lets no
    // token reach past offset 0.
    walk(file.statements, file.source.value_or(std::string_view()));
  }
  // Each diagnostic must name a file of the module. This has to run before the rendering, which
  // empties the list.
  for (const Diagnostic& d : module.diagnostics) check(module.files.find(d.path) != nullptr);
  bh::io::StringWriter writer;
  render_diagnostics(module, writer);
  check(module.diagnostics.empty());
}

}  // namespace

// The tokenizer runs twice, the second time with offsets shifted by 1000, to catch code that mixes
// up offsets and positions in the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz_tokenizer(text, 0);
  fuzz_tokenizer(text, 1000);
  fuzz_module(text);
  return 0;
}
