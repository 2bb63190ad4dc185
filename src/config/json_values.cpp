/*
 * Turns single parsed JSON values into checked C++ values, and writes texts and numbers back in a
 * form the readers accept. Integers are compared with the limits directly, while floats and
 * decimal strings pass through a double and must prove whole before the cast to an integer. Number
 * strings first go through strict form tests, so the more lenient strtod is not handed hex, "inf"
 * or leading spaces. The functions share no state, and a rejected value comes back as an Error.
 */
#include "config/json_values.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "io/utf8.h"

namespace bh::config::json_values {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// True when `text` is a whole decimal number in integer form: an optional minus sign and
// at least one digit, nothing else.
bool is_integer_form(std::string_view text) noexcept {
  // A lone "-" leaves i equal to the size, just as an empty text does, so the next test refuses
  // both.
  std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

// True when `text` is a JSON number with a fraction or an exponent.
bool is_decimal_form(std::string_view text) noexcept {
  // Fraction and exponent are each optional, so "14" passes here too. A part that has begun needs
  // at least one digit: "1.", ".5" and "1e" all fail.
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == digits_start) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::size_t fraction_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == fraction_start) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

Result<std::int64_t> whole_from_double(double value, std::int64_t min, std::int64_t max) {
  // Infinity has to be caught before the floor test, which it would pass. strtod gives infinity
  // for "1e999", so that string ends as Overflow.
  if (!std::isfinite(value)) return fail(Error::Overflow);
  if (value != std::floor(value)) return fail(Error::InvalidNumber);
  // 2^63 is exactly representable; anything at or past it cannot be an int64.
  if (value >= 9223372036854775808.0 || value < -9223372036854775808.0) return fail(Error::Overflow);
  // Casting a double outside the int64 range is undefined behaviour, so this must stay below the
  // range test.
  auto whole = static_cast<std::int64_t>(value);
  if (whole < min || whole > max) return fail(Error::Overflow);
  return whole;
}

Result<std::int64_t> integer_from_text(std::string_view text, std::int64_t min, std::int64_t max) {
  // The integer form is tried first because it keeps all 64 bits; a double is exact for whole
  // numbers only up to 2^53.
  if (is_integer_form(text)) {
    bool negative = text[0] == '-';
    // Accumulate as a negative number so that INT64_MIN fits.
    std::int64_t value = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
      int digit = text[i] - '0';
      // Tests before multiplying, since signed overflow is undefined. With value
      // -922337203685477580, digit 8 gives the limit -922337203685477580 and passes, ending at
      // INT64_MIN; digit 9 gives -922337203685477579 and is refused.
      if (value < (INT64_MIN + digit) / 10) return fail(Error::Overflow);
      value = value * 10 - digit;
    }
    if (!negative) {
      // INT64_MIN has no positive counterpart, so "9223372036854775808" without a minus sign
      // cannot be negated.
      if (value == INT64_MIN) return fail(Error::Overflow);
      value = -value;
    }
    if (value < min || value > max) return fail(Error::Overflow);
    return value;
  }
  if (is_decimal_form(text)) {
    // strtod needs a terminating null, which a string_view does not promise.
    std::string copy(text);
    return whole_from_double(std::strtod(copy.c_str(), nullptr), min, max);
  }
  return fail(Error::InvalidCharacter);
}

}  // namespace

Result<std::int64_t> read_integer(const io::Json& value, std::int64_t min, std::int64_t max) {
  // The unsigned test comes first because is_number_integer is true for unsigned values as well.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    // Comparing as unsigned refuses 18446744073709551615 instead of letting it wrap to -1. This
    // branch relies on max not being negative and min not being above zero.
    if (number > static_cast<std::uint64_t>(max)) return fail(Error::Overflow);
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number < min || number > max) return fail(Error::Overflow);
    return number;
  }
  if (value.is_number_float()) return whole_from_double(value.get<double>(), min, max);
  if (value.is_string()) return integer_from_text(value.get_ref<const std::string&>(), min, max);
  return fail(Error::UnexpectedToken);
}

Result<float> read_float(const io::Json& value) {
  if (value.is_number()) return static_cast<float>(value.get<double>());
  if (!value.is_string()) return fail(Error::UnexpectedToken);
  const std::string& text = value.get_ref<const std::string&>();
  // "3" passes the first form and "3.5" the second. "0x10" and "3 px" fail both, although strtod
  // would read a number from either.
  if (!is_integer_form(text) && !is_decimal_form(text)) return fail(Error::InvalidCharacter);
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

Result<bool> read_bool(const io::Json& value) {
  if (!value.is_boolean()) return fail(Error::UnexpectedToken);
  return value.get<bool>();
}

Result<std::string> read_text(const io::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) return fail(Error::UnexpectedToken);
  std::string bytes;
  bytes.reserve(value.size());
  for (const io::Json& item : value) {
    // One element that is not a whole number from 0 to 255 fails the entire text. [104, 105] reads
    // as "hi".
    BH_TRY_ASSIGN(std::int64_t byte, read_integer(item, 0, 255));
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

void append_json_text(std::string& out, std::string_view text, int indent) {
  if (io::utf8_valid(text)) {
    io::append_json_string(out, text);
    return;
  }
  std::string item_indent(static_cast<std::size_t>(indent + 2), ' ');
  out += "[";
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += item_indent;
    // Where char is signed, byte 0xFF would print as -1, which read_text refuses; through unsigned
    // char it prints as 255.
    out += std::to_string(static_cast<unsigned char>(text[i]));
  }
  out += "\n";
  out += std::string(static_cast<std::size_t>(indent), ' ');
  out += "]";
}

std::string format_plain_number(double value) {
  // The default fmt form is the shortest text that reads back to the same double. It has an
  // exponent only for very large or very small magnitudes.
  std::string shortest = fmt::format("{}", value);
  std::size_t e = shortest.find_first_of("eE");
  if (e == std::string::npos) return shortest;
  // Expand "d.ddde±x" into plain digits around a decimal point.
  std::string mantissa = shortest.substr(0, e);
  int exponent = std::atoi(shortest.c_str() + e + 1);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  // The sign is taken off so that it does not count as a digit position, and is put back at the
  // end.
  if (negative) mantissa.erase(0, 1);
  std::size_t dot = mantissa.find('.');
  // Position of the decimal point, counted from the first digit. For "1.5e-07" it is 1 - 7 = -6,
  // so six zeros go between "0." and "15", giving 0.00000015.
  int point = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot) + exponent;
  if (dot != std::string::npos) mantissa.erase(dot, 1);
  std::string digits = mantissa;
  std::string plain;
  if (point <= 0) {
    plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // "1e+20" has one digit and point 21, so twenty zeros follow the 1.
    plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // Digits "1234" with point 3 give "123.4".
    plain = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + plain : plain;
}

}  // namespace bh::config::json_values
