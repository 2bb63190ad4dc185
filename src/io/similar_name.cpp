/*
 * Picks the candidate closest to a mistyped name, for a "did you mean" hint. Both public overloads
 * go through one template, which filters candidates cheaply by case and length before measuring
 * edit distance, and returns a copy of the winner or nothing.
 */
#include "io/similar_name.h"

#include <algorithm>
#include <vector>

namespace bh::io {

namespace {

char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

// Levenshtein distance over ASCII-lower-cased bytes, with two rows.
std::size_t edit_distance(std::string_view name, std::string_view candidate, std::vector<std::size_t>& previous,
                          std::vector<std::size_t>& row) {
  // The two rows belong to the caller, so their storage is reused from one candidate to the next.
  previous.resize(candidate.size() + 1);
  row.resize(candidate.size() + 1);
  for (std::size_t j = 0; j <= candidate.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= name.size(); ++i) {
    row[0] = i;
    const char a = lower_ascii(name[i - 1]);
    for (std::size_t j = 1; j <= candidate.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a == lower_ascii(candidate[j - 1]) ? 0 : 1);
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, substitution});
    }
    // After the swap the finished row is in `previous`, which is why the result is read from
    // there, also when `name` is empty.
    std::swap(previous, row);
  }
  return previous[candidate.size()];
}

template <typename Candidate>
std::optional<std::string> find_similar(std::string_view name, std::span<const Candidate> candidates) {
  if (name.empty() || candidates.empty()) return std::nullopt;
  // The allowed distance grows with the name, from 1 to 3 edits: 4 bytes allow 1, 8 allow 2, 12 or
  // more allow 3. Swapped neighbours cost 2, so "settigns" still finds "settings".
  const std::size_t limit = std::min<std::size_t>(3, std::max<std::size_t>(1, name.size() / 3));
  std::size_t best = limit + 1;
  std::optional<std::string_view> chosen;
  std::vector<std::size_t> previous, row;
  for (const Candidate& entry : candidates) {
    const std::string_view candidate = entry;
    // A candidate that differs only in ASCII case, or not at all, is never suggested.
    if (equal_ignoring_case(candidate, name)) continue;
    const std::size_t difference =
        candidate.size() > name.size() ? candidate.size() - name.size() : name.size() - candidate.size();
    // Each edit changes the length by at most one, so the length difference is a lower bound on
    // the distance.
    if (difference > limit) continue;
    const std::size_t distance = edit_distance(name, candidate, previous, row);
    // The strict comparison keeps the earliest candidate on a tie, so the order of candidates
    // matters.
    if (distance <= limit && distance < best) {
      best = distance;
      chosen = candidate;
    }
  }
  if (!chosen) return std::nullopt;
  return std::string(*chosen);
}

}  // namespace

std::optional<std::string> find_similar_name(std::string_view name, std::span<const std::string_view> candidates) {
  return find_similar(name, candidates);
}

std::optional<std::string> find_similar_name(std::string_view name, std::span<const std::string> candidates) {
  return find_similar(name, candidates);
}

std::string format_did_you_mean(std::string_view name) {
  std::string text = "did you mean '";
  text.append(name);
  text.append("'?");
  return text;
}

}  // namespace bh::io
