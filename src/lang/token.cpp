/*
 * Looks up the two texts shown for a token kind. Both tables expand the BH_TOKEN_TAGS list that
 * also makes the enum, so a tag's numeric value is its index in each.
 */
#include "lang/token.h"

#include <array>

namespace bh::lang {

namespace {

constexpr std::array<std::string_view, TOKEN_TAG_COUNT> LEXEMES = {
#define BH_TOKEN_TAG_LEXEME(id, name, lexeme) lexeme,
    BH_TOKEN_TAGS(BH_TOKEN_TAG_LEXEME)
#undef BH_TOKEN_TAG_LEXEME
};

constexpr std::array<std::string_view, TOKEN_TAG_COUNT> NAMES = {
#define BH_TOKEN_TAG_NAME(id, name, lexeme) name,
    BH_TOKEN_TAGS(BH_TOKEN_TAG_NAME)
#undef BH_TOKEN_TAG_NAME
};

}  // namespace

std::string_view token_lexeme(TokenTag tag) noexcept {
  const auto index = static_cast<std::size_t>(tag);
  // A TokenTag is one byte and could hold 74 to 255, beyond the table.
  return index < LEXEMES.size() ? LEXEMES[index] : std::string_view("[illegal]");
}

std::string_view token_tag_name(TokenTag tag) noexcept {
  const auto index = static_cast<std::size_t>(tag);
  return index < NAMES.size() ? NAMES[index] : std::string_view("illegal");
}

}  // namespace bh::lang
