#include "analysis/spelling.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "assets/assets.h"
#include "io/file_util.h"
#include "io/letters.h"
#include "io/log.h"
#include "io/paths.h"
#include "io/utf8.h"
#include "lang/tokenizer.h"
#include "project/project_paths.h"
#include "project/state_files.h"

namespace bh::analysis {
namespace {

// The hash of a word of the dictionary's table: its bytes eight at a time, each piece
// mixed in by a multiplication, the length in the seed. Inline, since every word of every
// dialogue line is hashed once.
// The bytes of `word` from `at`, at most eight, as one number (zero above them).
inline std::uint64_t word_piece(std::string_view word, std::size_t at) noexcept {
  std::uint64_t piece = 0;
  std::memcpy(&piece, word.data() + at, std::min<std::size_t>(8, word.size() - at));
  return piece;
}

inline std::uint64_t word_hash(std::string_view word) noexcept {
  constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = word.size() * 0xBF58476D1CE4E5B9ull;
  for (std::size_t at = 0; at < word.size(); at += 8) {
    hash = (hash ^ word_piece(word, at)) * MULTIPLIER;
    hash ^= hash >> 29;
  }
  hash *= 0x94D049BB133111EBull;
  return hash ^ (hash >> 32);
}

// A slot's key: the word's length below 24 bits of its hash other than the bits that
// chose the slot. Never zero for a word of the table (four bytes or more).
std::uint32_t slot_key(std::uint64_t hash, std::size_t length) noexcept {
  return static_cast<std::uint32_t>((hash >> 40) << 8) | static_cast<std::uint32_t>(length);
}

// Suggestions remembered before the memory starts afresh.
constexpr std::size_t SUGGESTION_MEMORY = 256;
constexpr std::size_t MAX_DICTIONARY_WORD = 255;

bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
char to_lower(char c) noexcept { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view line) noexcept {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// The word of a line of the list, or nothing when the dictionary skips the line.
std::string_view dictionary_word(std::string_view line) noexcept {
  const std::string_view word = trim(line);
  if (word.size() < MIN_CHECKED_WORD || !std::all_of(word.begin(), word.end(), is_lower)) return {};
  return word;
}

// The words of up to this many bytes are their own slot.
constexpr std::size_t SHORT_WORD = 8;

// The slots of a table for `count` words, at most three quarters full.
std::size_t table_size(std::size_t count) {
  return std::bit_ceil(std::max<std::size_t>(count + count / 3 + 1, 16));
}

template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    visit(text.substr(0, feed));
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
}

struct Candidate {
  std::string_view word;
  unsigned distance = 0;
};

bool better(const Candidate& a, const Candidate& b) noexcept {
  return a.distance != b.distance ? a.distance < b.distance : a.word < b.word;
}

// Keeps the best candidates, best first.
void offer(std::vector<Candidate>& kept, Candidate candidate) {
  if (kept.size() == MAX_SUGGESTIONS && !better(candidate, kept.back())) return;
  if (kept.size() == MAX_SUGGESTIONS) kept.pop_back();
  kept.insert(std::upper_bound(kept.begin(), kept.end(), candidate, better), candidate);
}

// The optimal-string-alignment distances of `query` against one length bucket of the
// dictionary, walked in byte order so that neighbouring words share the rows of their
// common prefix, and a prefix whose row already exceeds the limit rules out every word
// that starts with it. Row i holds the distances between the first i letters of the
// dictionary word and every prefix of the query.
class BucketSearch {
 public:
  BucketSearch(std::string_view query, unsigned limit) : m_query(query), m_limit(limit) {
    m_rows.assign((MAX_DICTIONARY_WORD + 1) * width(), 0);
    for (std::size_t j = 0; j < width(); ++j) row(0)[j] = static_cast<std::uint16_t>(j);
  }

