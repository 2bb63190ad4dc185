#pragma once
// JSON for the program's data files (settings, themes, workspace, saves, manifests).
// Reading is strict where it matters: a duplicate key makes the whole document invalid,
// since which of the two wins would otherwise be an accident. Unknown keys are the
// readers' business (they skip them). Writing uses two-space indentation.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"

namespace bh::io {

using Json = nlohmann::ordered_json;

// Documents nested deeper than this are refused as SyntaxError.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// SyntaxError for text that is not JSON (or nested deeper than MAX_JSON_DEPTH),
// DuplicateField when an object repeats a key.
Result<Json> parse_json_strict(std::string_view text);
// Two-space indentation, no trailing newline, UTF-8 kept as it is.
std::string dump_json(const Json& value);
// Appends a JSON string literal: the quotation mark, the reverse solidus and control
// characters escaped, every other byte as it is (UTF-8 stays UTF-8).
void append_json_string(std::string& out, std::string_view text);

}  // namespace bh::io
