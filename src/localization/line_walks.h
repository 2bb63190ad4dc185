#pragma once
// The walks over a file's statements that find its lines: the localizable lines
// (dialogue lines and choices, which the CSV tables, string tables and counts list) and,
// for stamping on save, every statement that carries a line ID. Both go in source order,
// depth first, a choice before its body, and never into function or class bodies, which
// hold no story lines.

#include <cstdint>
#include <string_view>

#include "lang/ast.h"

namespace bh::localization {

// A dialogue line or choice counts as stamped when it carries a real line ID: written,
// and not the all-zero ID that a malformed one reads as.
inline bool is_stamped(bool has_line_id, const io::LineId& id) noexcept { return has_line_id && !id.is_none(); }
bool is_stamped(const lang::Stmt& line) noexcept;

// A line's content written as a string, not a bare word the parser took as the text.
bool is_quoted_content(const lang::Expr& content) noexcept;

// A string text can be closed with a quote unless it ends in an odd run of backslashes,
// which would escape that quote; only a string left open at the end of the file ends so.
bool is_closable_string(std::string_view raw) noexcept;

// Where a line's content ends in the source: past its closing quote, or past the bare
// word the parser took as the text. A string left open at the end of its line (the
// tokenizer ends it there) has no closing quote: `missing_quote` is set.
struct ContentEnd {
  std::size_t offset = 0;
  bool missing_quote = false;
};
ContentEnd content_end(std::string_view source, const lang::Expr& content) noexcept;

// Whether an ID can be written after a line: not after a tag left empty at the end of the
// file, nor after content the parser found at the end of the file or a string that
// cannot be closed there.
bool line_has_room_for_id(const lang::Expr& content, const lang::TokenList& tags) noexcept;

// The bodies a walk enters, in order, for a statement that is not itself visited.
template <typename Visit>
void for_each_nested_body(const lang::Stmt& stmt, Visit&& visit) {
  using lang::StmtKind;
  switch (stmt.kind()) {
    case StmtKind::block: visit(stmt.block().statements()); return;
    case StmtKind::bough: visit(stmt.bough().body()); return;
    case StmtKind::fork: visit(stmt.fork().body()); return;
    case StmtKind::choice: visit(stmt.choice().body()); return;
    case StmtKind::for_: visit(stmt.for_().body()); return;
    case StmtKind::while_: visit(stmt.while_().body()); return;
    case StmtKind::if_:
      visit(stmt.if_().then_body());
      if (stmt.if_().else_body()) visit(*stmt.if_().else_body());
      return;
    case StmtKind::switch_: visit(stmt.switch_().prongs()); return;
    case StmtKind::prong: visit(stmt.prong().body()); return;
    default: return;  // functions and classes hold no story lines
  }
}

// Calls `visit(stmt)` for every statement that `accept` takes, in source order,
// a statement before its body. The walk stops when `visit` returns false; the result
// tells whether it ran to the end.
template <typename Accept, typename Visit>
bool walk_lines(const lang::StmtList& statements, Accept&& accept, Visit&& visit) {
  for (const lang::Stmt& stmt : statements) {
    if (accept(stmt) && !visit(stmt)) return false;
    bool finished = true;
    for_each_nested_body(stmt, [&](const lang::StmtList& body) {
      if (finished) finished = walk_lines(body, accept, visit);
    });
    if (!finished) return false;
  }
  return true;
}

inline bool is_localizable(const lang::Stmt& stmt) noexcept {
  return stmt.kind() == lang::StmtKind::dialogue || stmt.kind() == lang::StmtKind::choice;
}

// Visits the dialogue lines and choices: `visit(stmt)` returns false to stop.
template <typename Visit>
bool for_each_localizable_line(const lang::StmtList& statements, Visit&& visit) {
  return walk_lines(statements, is_localizable, visit);
}

// The counts the locale panel shows.
struct LineCounts {
  std::uint64_t lines = 0;
  std::uint64_t unstamped = 0;
};
LineCounts count_localizable_lines(const lang::StmtList& statements);

}  // namespace bh::localization