  // `word_at(i)` is the bucket's i-th word, of `count`.
  template <typename WordAt>
  void search(std::size_t count, WordAt word_at, std::vector<Candidate>& kept) {
    std::string_view previous;
    std::size_t valid = 1;  // rows 0 .. valid - 1 hold the previous word's prefix
    std::size_t dead = 0;   // a row past the limit in the previous word (0: none)
    for (std::size_t index = 0; index < count; ++index) {
      const std::string_view word = word_at(index);
      std::size_t common = 0;
      while (common < previous.size() && common < word.size() && previous[common] == word[common]) ++common;
      previous = word;
      if (dead != 0 && common >= dead) continue;
      dead = 0;
      valid = std::min(valid, common + 1);
      for (std::size_t i = valid; i <= word.size(); ++i) {
        if (!fill_row(word, i)) {
          dead = i;
          break;
        }
      }
      valid = dead != 0 ? dead : word.size() + 1;
      if (dead != 0) continue;
      const unsigned distance = row(word.size())[m_query.size()];
      if (distance <= m_limit) offer(kept, Candidate{word, distance});
    }
  }

 private:
  std::size_t width() const noexcept { return m_query.size() + 1; }
  std::uint16_t* row(std::size_t i) noexcept { return m_rows.data() + i * width(); }

  // Row i from rows i - 1 and i - 2; false when every value exceeds the limit.
  bool fill_row(std::string_view word, std::size_t i) {
    std::uint16_t* current = row(i);
    const std::uint16_t* above = row(i - 1);
    const char letter = word[i - 1];
    current[0] = static_cast<std::uint16_t>(i);
    unsigned smallest = current[0];
    for (std::size_t j = 1; j < width(); ++j) {
      const unsigned substitution = above[j - 1] + (letter == m_query[j - 1] ? 0u : 1u);
      unsigned value = std::min({above[j] + 1u, current[j - 1] + 1u, substitution});
      if (i > 1 && j > 1 && letter == m_query[j - 2] && word[i - 2] == m_query[j - 1]) {
        value = std::min(value, row(i - 2)[j - 2] + 1u);
      }
      current[j] = static_cast<std::uint16_t>(value);
      smallest = std::min(smallest, value);
    }
    return smallest <= m_limit;
  }

