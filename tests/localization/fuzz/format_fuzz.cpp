// libFuzzer target for the source printer and the stamping walks. Every input that
// parses must print to text that parses to the same statements and prints to itself;
// printing with stamping and both stamping walks must also give text that parses to the
// same statements, now with an ID on every line that can carry one.
//
// Both trees of that check come from the tokenizer, which ends the text at a zero byte, so
// it cannot see text that is in neither. A second oracle reads the input itself: an input
// the rewrites accept (`check_tree_covers_source`) must come out of each of them with all
// its content, every word and every mark, however the layout moved them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "io/io.h"
#include "localization/line_walks.h"
#include "localization/source_printer.h"
#include "localization/stamping.h"
#include "localization/story_file.h"
#include "statement_dump.h"

namespace {

using namespace bh::localization;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Parsed {
  bh::lang::test::Parsed parsed;
  std::string dump;
  std::string dump_without_ids;
};

bool parse(std::string_view text, Parsed& out) {
  out.parsed = bh::lang::test::parse_text(bh::io::system_io(), text);
  if (!out.parsed.status.ok()) return false;
  const std::string_view source = out.parsed.file->source.value_or(std::string_view());
  out.dump = test::StatementDump(source).statements(out.parsed.statements());
  out.dump_without_ids = test::StatementDump(source, false).statements(out.parsed.statements());
  return true;
}

bool can_carry_id(const bh::lang::Stmt& line) {
  if (line.kind() == bh::lang::StmtKind::dialogue) {
    return line_has_room_for_id(line.dialogue().content(), line.dialogue().tags());
  }
  return line_has_room_for_id(line.choice().content(), line.choice().tags());
}

bool every_line_stamped(const Parsed& parsed) {
  return for_each_localizable_line(parsed.parsed.statements(), [](const bh::lang::Stmt& line) {
    return is_stamped(line) || !can_carry_id(line);
  });
}

// A text's content as the printer must keep it: its words and numbers (a word is a letter
// or "_" and the letters, digits and "_" after it; a number is a run of digits, which ends
// where a letter follows, as the tokenizer ends it) and how many of each other byte it
// holds, a byte past ASCII (which the tokenizer takes one at a time) among them. What a rewrite may drop is left out: blanks (";" is one to
// the tokenizer), grouping parentheses, a comma before a closing brace, the "#" of a line's
// bare text (":A: #word" prints as ":A: \"word\""), the keyword "bough" (printed "==="), and
// in the source a line ID that is not real, which the printer drops or stamping replaces:
// an "@" and what runs from it to the next space, tab or line end.
struct Content {
  std::map<std::string, int, std::less<>> words;
  std::array<int, 256> marks{};
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool starts_word(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';'; }

Content content_of(std::string_view text, bool skip_line_ids) {
  Content content;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '@' && skip_line_ids) {
      // An ID runs to the next space, tab or line end (";" included).
      at = std::min(text.find_first_of(std::string_view(" \t\r\n\0", 5), at), text.size());
      continue;
    }
    if (starts_word(c) || is_digit(c)) {
      const bool number = is_digit(c);
      const std::size_t start = at;
      for (++at; at < text.size(); ++at) {
        const auto next = static_cast<unsigned char>(text[at]);
        if (!is_digit(next) && (number || !starts_word(next))) break;
      }
      const std::string_view word = text.substr(start, at - start);
      if (word != "bough") ++content.words[std::string(word)];
      continue;
    }
    if (!is_blank(c) && c != '(' && c != ')' && c != ',' && c != '#') ++content.marks[c];
    ++at;
  }
  return content;
}

// Every word and mark of the source is in the rewritten text at least as often.
void check_keeps_content(std::string_view source, std::string_view rewritten) {
  const Content before = content_of(source, true);
  const Content after = content_of(rewritten, false);
  for (const auto& [word, count] : before.words) {
    const auto found = after.words.find(word);
    check(found != after.words.end() && found->second >= count);
  }
  for (std::size_t c = 0; c < before.marks.size(); ++c) check(after.marks[c] >= before.marks[c]);
}

// Nothing when the file ends inside a string or tag that the layout would continue, or
// when comments inside an interpolation would change places.
std::optional<std::string> print(const Parsed& parsed, int width, StampIds stamp) {
  const std::string_view source = parsed.parsed.file->source.value_or(std::string_view());
  auto printed = print_source(bh::io::system_io(), source, parsed.parsed.statements(), width, stamp);
  if (!printed.ok()) {
    check(printed.error() == bh::Error::UnexpectedEndOfInput || printed.error() == bh::Error::UnexpectedToken);
    return std::nullopt;
  }
  return *printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int width = size > 0 ? 1 + data[0] % 8 : 4;
  // Printed while the parse goes on, also through statements a failed parse kept.
  FilePrint streamed(bh::io::system_io(), width, StampIds::off);
  const bh::lang::test::Parsed streamed_parse =
      bh::lang::test::parse_text(bh::io::system_io(), text, "test.vesk", &streamed);
  Parsed original;
  if (!parse(text, original)) return 0;
  // The rewrites refuse a file whose tree stops short of it; the rest must keep all of it.
  const bool covered = check_tree_covers_source(text).ok();

  // ... it gives what printing after the parse gives, the same text or the same refusal.
  {
    const std::string_view source = original.parsed.file->source.value_or(std::string_view());
    auto whole = print_source_changes(bh::io::system_io(), source, original.parsed.statements(), width, StampIds::off);
    check(streamed_parse.status.ok());
    auto streamed_changes = streamed.finish(streamed_parse.file->source.value_or(std::string_view()),
                                            streamed_parse.statements());
    check(whole.ok() == streamed_changes.ok());
    if (whole.ok()) check(*whole == *streamed_changes);
    if (!whole.ok()) check(whole.error() == streamed_changes.error());
  }
  if (const std::optional<std::string> once = print(original, width, StampIds::off)) {
    if (covered) check_keeps_content(text, *once);
    // Printing while comparing finds the same text, or nothing when it is the source's.
    const std::string_view source = original.parsed.file->source.value_or(std::string_view());
    auto changes = print_source_changes(bh::io::system_io(), source, original.parsed.statements(), width, StampIds::off);
    check(changes.ok() && changes->has_value() == (*once != source) && changes->value_or(*once) == *once);
    Parsed printed;
    check(parse(*once, printed));
    check(printed.dump == original.dump);
    check(print(printed, width, StampIds::off) == once);

    const std::optional<std::string> with_ids = print(original, width, StampIds::on);
    check(with_ids.has_value());
    if (covered) check_keeps_content(text, *with_ids);
    Parsed stamped;
    check(parse(*with_ids, stamped));
    check(stamped.dump_without_ids == original.dump_without_ids);
    check(every_line_stamped(stamped));
  }

  const std::string_view source = original.parsed.file->source.value_or(std::string_view());
  for (StampWalk walk : {StampWalk::on_save, StampWalk::localization}) {
    auto text_stamped = stamp_source(bh::io::system_io(), source, original.parsed.statements(), walk);
    if (!text_stamped.ok()) {
      check(text_stamped.error() == bh::Error::UnexpectedToken);
      continue;
    }
    if (covered) check_keeps_content(text, *text_stamped);
    Parsed reparsed;
    check(parse(*text_stamped, reparsed));
    check(reparsed.dump_without_ids == original.dump_without_ids);
    check(every_line_stamped(reparsed));
  }
  return 0;
}
