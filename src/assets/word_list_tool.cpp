// Build-time tool: merges system word lists into the spell checker's dictionary. Usage:
//
//   bh_wordlist <output.txt> <input> [<input> ...]
//
// The checker looks up only lower-case words of four letters or more, so only lines made
// of 4 to 31 letters a to z are kept (names, possessives and accented words drop out);
// they are sorted and each is written once, followed by a line feed. Merging an American
// and a British list lets both spellings of a word through ("harbor" and "harbour").
// The output is written to a temporary name and renamed, so a failed run never leaves a
// half-written list behind for the next build to pick up.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t SHORTEST = 4;
constexpr std::size_t LONGEST = 31;

bool is_dictionary_word(const std::string& line) {
  if (line.size() < SHORTEST || line.size() > LONGEST) return false;
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bh_wordlist <output.txt> <input> [<input> ...]\n";
    return 2;
  }
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "bh_wordlist: cannot read " << argv[i] << "\n";
      return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t end = line.find_last_not_of(" \t\r");
      line.erase(end == std::string::npos ? 0 : end + 1);
      line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
      if (is_dictionary_word(line)) words.push_back(line);
    }
    if (in.bad()) {
      std::cerr << "bh_wordlist: cannot read " << argv[i] << "\n";
      return 1;
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());

  const std::string output = argv[1];
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& word : words) out << word << '\n';
    out.flush();
    if (!out) {
      std::cerr << "bh_wordlist: cannot write " << temporary << "\n";
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << "bh_wordlist: cannot rename " << temporary << " to " << output << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