  std::string_view m_query;
  unsigned m_limit;
  std::vector<std::uint16_t> m_rows;
};

bool is_string_piece(lang::TokenTag tag) noexcept {
  return tag == lang::TokenTag::string || tag == lang::TokenTag::string_start ||
         tag == lang::TokenTag::string_fragment || tag == lang::TokenTag::string_end;
}

// The letter starting at `offset` of `text` (before `end`): its length in bytes, 0 when the
// code point there is no letter.
std::size_t letter_length(std::string_view text, std::uint64_t offset, std::uint64_t end) noexcept {
  if (offset >= end) return 0;
  if (const auto byte = static_cast<unsigned char>(text[offset]); byte < 0x80) {
    return is_lower(static_cast<char>(byte)) || is_upper(static_cast<char>(byte)) ? 1 : 0;
  }
  const io::Decoded decoded = io::utf8_decode(text.substr(0, end), offset);
  return io::is_letter(decoded.code_point) ? decoded.length : 0;
}

// The length of the character at `offset` (before `end`).
std::size_t character_length(std::string_view text, std::uint64_t offset, std::uint64_t end) noexcept {
  if (static_cast<unsigned char>(text[offset]) < 0x80) return 1;
  return io::utf8_decode(text.substr(0, end), offset).length;
}

// Where a piece's words lie: the 0-based line the scan is on and the offset that line
// starts at. A piece starts on its token's line; an escaped line feed inside it moves on.
struct PieceLine {
  std::uint64_t line = 0;
  std::uint64_t start = 0;
};

// The words of one string piece [start, end) of `text`. A word is a run of letters of any
// script, read whole code points at a time; one with a letter outside a to z cannot be in
// the word list, so it is left alone instead of being cut at its first accent.
void check_piece(std::string_view text, std::uint64_t start, std::uint64_t end, PieceLine line,
                 const Dictionary& dictionary, const TextSet& ignored, std::vector<Misspelling>& found) {
  char lower[MAX_CHECKED_WORD];
  std::uint64_t i = start;
  while (i < end) {
    if (text[i] == '\\') {
      if (i + 1 < end && text[i + 1] == '\n') line = PieceLine{line.line + 1, i + 2};
      i = i + 1 < end ? i + 1 + character_length(text, i + 1, end) : end;
      continue;
    }
    if (text[i] == '\n') line = PieceLine{line.line + 1, i + 1};
    if (letter_length(text, i, end) == 0) {
      i += character_length(text, i, end);
      continue;
    }
    const std::uint64_t word_start = i;
    bool apostrophe = false;
    bool outside_alphabet = false;
    while (i < end) {
      if (const std::size_t length = letter_length(text, i, end); length != 0) {
        outside_alphabet = outside_alphabet || length > 1;
        i += length;
      } else if (text[i] == '\'' && letter_length(text, i + 1, end) != 0) {
        apostrophe = true;
        ++i;
      } else {
        break;
      }
    }
    const std::string_view word = text.substr(word_start, i - word_start);
    if (outside_alphabet || is_upper(word.front()) || word.size() < MIN_CHECKED_WORD || apostrophe ||
        word.size() > MAX_CHECKED_WORD) {
      continue;
    }
    for (std::size_t k = 0; k < word.size(); ++k) lower[k] = to_lower(word[k]);
    const std::string_view key(lower, word.size());
    if (dictionary.contains(key) || ignored.contains(key)) continue;
    const std::uint64_t column = word_start - line.start;
    found.push_back(Misspelling{line.line, column, column + word.size(), word});
  }
}

}  // namespace

Dictionary::Dictionary(std::string_view word_list) : m_list(word_list) {
  std::size_t short_words = 0;
  std::size_t long_words = 0;
  for_each_line(word_list, [&](std::string_view line) {
    const std::string_view word = dictionary_word(line);
    if (!word.empty()) ++(word.size() <= SHORT_WORD ? short_words : long_words);
  });
  m_short.resize(table_size(short_words));
  m_long.resize(table_size(long_words));
  for_each_line(word_list, [&](std::string_view line) {
    if (const std::string_view word = dictionary_word(line); !word.empty()) (void)insert(word);
  });
}

bool Dictionary::insert(std::string_view word) {
  const auto offset = static_cast<std::uint64_t>(word.data() - m_list.data());
  if (word.size() > MAX_DICTIONARY_WORD || offset > UINT32_MAX) return m_other_words.insert(word).second;
  const std::uint64_t hash = word_hash(word);
  if (word.size() <= SHORT_WORD) {
    const std::uint64_t piece = word_piece(word, 0);
    const std::size_t mask = m_short.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (m_short[at] == piece) return false;
      if (m_short[at] == 0) {
        m_short[at] = piece;
        ++m_count;
        return true;
      }
    }
  }
  const std::size_t mask = m_long.size() - 1;
  const std::uint32_t key = slot_key(hash, word.size());
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    LongSlot& slot = m_long[at];
    if (slot.key == 0) {
      slot = LongSlot{static_cast<std::uint32_t>(offset), key};
      ++m_count;
      return true;
    }
    if (slot.key == key && m_list.substr(slot.offset, word.size()) == word) return false;
  }
}

bool Dictionary::contains(std::string_view lower_case_word) const noexcept {
  const std::size_t size = lower_case_word.size();
  if (size >= MIN_CHECKED_WORD && size <= MAX_DICTIONARY_WORD) {
    const std::uint64_t hash = word_hash(lower_case_word);
    if (size <= SHORT_WORD) {
      // Equal numbers are the same word unless the query only adds zero bytes to one, and
      // then its last byte is zero.
      const std::uint64_t piece = word_piece(lower_case_word, 0);
      const std::size_t mask = m_short.size() - 1;
      for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = m_short[at];
        if (slot == piece && lower_case_word.back() != '\0') return true;
        if (slot == 0) break;
      }
    } else {
      const std::size_t mask = m_long.size() - 1;
      const std::uint32_t key = slot_key(hash, size);
      for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const LongSlot& slot = m_long[at];
        if (slot.key == 0) break;
        if (slot.key == key && std::memcmp(m_list.data() + slot.offset, lower_case_word.data(), size) == 0) return true;
      }
    }
  }
  return !m_other_words.empty() && m_other_words.contains(lower_case_word);
}

