#pragma once
// Typed reading of single JSON values for the configuration files, with the error names
// the settings reader reports: UnexpectedToken for null or a value of the wrong kind,
// Overflow for a number that does not fit, InvalidNumber for one that is not whole,
// InvalidCharacter for a string that holds no number.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/json.h"
#include "io/result.h"

namespace bh::config::json_values {

// A whole number in [min, max] from a JSON number or a JSON string holding one; 14, 14.0,
// 1.4e1 and "14" all read as 14.
Result<std::int64_t> read_integer(const io::Json& value, std::int64_t min, std::int64_t max);
// A number (or a string holding one) rounded to the nearest 32-bit float.
Result<float> read_float(const io::Json& value);
Result<bool> read_bool(const io::Json& value);
// A JSON string, or an array of byte values 0..255 (the form used for bytes that are not
// valid UTF-8).
Result<std::string> read_text(const io::Json& value);

// A text as a JSON string, or as an array of its byte values when it is not valid UTF-8
// (the form `read_text` reads back into the same bytes), the array's items one per line
// at `indent` + 2 and its closing bracket at `indent`.
void append_json_text(std::string& out, std::string_view text, int indent);
// The shortest plain decimal (never an exponent) that reads back to the same double; whole
// values have no fraction part.
std::string format_plain_number(double value);

}  // namespace bh::config::json_values
