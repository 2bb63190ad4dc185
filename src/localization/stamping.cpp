#include "localization/stamping.h"

#include <new>
#include <optional>

#include "io/line_id.h"
#include "io/out_of_memory.h"
#include "localization/line_walks.h"
#include "localization/story_file.h"

namespace bh::localization {

namespace {

struct StampContext {
  io::Io& io;               // the entropy of new IDs
  std::string_view source;  // the parsed file's text
  std::string& output;      // the stamped text being built
  std::size_t& position;    // everything of `source` before it is in `output`
};

using lang::Stmt;
using lang::StmtKind;

// Where a statement's new ID goes and what it replaces.
struct Insertion {
  std::size_t at = 0;
  std::size_t resume = 0;  // where copying the source goes on: past a replaced ID
  bool blank_before = true;
  bool close_quote = false;  // the content string was left open at the end of its line
};

// A written all-zero ID is replaced where it stands. The blank before it stays, so the
// on-save walk's " @" leaves two blanks there and the localization walk's "@" one.
template <typename Line>
std::optional<Insertion> zero_id_insertion(const Line& line, StampWalk walk) {
  if (!line.has_line_id()) return std::nullopt;
  const lang::Token token = line.line_id_token();
  return Insertion{token.start, token.end, walk == StampWalk::on_save, false};
}

// A dialogue line or choice: after its last tag, else after its content. A string left
// open at the end of its line is closed first, or the ID would become part of its text.
template <typename Line>
std::optional<Insertion> line_insertion(std::string_view source, const Line& line, StampWalk walk) {
  if (is_stamped(line.has_line_id(), line.line_id())) return std::nullopt;
  if (auto replaced = zero_id_insertion(line, walk)) return replaced;
  const lang::Expr content = line.content();
  const lang::TokenList tags = line.tags();
  if (!line_has_room_for_id(content, tags)) return std::nullopt;
  if (!tags.empty()) {
    const std::size_t end = tags.back().token().end;
    return Insertion{end, end, true, false};
  }
  const ContentEnd end = content_end(source, content);
  // The localization walk writes the ID against the closing quote; a bare word (":A: hi")
  // keeps a blank, or the ID would join it.
  const bool blank = walk == StampWalk::on_save || !is_quoted_content(content);
  return Insertion{end.offset, end.offset, blank, end.missing_quote};
}

std::optional<Insertion> insertion_for(std::string_view source, const Stmt& stmt, StampWalk walk) {
  switch (stmt.kind()) {
    case StmtKind::dialogue: return line_insertion(source, stmt.dialogue(), walk);
    case StmtKind::choice: return line_insertion(source, stmt.choice(), walk);
    case StmtKind::bough:
      if (is_stamped(stmt.bough().has_line_id(), stmt.bough().line_id())) return std::nullopt;
      if (auto replaced = zero_id_insertion(stmt.bough(), walk)) return replaced;
      return Insertion{stmt.bough().name_token().end, stmt.bough().name_token().end, true, false};
    case StmtKind::fork:
      if (is_stamped(stmt.fork().has_line_id(), stmt.fork().line_id())) return std::nullopt;
      if (auto replaced = zero_id_insertion(stmt.fork(), walk)) return replaced;
      // "fork // note" opening a file: the parser took the comment as the body, which it
      // would not do with an ID before it.
      if (!stmt.fork().body().empty() && stmt.fork().body()[0].kind() == StmtKind::comment) return std::nullopt;
      return Insertion{stmt.fork().head_token().end, stmt.fork().head_token().end, true, false};
    default: return std::nullopt;
  }
}

bool is_blank_or_end(std::string_view source, std::size_t at) noexcept {
  if (at >= source.size()) return true;
  const char c = source[at];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void stamp_one(StampContext& context, const Stmt& stmt, StampWalk walk) {
  const std::optional<Insertion> insertion = insertion_for(context.source, stmt, walk);
  // Insertion points grow along the walk; one behind the copy position is never used.
  if (!insertion || insertion->at < context.position || insertion->at > context.source.size()) return;
  context.output.append(context.source.substr(context.position, insertion->at - context.position));
  if (insertion->close_quote) context.output += '"';
  context.output += insertion->blank_before ? " @" : "@";
  context.output += io::new_line_id(context.io).text();
  context.position = insertion->resume;
  if (!is_blank_or_end(context.source, context.position)) context.output += ' ';
}

bool stamped_by(StampWalk walk, const Stmt& stmt) noexcept {
  if (walk == StampWalk::localization) return is_localizable(stmt);
  return is_localizable(stmt) || stmt.kind() == StmtKind::bough || stmt.kind() == StmtKind::fork;
}

bool is_string_piece(lang::TokenTag tag) noexcept {
  return tag == lang::TokenTag::string_start || tag == lang::TokenTag::string_fragment ||
         tag == lang::TokenTag::string_end;
}

// A divert whose path took a piece of an interpolated string as a part: the statements
// after it were scanned inside that string, where text put in between scans differently.
bool has_part_inside_string(const lang::StmtList& statements) {
  for (const Stmt& stmt : statements) {
    if (stmt.kind() == StmtKind::divert) {
      for (const lang::TokenView part : stmt.divert().path()) {
        if (is_string_piece(part.tag())) return true;
      }
    }
    bool found = false;
    if (stmt.kind() == StmtKind::function) found = has_part_inside_string(stmt.function().body());
    if (stmt.kind() == StmtKind::class_) found = has_part_inside_string(stmt.class_().methods());
    for_each_nested_body(stmt, [&](const lang::StmtList& body) { found = found || has_part_inside_string(body); });
    if (found) return true;
  }
  return false;
}

Status walk(const lang::StmtList& statements, StampContext& context, StampWalk kind) {
  if (has_part_inside_string(statements)) return fail(Error::UnexpectedToken);
  walk_lines(
      statements, [kind](const Stmt& stmt) { return stamped_by(kind, stmt); },
      [&](const Stmt& stmt) {
        stamp_one(context, stmt, kind);
        return true;
      });
  return {};
}

}  // namespace

Result<std::string> stamp_source(io::Io& io, std::string_view source, const lang::StmtList& statements,
                                 StampWalk walk_kind) {
  return io::out_of_memory_boundary([&]() -> Result<std::string> {
    std::string output;
    output.reserve(source.size() + source.size() / 16 + 64);
    std::size_t position = 0;
    StampContext context{io, source, output, position};
    BH_TRY(walk(statements, context, walk_kind));
    output.append(source.substr(position));
    return output;
  });
}

Result<std::string> stamp_text(io::Io& io, std::string_view path) {
  BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, path));
  return stamp_source(io, loaded.source(), loaded.statements(), StampWalk::localization);
}

}  // namespace bh::localization