const Dictionary::ByLength& Dictionary::by_length() const {
  std::call_once(m_by_length_made, [this] {
    auto made = std::make_unique<ByLength>();
    for_each_line(m_list, [&](std::string_view line) {
      const std::string_view word = dictionary_word(line);
      if (word.empty() || word.size() > MAX_DICTIONARY_WORD) return;
      const auto offset = static_cast<std::uint64_t>(word.data() - m_list.data());
      if (offset > UINT32_MAX) {
        made->far[word.size()].push_back(word);
      } else {
        made->near[word.size()].push_back(static_cast<std::uint32_t>(offset));
      }
    });
    for (std::size_t length = 0; length < made->near.size(); ++length) {
      // The list comes sorted; a word it holds twice is offered once.
      std::vector<std::uint32_t>& bucket = made->near[length];
      const auto word_at = [&](std::uint32_t offset) { return m_list.substr(offset, length); };
      const auto before = [&](std::uint32_t a, std::uint32_t b) { return word_at(a) < word_at(b); };
      if (!std::is_sorted(bucket.begin(), bucket.end(), before)) std::sort(bucket.begin(), bucket.end(), before);
      bucket.erase(std::unique(bucket.begin(), bucket.end(),
                               [&](std::uint32_t a, std::uint32_t b) { return word_at(a) == word_at(b); }),
                   bucket.end());
      bucket.shrink_to_fit();
      std::vector<std::string_view>& far = made->far[length];
      std::sort(far.begin(), far.end());
      far.erase(std::unique(far.begin(), far.end()), far.end());
    }
    m_by_length = std::move(made);
  });
  return *m_by_length;
}

std::vector<std::string_view> Dictionary::spelling_suggestions(std::string_view word) const {
  if (word.empty() || word.size() > MAX_CHECKED_WORD) return {};
  const std::string query = spelling_key(word);
  const unsigned limit = query.size() < 5 ? 1 : 2;
  const ByLength& words_by_length = by_length();
  std::vector<Candidate> kept;
  BucketSearch search(query, limit);
  const std::size_t shortest = query.size() > limit ? query.size() - limit : 1;
  const std::size_t longest = std::min(query.size() + limit, MAX_DICTIONARY_WORD);
  for (std::size_t length = shortest; length <= longest; ++length) {
    const std::vector<std::uint32_t>& bucket = words_by_length.near[length];
    search.search(bucket.size(), [&](std::size_t i) { return m_list.substr(bucket[i], length); }, kept);
    const std::vector<std::string_view>& far = words_by_length.far[length];
    search.search(far.size(), [&](std::size_t i) { return far[i]; }, kept);
  }
  std::vector<std::string_view> words;
  words.reserve(kept.size());
  for (const Candidate& candidate : kept) words.push_back(candidate.word);
  return words;
}

std::shared_ptr<const Dictionary> load_word_list() { return std::make_shared<const Dictionary>(assets::english_words()); }

std::vector<std::string_view> SpellSets::suggestions(std::string_view word) {
  if (!dictionary) return {};
  if (auto found = m_suggestions.find(word); found != m_suggestions.end()) return found->second;
  if (m_suggestions.size() >= SUGGESTION_MEMORY) m_suggestions.clear();
  return m_suggestions.emplace(std::string(word), dictionary->spelling_suggestions(word)).first->second;
}

std::string spelling_key(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = to_lower(c);
  return lower;
}

std::string spell_ignore_path(std::string_view project_root) {
  return project::brackle_path(project_root, "spell_ignore.txt");
}

void load_spell_ignore(io::Io& io, SpellSets& sets, std::string_view project_root) {
  sets.ignored.clear();
  // A FIFO or device under that name is refused, never read.
  Result<std::string> text = io::read_regular_file(io, spell_ignore_path(project_root), (1u << 20) - 1);
  if (!text) return;
  for_each_line(*text, [&](std::string_view line) {
    const std::string_view word = trim(line);
    if (!word.empty()) sets.ignored.insert(spelling_key(word));
  });
}

bool accept_spelling_word(io::Io& io, SpellSets& sets, std::string_view project_root, std::string_view word) {
  const bool is_word = !word.empty() && std::none_of(word.begin(), word.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
  });
  if (!is_word) return false;
  std::string lower = spelling_key(word);
  if (sets.ignored.contains(lower)) return false;
  sets.ignored.insert(lower);
  if (project_root.empty()) return true;
  const std::string path = spell_ignore_path(project_root);
  // The list is appended to where it lies, so the folder and the file must be the project's own.
  Status appended = io::make_path_within(io, project_root, project::brackle_path(project_root), io::LogScope::project);
  if (appended) appended = io::check_real_entries(io, project_root, path, io::LogScope::project);
  if (appended) appended = io::append_file(io, path, lower + "\n");
  if (!appended && appended.error() != Error::IsSymlink) {
    io::log_warning(io::LogScope::project, "append {} failed: {}", path, error_name(appended.error()));
  }
  return true;
}

