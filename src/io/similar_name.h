#pragma once
// "Did you mean" suggestions: the closest of a set of known names to a name that was not
// found. The include loader suggests files, the compiler variables and boughs, and the
// story machine members and methods with it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bh::io {

// The candidate most similar to `name`, or nothing. Similar means an edit distance
// (ignoring ASCII letter case) within min(3, max(1, length / 3)); a candidate equal to the
// name ignoring case is never suggested; the earliest of equally close candidates wins.
std::optional<std::string> find_similar_name(std::string_view name, std::span<const std::string_view> candidates);
std::optional<std::string> find_similar_name(std::string_view name, std::span<const std::string> candidates);

// "did you mean '<name>'?"
std::string format_did_you_mean(std::string_view name);

}  // namespace bh::io
