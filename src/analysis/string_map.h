#pragma once
// Path- and name-keyed containers of the analysis, searchable with a string_view so that a
// lookup never copies its key.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "io/hash.h"

namespace bh::analysis {

template <typename T>
using TextMap = std::unordered_map<std::string, T, io::TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, io::TextHash, std::equal_to<>>;

}  // namespace bh::analysis