std::vector<Misspelling> find_misspellings(std::string_view text, const Dictionary& dictionary,
                                           const TextSet& ignored) {
  std::vector<Misspelling> found;
  // The text after a speaker's colons and after a choice's tilde is read by players; a
  // colon inside brackets (a map literal, a call) does not start it.
  lang::Tokenizer tokenizer(text);
  std::uint32_t previous_line = 0;
  std::int64_t depth = 0;
  bool dialogue = false;
  for (;;) {
    const lang::Token token = tokenizer.next_token();
    if (token.tag == lang::TokenTag::eof) break;
    const bool new_line = token.line != previous_line;
    if (new_line) depth = 0;
    if (depth == 0 && (token.tag == lang::TokenTag::colon || token.tag == lang::TokenTag::tilde)) {
      dialogue = true;
    } else if (new_line) {
      dialogue = false;
    }
    if (dialogue && is_string_piece(token.tag)) {
      const std::uint64_t end = std::min<std::uint64_t>(token.end, text.size());
      // The token's line starts `column - 1` bytes before it; the first line starts at 0,
      // before a byte-order mark the tokenizer counts no column for.
      const std::uint64_t start = std::min<std::uint64_t>(token.start, end);
      const PieceLine line{token.line - 1u, token.line == 1 ? 0 : token.start - (token.column - 1u)};
      check_piece(text, start, end, line, dictionary, ignored, found);
    }
    switch (token.tag) {
      case lang::TokenTag::left_paren:
      case lang::TokenTag::left_brace:
      case lang::TokenTag::left_bracket: ++depth; break;
      case lang::TokenTag::right_paren:
      case lang::TokenTag::right_brace:
      case lang::TokenTag::right_bracket: --depth; break;
      default: break;
    }
    previous_line = token.line;
  }
  return found;
}

std::string_view misspelled_word_of(std::string_view message) noexcept {
  const std::size_t open = message.find('"');
  if (open == std::string_view::npos) return message;
  const std::size_t close = message.find('"', open + 1);
  if (close == std::string_view::npos || close == open + 1) return message;
  return message.substr(open + 1, close - open - 1);
}

void check_file_spelling(io::Io& io, Diagnostics& store, std::string_view path, const Dictionary& dictionary,
                         const TextSet& ignored) {
  store.remove_file_diagnostics(path, DiagnosticSource::spelling);
  Result<std::string> text = io::read_file(io, path);
  if (!text) return;
  for (const Misspelling& misspelling : find_misspellings(*text, dictionary, ignored)) {
    FileDiagnostic entry;
    entry.line = misspelling.line;
    entry.column = misspelling.column;
    entry.end_column = misspelling.end_column;
    entry.message.reserve(SPELLING_MESSAGE_PREFIX.size() + misspelling.word.size() + 2);
    entry.message.append(SPELLING_MESSAGE_PREFIX).append("\"").append(misspelling.word).append("\"");
    entry.severity = lang::Severity::info;
    entry.source = DiagnosticSource::spelling;
    store.add(path, std::move(entry));
  }
}

void check_spelling(io::Io& io, Diagnostics& store, SpellSets& sets, bool enabled, std::string_view project_root,
                    std::span<const std::string_view> changed, std::span<const std::string> removed) {
  for (const std::string& path : removed) store.remove_file_diagnostics(path, DiagnosticSource::spelling);
  if (!enabled) {
    for (std::string_view path : changed) store.remove_file_diagnostics(path, DiagnosticSource::spelling);
    return;
  }
  if (!sets.loaded) {
    if (!sets.dictionary) sets.dictionary = load_word_list();
    sets.loaded = true;
    if (!project_root.empty()) load_spell_ignore(io, sets, project_root);
  }
  for (std::string_view path : changed) {
    if (path.size() <= 4 || !path.ends_with(".vesk")) continue;
    check_file_spelling(io, store, path, *sets.dictionary, sets.ignored);
  }
}

}  // namespace bh::analysis
