// Long deterministic runs of arbitrary keys through the vim emulation and the plain keys:
// whatever is typed, every cursor stays inside the text and undo goes back to the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "key_script.h"

namespace bh::editor {
namespace vim_stress_test {

using testing::TestView;

// Keys that reach every mode and every waiting state, including the prompts.
constexpr std::string_view KEYS[] = {
    "h", "j", "k", "l", "w", "b", "e", "0", "$", "^", "%", "{", "}", "gg", "G", "3", "9", "d", "c", "y",
    "D", "C", "Y", "x", "s", "S", "r", "R", "i", "I", "a", "A", "o", "O", "v", "V", "p", "P", "u", "J",
    "~", "f", "F", "t", "T", ";", ",", "\"", "<lt>", ">", "n", "N", "*", "#", ".", "z", " ", "q",
    "<Esc>", "<Esc>", "<CR>", "<BS>", "<Tab>", "<Del>", "<Up>", "<Down>", "<Left>", "<Right>", "<Home>",
    "<End>", "<PageUp>", "<C-r>", "<C-v>", "<C-z>", "<C-a>", "<C-x>", "<S-Right>", "<C-BS>", "(", ")",
    "{", ":", "/", ":s/a/b/g<CR>", ":%s/ /-/<CR>", ":3<CR>", "/a<CR>", "65535", ":99999999999999999999<CR>",
};

struct StressStart {
  const char* name;
  std::string text;
  std::uint32_t seeds;
};

TEST(VimStress, ArbitraryKeysKeepCursorsInsideTheText) {
  config::HotkeyTable hotkeys = config::default_hotkeys();
  hotkeys[config::action_index(config::AppAction::replace)].chord = {};  // let Ctrl+R reach vim
  const StressStart starts[] = {
      {"plain and two-byte text", "alpha beta\n  (gamma) {delta}\n\n\tepsilon \xC3\xA9t\xC3\xA9\nzeta", 12},
      {"an empty buffer", "", 4},
      {"broken UTF-8", "\xFF\xFE\xC3\n\xE2\x82 a\n(\xC3)\x80\x80\n\xF0\x9F\x98", 4},
  };
  for (const StressStart& s : starts) {
    for (std::uint32_t seed = 1; seed <= s.seeds; ++seed) {
      SCOPED_TRACE(::testing::Message() << s.name << ", seed " << seed);
      TestView t;
      const std::string& start = s.text;
      t.load("|" + start);
      t.clipboard.text = "clip\n  board";
      std::uint64_t state = seed;
      for (int i = 0; i < 500; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::string_view key = KEYS[(state >> 33) % std::size(KEYS)];
        t.keys(key, hotkeys);
        for (const Cursor& cursor : t.buffer.cursors()) {
          ASSERT_LT(cursor.line, t.buffer.line_count()) << "after key " << i << " " << key;
          ASSERT_LE(cursor.column, t.buffer.line_length(cursor.line)) << "after key " << i << " " << key;
        }
      }
      t.keys("<Esc><Esc>");
      ASSERT_LT(t.buffer.journal().undo_entries().size(), UNDO_LIMIT) << "the whole history is kept";
      while (!t.buffer.journal().undo_entries().empty()) undo(t.buffer);
      EXPECT_EQ(buffer_text(t.buffer), start);
    }
  }
}

}  // namespace vim_stress_test
}  // namespace bh::editor
