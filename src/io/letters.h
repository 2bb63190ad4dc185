#pragma once
// Which code points are letters, for the places that read text as words of any script
// (the spell checker). A letter here is what Unicode files as a letter or as a mark: the
// combining accents and vowel signs belong to the letter they follow, so a word written
// with "e" and a combining acute is one word, as is "wählen" or "καλημέρα".

namespace bh::io {

// ASCII a to z and A to Z, and above ASCII every letter and mark of Unicode 14.0.
bool is_letter(char32_t code_point) noexcept;

}  // namespace bh::io
