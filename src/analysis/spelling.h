#pragma once
// Spell checking of the text players read: the content of dialogue lines and choices in
// every `.vesk` file. A word that is neither in the English dictionary built into the
// program nor in the project's accepted words becomes one info entry of the spelling
// source in the diagnostics store: "Possible spelling mistake: " and the word between
// double quotation marks. Words are runs of letters of any script, never cut inside a
// UTF-8 character. Code, identifiers, speaker names, capitalised words (names of people
// and places), short words, words with an apostrophe, words longer than 64 letters and
// words with a letter outside a to z (which the word list cannot hold) are left alone. For a marked word the dictionary proposes up to five
// corrections.
//
// The dictionary views the embedded word list itself; it is built once and never changes
// afterwards, so the analysis worker reads it while the main thread does. The list is the
// American and the British system word lists merged at build time, so both spellings of
// a word pass; only their lines of lower-case letters a to z are kept, since those are the
// only ones a lookup can ask for (the checker skips capitalised words and words with
// apostrophes) and the only ones worth proposing.
//
// `spell_ignore.txt` in the project's `.brackle` folder holds the accepted words, one per
// line (blanks and carriage returns around a word ignored, A to Z read as lower case). It
// is only ever appended to, and created when missing.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/diagnostics.h"
#include "analysis/string_map.h"
#include "io/io.h"

namespace bh::analysis {

// The longest word the checker looks up (the lower-case copy lives in a buffer this long).
inline constexpr std::size_t MAX_CHECKED_WORD = 64;
inline constexpr std::size_t MIN_CHECKED_WORD = 4;
inline constexpr std::size_t MAX_SUGGESTIONS = 5;
inline constexpr std::string_view SPELLING_MESSAGE_PREFIX = "Possible spelling mistake: ";

class Dictionary {
 public:
  // The words of a list of one word per line, each line trimmed of blanks, tabs and
  // carriage returns; lines shorter than four bytes and lines with anything but a to z
  // are skipped. The dictionary views `word_list`, which must outlive it.
  explicit Dictionary(std::string_view word_list);

  bool contains(std::string_view lower_case_word) const noexcept;
  std::size_t size() const noexcept { return m_count + m_other_words.size(); }

  // Up to five words closest to `word` (A to Z taken as lower case) by optimal string
  // alignment distance (a swap of two neighbouring letters counts as one edit), within one
  // edit for words under five letters and two otherwise; best first, ties in byte order.
  // Empty for an empty word or one of 65 bytes or more.
  std::vector<std::string_view> spelling_suggestions(std::string_view word) const;

 private:
  // The words of up to 255 bytes in two open-addressed tables, each at most three quarters
  // full, so a word is found, or found missing, mostly by reading one cache line. A word of
  // up to eight bytes is its own slot: its bytes as one number, zero past its end (zero for
  // an empty slot, since a word has at least four bytes and no zero byte), so neither a
  // lookup nor a miss reads the list. A longer word's slot holds its offset in the list and
  // its length with 24 bits of its hash; a hit reads the word from the list, as it read the
  // rest past the first eight bytes when those were kept in the slot too. Every word of the
  // spell check is looked up here, and a table of linked nodes cost a cache miss or two
  // more; eight bytes a slot keep the quarter of a million words in 4 MB instead of 8.
  struct LongSlot {
    std::uint32_t offset = 0;
    std::uint32_t key = 0;  // hash bits << 8 | length
  };
  bool insert(std::string_view word);
  // The words by length (up to 255 bytes), in byte order, so a search only looks at
  // lengths that can be close enough: their offsets in the list, a quarter of the memory
  // of views, and the views of the few past the first 4 GiB. Made by the first search,
  // since most runs never ask for a suggestion.
  struct ByLength {
    std::array<std::vector<std::uint32_t>, 256> near;
    std::array<std::vector<std::string_view>, 256> far;
  };
  const ByLength& by_length() const;

  std::string_view m_list;
  std::vector<std::uint64_t> m_short;
  std::vector<LongSlot> m_long;
  std::size_t m_count = 0;
  // Words longer than 255 bytes, or lying past the first 4 GiB of the list.
  std::unordered_set<std::string_view, io::TextHash> m_other_words;
  mutable std::once_flag m_by_length_made;
  mutable std::unique_ptr<ByLength> m_by_length;
};

// The embedded English word list as a dictionary. The list is part of the program, so this
// cannot fail; it takes a few milliseconds.
std::shared_ptr<const Dictionary> load_word_list();

struct SpellSets {
  std::shared_ptr<const Dictionary> dictionary;  // null until the first check loads it
  TextSet ignored;  // lower-case accepted words of the project
  bool loaded = false;

  // The suggestions for a word, remembered: the hover popup asks on every mouse motion.
  std::vector<std::string_view> suggestions(std::string_view word);

 private:
  TextMap<std::vector<std::string_view>> m_suggestions;
};

// A word as the sets hold it: A to Z turned into a to z.
std::string spelling_key(std::string_view word);

// `<root>/.brackle/spell_ignore.txt`.
std::string spell_ignore_path(std::string_view project_root);

// Replaces the ignored words with the project's list. A missing, unreadable or too large
// (1 MiB or more) file leaves the set empty and is not reported.
void load_spell_ignore(io::Io& io, SpellSets& sets, std::string_view project_root);

// The user accepts a word: its lower-case form joins the ignored words and, when it was
// not there yet, is appended with a line feed to the project's `spell_ignore.txt` (the
// `.brackle` folder and the file are created when missing). False when the word was
// already accepted or is not a word (empty, or holding blanks or control characters).
bool accept_spelling_word(io::Io& io, SpellSets& sets, std::string_view project_root, std::string_view word);

// One possibly misspelled word: its 0-based line, columns, and the word as written.
struct Misspelling {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;
  std::string_view word;  // a view of the checked text
};

// The misspelled words of one story file's text, in order.
std::vector<Misspelling> find_misspellings(std::string_view text, const Dictionary& dictionary,
                                           const TextSet& ignored);

// The text between the first two double quotation marks of a spelling entry's message
// (the whole message when there are not two, or nothing stands between them).
std::string_view misspelled_word_of(std::string_view message) noexcept;

// Checks one changed story file: its spelling entries are replaced by the file's
// misspellings. A file that cannot be read only loses its entries.
void check_file_spelling(io::Io& io, Diagnostics& store, std::string_view path, const Dictionary& dictionary,
                         const TextSet& ignored);

// The spell checker's share of a change: removed files lose their spelling entries;
// changed story files are checked again, or only lose their entries while checking is
// off. The first check with checking on loads the dictionary, and the project's ignored
// words when a project root is given.
void check_spelling(io::Io& io, Diagnostics& store, SpellSets& sets, bool enabled, std::string_view project_root,
                    std::span<const std::string_view> changed, std::span<const std::string> removed);

}  // namespace bh::analysis
