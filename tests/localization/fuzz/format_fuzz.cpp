// libFuzzer target for the source printer and the stamping walks. Every input that
// parses must print to text that parses to the same statements and prints to itself;
// printing with stamping and both stamping walks must also give text that parses to the
// same statements, now with an ID on every line that can carry one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "io/io.h"
#include "localization/line_walks.h"
#include "localization/source_printer.h"
#include "localization/stamping.h"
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
  Parsed original;
  if (!parse(text, original)) return 0;

  const int width = size > 0 ? 1 + data[0] % 8 : 4;
  if (const std::optional<std::string> once = print(original, width, StampIds::off)) {
    Parsed printed;
    check(parse(*once, printed));
    check(printed.dump == original.dump);
    check(print(printed, width, StampIds::off) == once);

    const std::optional<std::string> with_ids = print(original, width, StampIds::on);
    check(with_ids.has_value());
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
    Parsed reparsed;
    check(parse(*text_stamped, reparsed));
    check(reparsed.dump_without_ids == original.dump_without_ids);
    check(every_line_stamped(reparsed));
  }
  return 0;
}
