#pragma once
// Export of a source file's localizable lines to its CSV table. The columns are "id",
// "speaker" (the dialogue line's speaker, "NONE" without one, "CHOICE" for a choice),
// "raw" (the content as written between its quotes), "en" (the content with every
// interpolation replaced by its number in braces, "{0}", "{1}", ...), then one column per
// further language of an existing table. A re-export rewrites the first four columns from
// the current source and keeps every translation cell by line ID: rows whose ID left the
// source are dropped, new lines get empty cells.

#include <optional>
#include <string_view>

#include "io/io.h"
#include "io/result.h"
#include "io/text_writer.h"

namespace bh::localization {

// Writes the complete CSV text for the file at `source_path` (read from disk, its
// includes loaded so it parses, its own lines exported) into `out`. `existing` is the
// whole current CSV file, when there is one. Errors: the loader's, ParserError,
// InvalidCsv (an existing text that is empty or leaves a quote open at its end),
// MissingStamp (a line without a real ID, at the first in source order), WriteFailed
// (the header could not be written), WriteFailure (a row could not), OutOfMemory. After a
// failure what `out` received is incomplete and must not become the CSV file.
Status export_csv(io::Io& io, std::string_view source_path, io::TextWriter& out,
                  std::optional<std::string_view> existing);

}  // namespace bh::localization
