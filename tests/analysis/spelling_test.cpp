/*
 * Tests the spell checker from the bottom up: word lookup in a Dictionary, the marks found in
 * source text, the suggestions for a misspelt word, and the project-level check that files marks
 * as diagnostics. The lower tests share one embedded word list and pass text straight to the
 * finder, so they need no project on disk. Suggestions are also compared with a brute-force search
 * built here from the same list. The project tests write real files and carry one diagnostics
 * store and one set of word lists from call to call, so the order of steps inside them matters.
 */
#include "analysis/spelling.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/analysis_fixture.h"
#include "assets/assets.h"

namespace bh::analysis::test {
namespace spelling_test {

// The list is loaded on the first call and then shared. The static pointer owns it until the
// program ends, which keeps the returned reference valid.
const Dictionary& dictionary() {
  static const std::shared_ptr<const Dictionary> words = load_word_list();
  return *words;
}

// Reduces the marks to their words, in the order the finder gives them, for tests that do not look
// at positions.
std::vector<std::string> marked(std::string_view text, const TextSet& ignored = {}) {
  std::vector<std::string> words;
  for (const Misspelling& m : find_misspellings(text, dictionary(), ignored)) words.emplace_back(m.word);
  return words;
}

using Words = std::vector<std::string>;

TEST(SpellingTest, TheDictionaryHoldsTheListsLowerCaseWords) {
  EXPECT_TRUE(dictionary().contains("receive"));
  EXPECT_FALSE(dictionary().contains("recieve"));
  EXPECT_FALSE(dictionary().contains("the"));  // under four letters
  // American and British spellings alike.
  for (const char* word : {"harbour", "harbor", "colour", "color", "realise", "realize", "grey", "gray"}) {
    EXPECT_TRUE(dictionary().contains(word)) << word;
  }
  // Only apple and zebra count. The blanks and carriage return around apple are trimmed, the
  // repeated zebra counts once, and the rest fall out for a capital, an apostrophe, an accent, no
  // letters at all or fewer than four.
  const Dictionary own("  apple\r\nBoston\nzebra's\ncafé\nzebra\nzebra\n\nfig\n");
  EXPECT_EQ(own.size(), 2u);
  EXPECT_TRUE(own.contains("apple") && own.contains("zebra"));
}

TEST(SpellingTest, AWordIsFoundOnlyWholeAtEveryLength) {
  // Lengths on both sides of the eight bytes a word shares its slot with; the list is out
  // of order and holds a word twice.
  const Dictionary own("zebras\nbook\nlighthouse\nlanterns\nlantern\nlighthouses\nbook\n");
  // Seven lines with book twice leave six words.
  EXPECT_EQ(own.size(), 6u);
  for (const char* word : {"book", "zebras", "lantern", "lanterns", "lighthouse", "lighthouses"}) {
    EXPECT_TRUE(own.contains(word)) << word;
  }
  // Near misses on each side of the stored lengths. "lanternss" shares its first eight bytes with
  // "lanterns", so a lookup that compared only those bytes would wrongly accept it.
  for (std::string_view word : {"boo", "books", "zebra", "lanter", "lanternss", "lighthous", "lighthousess"}) {
    EXPECT_FALSE(own.contains(word)) << word;
  }
  using namespace std::string_view_literals;
  // The sv suffix counts the NUL, so this is a five-byte word. A lookup that pads short words with
  // zeros and forgets the length would take it for "book".
  EXPECT_FALSE(own.contains("book\0"sv));
  EXPECT_FALSE(own.contains("lantern\0\0"sv));
  EXPECT_FALSE(own.contains("lighthouse\0"sv));
  // Each word is offered once, closest first.
  EXPECT_EQ(own.spelling_suggestions("bokk"), (std::vector<std::string_view>{"book"}));
  // Both words are one edit away, dropping the z or turning it into s, so the tie is settled
  // alphabetically.
  EXPECT_EQ(own.spelling_suggestions("lanternz"), (std::vector<std::string_view>{"lantern", "lanterns"}));
}

TEST(SpellingTest, OnlyTheTextOfLinesAndChoicesIsChecked) {
  const std::string text =
      "=== HALL {\n"
      "  :Detective: \"A curous place\"\n"
      "  var note = \"A curous place\"\n"
      "  ~ \"Look at the curous clock\" {}\n"
      "  print(\"curous\")\n"
      "}\n";
  // Lines and columns count from zero and the end column is exclusive. In the second source line
  // two blanks, ":Detective:", a blank, the quote and "A " take bytes 0 to 16, so the word spans
  // 17 to 23.
  const std::vector<Misspelling> found = find_misspellings(text, dictionary(), {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].word, "curous");
  EXPECT_EQ(found[0].line, 1u);
  EXPECT_EQ(found[0].column, 17u);
  EXPECT_EQ(found[0].end_column, 23u);
  EXPECT_EQ(found[1].line, 3u);
  EXPECT_EQ(found[1].column, 17u);
}

TEST(SpellingTest, MarksStandAtTheirLineAndByteColumn) {
  // Lines count line feeds only; columns are bytes from the line's start, a byte-order
  // mark and a carriage return included, and an escaped line feed inside a string starts
  // the next line.
  struct Case {
    std::string text;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
  };
  const Case cases[] = {
      {":: \"a wrold\"", 0, 6},
      {"\xEF\xBB\xBF:: \"a wrold\"", 0, 9},
      {"\xEF\xBB\xBF\n:: \"a wrold\"", 1, 6},
      {"var x = 1\r\n  :: \"a wrold\"", 1, 8},
      {":: \"first\\\nthe wrold\"", 1, 4},
      {":: \"first\\\n\\\nwrold\"", 2, 0},
      {"fork {\n  ~ \"go {x} to the wrold\" {}\n}", 1, 19},
      {":Maid: \"{\"nested wrold\"} recieve\"", 0, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Misspelling> found = find_misspellings(c.text, dictionary(), {});
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(found.empty());
    // The last mark is the one compared, so a case may hold earlier ones: in the nested string
    // case it is "recieve" after the braces, at byte 25.
    EXPECT_EQ(found.back().line, c.line);
    EXPECT_EQ(found.back().column, c.column);
    EXPECT_EQ(found.back().end_column, c.column + found.back().word.size());
  }
}

TEST(SpellingTest, WhichWordsAreLeftAlone) {
  const std::string longest(64, 'q');
  const std::string too_long(65, 'q');
  struct Case {
    std::string line;
    Words marked;
  };
  // The two switch cases differ in layout: a spoken line after a case label is checked when it
  // starts on its own source line, but not when the whole switch sits on one line.
  const Case cases[] = {
      {":: \"Teh end\"", {}},                      // capitalised
      {":: \"teh end\"", {}},                      // under four letters
      {":: \"I recieve it\"", {"recieve"}},
      {":: \"His recieve's end\"", {}},            // an apostrophe inside
      {":: \"words: recieve' and\"", {"recieve"}},  // an apostrophe not followed by a letter ends it
      {":: \"" + longest + "\"", {longest}},
      {":: \"" + too_long + "\"", {}},
      {":: \"Line\\nwrold\"", {"wrold"}},  // the escape is skipped, the word after it checked
      {":Maid: \"Hello {name}, wrold and {x} recieve\"", {"wrold", "recieve"}},
      {"var m = Map{\"a\": \"wrold\"}", {}},  // a colon inside brackets is code
      {"switch mood { 1: :Maid: \"wrold\" }", {}},
      {"switch mood {\n  1: :Maid: \"wrold\"\n  else: :: \"recieve\"\n}", {"wrold", "recieve"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(marked(c.line), c.marked);
  }
}

TEST(SpellingTest, WordsOfOtherLanguagesAreReadWhole) {
  // A word with an accent is one word, and the English list cannot judge it; the English
  // words around it are still read with their own byte columns.
  struct Case {
    std::string line;
    Words marked;
    // Read only when a mark is found, so cases without marks leave it at zero.
    std::uint64_t first_column = 0;
  };
  // Columns count bytes, not characters: the eight Greek letters of the first word take two bytes
  // each, so they fill 4 to 19 and "wrold" starts at 21.
  const Case cases[] = {
      {":Wirt: \"Bitte wählen Sie: auswählen und zurück\"", {}},
      {":: \"Une préférence pour la fenêtre\"", {}},
      {":: \"La canción es pequeña, mañana\"", {}},
      {":: \"Καλημέρα, φίλε μου\"", {}},
      {":: \"cafe\xcc\x81 recieve\"", {"recieve"}, 11},  // a combining accent stays with its letter
      {":: \"wählen recieve\"", {"recieve"}, 12},
      {":: \"Καλημέρα wrold\"", {"wrold"}, 21},
      {":: \"\\é wrold\"", {"wrold"}, 8},  // the escape takes the whole character after it
      {":: \"naïve\xe2\x80\x94wrold\"", {"wrold"}, 13},  // a dash between words is no letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<Misspelling> found = find_misspellings(c.line, dictionary(), {});
    Words words;
    for (const Misspelling& m : found) words.emplace_back(m.word);
    EXPECT_EQ(words, c.marked);
    if (!found.empty()) {
      EXPECT_EQ(found[0].column, c.first_column);
    }
  }
}

TEST(SpellingTest, SuggestionsAreTheClosestWordsBestFirst) {
  const std::vector<std::string_view> suggestions = dictionary().spelling_suggestions("recieve");
  ASSERT_FALSE(suggestions.empty());
  // Swapping the neighbouring i and e is a single edit, which puts this word first.
  EXPECT_EQ(suggestions.front(), "receive");
  EXPECT_LE(suggestions.size(), MAX_SUGGESTIONS);
  // Case is folded before the search, while empty queries and those over 64 letters get no
  // suggestions.
  EXPECT_EQ(dictionary().spelling_suggestions("RECIEVE"), suggestions);
  EXPECT_TRUE(dictionary().spelling_suggestions("").empty());
  EXPECT_TRUE(dictionary().spelling_suggestions(std::string(65, 'a')).empty());
}

// The plain optimal-string-alignment distance, to check the pruned search against.
unsigned osa(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b. The
  // first row and column are pure insertions or deletions.
  std::vector<std::vector<unsigned>> d(a.size() + 1, std::vector<unsigned>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<unsigned>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<unsigned>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two swapped neighbours cost one edit instead of two: "word" against "wrod" gives 1. The
      // bounds on i and j keep the indexes two back from wrapping below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

TEST(SpellingTest, SuggestionsMatchAFullSearchOfTheDictionary) {
  // Every dictionary word, as the embedded list holds them.
  std::vector<std::string_view> words;
  std::string_view list = assets::english_words();
  while (!list.empty()) {
    // The last line may lack a line feed. find then returns npos, which the clamp turns into the
    // rest of the list.
    const std::size_t feed = std::min(list.find('\n'), list.size());
    const std::string_view word = list.substr(0, feed);
    // The same rule the dictionary applies, but without trimming: a line padded with blanks would
    // be left out of this reference.
    if (word.size() >= 4 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      words.push_back(word);
    }
    // Clamped again because removing more than the view holds is undefined.
    list.remove_prefix(std::min(feed + 1, list.size()));
  }
  for (std::string_view query : {"wrod", "recieve", "teh", "houze", "abcdefghij", "quixotec"}) {
    SCOPED_TRACE(query);
    // Queries under five letters allow one edit, longer ones two.
    const unsigned limit = query.size() < 5 ? 1 : 2;
    std::vector<std::pair<unsigned, std::string_view>> expected;
    for (std::string_view word : words) {
      const unsigned distance = osa(word, query);
      if (distance <= limit) expected.emplace_back(distance, word);
    }
    // Pairs order by distance and then alphabetically. Sorting also brings duplicates together for
    // unique, and both steps must precede the cut, or repeats and farther words would take places
    // in the result.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    if (expected.size() > MAX_SUGGESTIONS) expected.resize(MAX_SUGGESTIONS);
    std::vector<std::string_view> expected_words;
    for (const auto& [distance, word] : expected) expected_words.push_back(word);
    EXPECT_EQ(dictionary().spelling_suggestions(query), expected_words);
  }
}

// GoogleTest builds a new fixture for each test, so the store and word sets start empty there but
// persist between the check calls within one.
class SpellCheckTest : public ProjectFolder {
 protected:
  std::vector<std::string> messages(const std::string& file) {
    std::vector<std::string> out;
    // The store gives null for a file without entries, which becomes an empty list here.
    if (const std::vector<FileDiagnostic>* list = store.file(file)) {
      for (const FileDiagnostic& entry : *list) out.push_back(entry.message);
    }
    return out;
  }
  // Runs the checker with this file as the sole changed one. The array only views the name, which
  // outlives the call.
  void check(const std::string& file, bool enabled = true) {
    const std::string_view changed[] = {file};
    check_spelling(io(), store, sets, enabled, root(), changed, {});
  }

  Diagnostics store;
  SpellSets sets;
};

TEST_F(SpellCheckTest, MarksBecomeInfoEntriesOfTheSpellingSource) {
  const std::string file = write("a.vesk", ":Detective: \"A curous place\"\n");
  check(file);
  // Asserted first because the next line dereferences the store's pointer, null when there are no
  // marks.
  ASSERT_EQ(messages(file), Words{"Possible spelling mistake: \"curous\""});
  const FileDiagnostic& entry = store.file(file)->front();
  EXPECT_EQ(entry.severity, lang::Severity::info);
  EXPECT_EQ(entry.source, DiagnosticSource::spelling);
  EXPECT_FALSE(entry.note || entry.help);
  // Nothing in this test loads the word sets, so the check itself did.
  EXPECT_TRUE(sets.loaded);

  // Turning the checker off clears marks already stored instead of leaving them behind.
  check(file, /*enabled=*/false);
  EXPECT_EQ(store.file(file), nullptr);
  // Puts the marks back, so that their absence after the file is deleted shows a real removal.
  check(file);
  std::filesystem::remove(file);
  check(file);  // a file that cannot be read loses its marks
  EXPECT_EQ(store.file(file), nullptr);
}

TEST_F(SpellCheckTest, TheProjectsAcceptedWordsAreLeftAlone) {
  // Accepted words are trimmed and lower-cased, and blank lines are skipped, so "  CUROUS \r"
  // covers "curous".
  write(".brackle/spell_ignore.txt", "  CUROUS \r\n\nwrold\n");
  const std::string file = write("a.vesk", ":: \"curous wrold recieve\"\n");
  check(file);
  EXPECT_EQ(messages(file), Words{"Possible spelling mistake: \"recieve\""});
}

TEST_F(SpellCheckTest, AnAcceptedWordIsAppendedToTheProjectsList) {
  EXPECT_TRUE(accept_spelling_word(io(), sets, root(), "Curous"));
  EXPECT_EQ(read_text_file(spell_ignore_path(root())), "curous\n");
  // Already accepted once lower-cased, so nothing is added. A word with a line feed is refused
  // too, as it would read back as two entries.
  EXPECT_FALSE(accept_spelling_word(io(), sets, root(), "curous"));
  EXPECT_FALSE(accept_spelling_word(io(), sets, root(), "two\nlines"));
  EXPECT_FALSE(accept_spelling_word(io(), sets, root(), ""));
  EXPECT_TRUE(accept_spelling_word(io(), sets, root(), "wrold"));
  EXPECT_EQ(read_text_file(spell_ignore_path(root())), "curous\nwrold\n");
  EXPECT_TRUE(sets.ignored.contains("curous") && sets.ignored.contains("wrold"));

  // The list is only ever appended to: what was there stays.
  write(".brackle/spell_ignore.txt", "# my own words\nzorb");
  EXPECT_TRUE(accept_spelling_word(io(), sets, root(), "glorp"));
  EXPECT_EQ(read_text_file(spell_ignore_path(root())), "# my own words\nzorbglorp\n");
}

TEST_F(SpellCheckTest, TheSuggestionsForAWordAreRemembered) {
  // Set by hand because no check runs here to load it, and the suggestions come from this
  // dictionary.
  sets.dictionary = load_word_list();
  const std::vector<std::string_view> first = sets.suggestions("recieve");
  EXPECT_EQ(sets.suggestions("recieve"), first);
  // The remembered answer must also equal a direct search, not just repeat itself.
  EXPECT_EQ(first, sets.dictionary->spelling_suggestions("recieve"));
}

}  // namespace spelling_test
}  // namespace bh::analysis::test
