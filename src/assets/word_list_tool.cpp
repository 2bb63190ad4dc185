// Build-time tool: merges system word lists into the spell checker's dictionary. Usage:
//
//   bh_wordlist <output.txt> <input> [<input> ...]
//
// The checker looks up only lower-case words of four letters or more, so only lines made
// of 4 to 31 letters a to z are kept (names, possessives and accented words drop out);
// they are sorted and each is written once, followed by a line feed. Merging an American
// and a British list lets both spellings of a word through ("harbor" and "harbour").

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tool_files.h"

namespace {

constexpr std::size_t SHORTEST = 4;
constexpr std::size_t LONGEST = 31;

bool is_dictionary_word(std::string_view line) {
  if (line.size() < SHORTEST || line.size() > LONGEST) return false;
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bh_wordlist <output.txt> <input> [<input> ...]\n";
    return 2;
  }
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
    std::string text;
    if (!bh::assets::tools::read_whole_file(argv[i], text)) {
      std::cerr << "bh_wordlist: cannot read " << argv[i] << "\n";
      return 1;
    }
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string_view word = trimmed(std::string_view(text).substr(start, end - start));
      if (is_dictionary_word(word)) words.emplace_back(word);
      start = end + 1;
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::string list;
  for (const std::string& word : words) list.append(word).push_back('\n');
  return bh::assets::tools::write_file_replacing(argv[1], list, "bh_wordlist") ? 0 : 1;
}
