/*
 * Checks the path from vimrc text to a filled keymap, the messages given for bad lines, and the
 * wording of command labels. Most tests hand text straight to parse_vimrc with a fresh keymap,
 * while the VimrcLoad tests go through a real file and also read the log. Parsing stops at the
 * first bad line, leaving its number and message in the keymap beside the mappings already read.
 * Expected values are built with small helpers so that whole chords and mappings can be compared
 * at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "config/vim_keymap.h"
#include "config_fixture.h"

namespace bh::config {
namespace vimrc_test {

using test::ConfigFolder;

// The flag order is ctrl, shift, alt, gui, so a Super chord has to spell out three false values
// first.
KeyChord chord(std::uint8_t key, bool ctrl = false, bool shift = false, bool alt = false, bool gui = false) {
  return KeyChord{key, ctrl, shift, alt, gui};
}

// Appends the keys through key_count, leaving the other slots at their defaults. The caller must
// not pass more keys than m.keys holds; the longest sequence used here has three.
VimMapping mapping(std::initializer_list<KeyChord> keys, VimTargetKind kind, std::uint8_t value, std::uint8_t mode) {
  VimMapping m;
  for (const KeyChord& k : keys) m.keys[m.key_count++] = k;
  m.target_kind = kind;
  m.target_value = value;
  m.mode = mode;
  return m;
}

// A mapping stores its target as one byte whose meaning depends on target_kind, so values of
// several enums pass through this cast.
template <typename E>
std::uint8_t v(E e) {
  return static_cast<std::uint8_t>(e);
}

// Without BH_SOURCE_DIR the path is relative to the working directory, so the tests must then be
// run from the source root.
std::string data_path(const std::string& name) {
  const char* root = std::getenv("BH_SOURCE_DIR");
  return std::string(root != nullptr ? root : ".") + "/tests/config/data/" + name;
}

TEST(Vimrc, FixtureWithEveryKindOfLine) {
  VimKeymap keymap;
  parse_vimrc(keymap, test::read_text_file(data_path("mappings.vimrc")));
  ASSERT_FALSE(keymap.has_error) << keymap.error_line << ": " << keymap.error_message;
  EXPECT_EQ(keymap.line_numbers, VimLineNumbers::relative);
  EXPECT_FALSE(keymap.incsearch);
  // The fixture's leader is Space, which is why the leader mappings below are expected to begin
  // with chord(' ').
  EXPECT_EQ(keymap.leader, chord(key::SPACE));
  using K = VimTargetKind;
  namespace m = vim_mode_mask;
  // The order matters, since mappings are compared by index with the order in which the parser
  // stored them.
  const VimMapping expected[] = {
      mapping({chord('H')}, K::motion, v(VimMotion::first_non_blank), m::NORMAL_VISUAL),
      mapping({chord('L')}, K::motion, v(VimMotion::line_end), m::NORMAL),
      mapping({chord('q')}, K::vim_action, v(VimAction::escape), m::VISUAL),
      mapping({chord('U')}, K::vim_action, v(VimAction::redo), m::NORMAL),
      mapping({chord(' '), chord('w')}, K::ex_command, v(VimExCommand::write), m::NORMAL),
      mapping({chord(' '), chord('f'), chord('r')}, K::app_action, v(AppAction::find_references), m::NORMAL),
      mapping({chord('s', false, false, false, true)}, K::app_action, v(AppAction::save), m::INSERT),
      mapping({chord('s', true)}, K::app_action, v(AppAction::save), m::INSERT),
      mapping({chord('g'), chord('x')}, K::ex_command, v(VimExCommand::vimrc), m::NORMAL),
      mapping({chord('x', true, true)}, K::vim_operator, v(VimOperator::del), m::NORMAL),
      mapping({chord('a'), chord('b'), chord('c')}, K::vim_action, v(VimAction::delete_char), m::NORMAL),
      mapping({chord(key::TAB, false, true)}, K::app_action, v(AppAction::prev_tab), m::NORMAL),
      mapping({chord(key::UP, false, false, true)}, K::ex_command, v(VimExCommand::force_quit), m::NORMAL_VISUAL),
  };
  // Has to be fatal: with fewer mappings than expected, the loop would index past the end of the
  // vector.
  ASSERT_EQ(keymap.mappings.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keymap.mappings[i], expected[i]);
  }
}

TEST(Vimrc, TheFirstBadLineStopsWithItsMessage) {
  struct Case {
    std::string text;
    std::uint64_t line;
    std::string message;
  };
  const Case cases[] = {
      {"nnoremap <Leader>s :action save", 1, "<Leader> used but no leader is set"},
      {"noremap H ^#", 1, "unknown action '^#'"},
      {"nnoremap x :wa", 1, "unknown ex-command ':wa'"},
      {"nnoremap x :wa<CR>", 1, "unknown ex-command ':wa'"},
      {"inoremap jk :action save", 1, "inoremap mappings must be a single key"},
      {"inoremap <C-d> :action duplicate_line", 1, "app action 'duplicate_line' is not allowed in insert mode"},
      {"inoremap <C-d> x", 1, "inoremap only accepts ':action <name>' targets"},
      {"nnoremap <F13> x", 1, "unknown special key '<F13>'"},
      {"foo bar", 1, "unknown command 'foo'"},
      {"set", 1, "missing argument for 'set'"},
      {"set wrap", 1, "unknown set option 'wrap'"},
      {"leader", 1, "missing key after 'leader'"},
      {"leader ab", 1, "invalid leader key 'ab'"},
      {"leader <Nope>", 1, "invalid leader key '<Nope>'"},
      {"nnoremap", 1, "missing key sequence after 'nnoremap'"},
      {"nnoremap <C-x :w", 1, "unterminated '<' in '<C-x'"},
      {"nnoremap x", 1, "missing action for 'x'"},
      {"nnoremap x :action", 1, "missing action name after ':action'"},
      {"nnoremap x :action Save", 1, "unknown app action 'Save'"},
      {"nnoremap x q", 1, "'q' has no built-in action"},
      {"nnoremap x <CR>", 1, "bare <CR> is not a valid action"},
      {"nnoremap x <Tab>", 1, "'<Tab>' is not valid as an action"},
      {"nnoremap x <Nope>", 1, "unknown special key '<Nope>'"},
      {"nnoremap x jump", 1, "unknown action 'jump'"},
      {"nnoremap \xC3\xA9 x", 1, "failed to parse keys '\xC3\xA9'"},
      {"\n# comment\n\n  \"another\nnnoremap x jump", 5, "unknown action 'jump'"},
      {"nnoremap a x\nnnoremap b jump\nnnoremap c x", 2, "unknown action 'jump'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VimKeymap keymap;
    parse_vimrc(keymap, c.text);
    ASSERT_TRUE(keymap.has_error);
    EXPECT_EQ(keymap.error_line, c.line);
    EXPECT_EQ(keymap.error_message, c.message);
  }
  // Parses the last case again to look at the mappings: a is stored, b fails, and c is never
  // reached, which leaves one.
  VimKeymap kept;
  parse_vimrc(kept, "nnoremap a x\nnnoremap b jump\nnnoremap c x");
  EXPECT_EQ(kept.mappings.size(), 1u);  // the mapping before the bad line stays
}

// An unknown word is quoted in the message by its first 60 characters followed by "...", so a line
// of ten million characters doesn't end up whole in the keymap. Both places that quote a word are
// tried, the action and the command.
TEST(Vimrc, HugeLinesKeepABoundedMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string word(10'000'000, 'w');
  const Case cases[] = {
      {"nnoremap x " + word, "unknown action '" + std::string(60, 'w') + "...'"},
      {word + " a b", "unknown command '" + std::string(60, 'w') + "...'"},
  };
  for (const Case& c : cases) {
    VimKeymap keymap;
    parse_vimrc(keymap, c.text);
    EXPECT_EQ(keymap.error_message, c.message);
  }
  // Words past the right side are never looked at, however many there are.
  std::string many = "nnoremap a x";
  // Adds a million extra words, two characters each, after a mapping that is already complete.
  for (int i = 0; i < 1'000'000; ++i) many += " y";
  VimKeymap keymap;
  parse_vimrc(keymap, many);
  EXPECT_FALSE(keymap.has_error) << keymap.error_message;
  EXPECT_EQ(keymap.mappings.size(), 1u);
}

// The recursive forms nmap, imap, vmap and map are skipped without an error, even when their
// arguments are missing, as in "vmap q" and "map". The one mapping counted comes from the last
// line, whose carriage return must not become part of the action x.
TEST(Vimrc, QuietLines) {
  VimKeymap keymap;
  parse_vimrc(keymap, "nmap a b\r\nimap x y\n\t\n# c\n\" d\nvmap q\nmap\nnnoremap a x\r\n");
  EXPECT_FALSE(keymap.has_error) << keymap.error_message;
  EXPECT_EQ(keymap.mappings.size(), 1u);
}

// Names and modifier letters match in either case, but a plain letter keeps its own, so <c-X>
// gives 'X'. Shift is folded into a letter (<S-a> is 'A') and dropped for 1, Esc, Space and Enter,
// but stays a flag on Tab, on F3 and beside Ctrl. Function keys are 0x80 plus their number, so F12
// is 0x8C, while F0 and F13 are refused. In <C--> the second hyphen is the key itself.
TEST(Vimrc, SpecialKeyNames) {
  const std::pair<const char*, std::optional<KeyChord>> cases[] = {
      {"<C-S-x>", chord('x', true, true)},
      {"<S-a>", chord('A')},
      {"<S-1>", chord('1')},
      {"<D-s>", chord('s', false, false, false, true)},
      {"<C-s>", chord('s', true)},
      {"<c-X>", chord('X', true)},
      {"<s-TAB>", chord(key::TAB, false, true)},
      {"<S-Esc>", chord(key::ESCAPE)},
      {"<S-Space>", chord(key::SPACE)},
      {"<S-CR>", chord(key::ENTER)},
      {"<S-F3>", chord(0x83, false, true)},
      {"<F12>", chord(0x8C)},
      {"<f1>", chord(0x81)},
      {"<A-Up>", chord(key::UP, false, false, true)},
      {"<C-->", chord('-', true)},
      {"<return>", chord(key::ENTER)},
      {"<F13>", std::nullopt},
      {"<F0>", std::nullopt},
      {"<Leader>", std::nullopt},
      {"<>", std::nullopt},
      {"<ab>", std::nullopt},
      {"<X-a>", std::nullopt},
      {"x", std::nullopt},
  };
  for (auto [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_vim_special_key(text), expected);
  }
}

TEST(Vimrc, DefaultTextLoadsNoMapping) {
  std::string_view text = default_vimrc_text();
  EXPECT_TRUE(text.starts_with("# Brackle Vim Configuration - .bracklevimrc\n"));
  // Pins the exact number of lines, so adding or removing a line in the default text means
  // updating this count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 519);
  VimKeymap keymap;
  parse_vimrc(keymap, text);
  EXPECT_FALSE(keymap.has_error) << keymap.error_line << ": " << keymap.error_message;
  EXPECT_TRUE(keymap.mappings.empty());
  // Ctrl chords are written with the Ctrl prefix, so copying one maps Ctrl, not Super.
  std::size_t hotkeys = text.find("DEFAULT APP HOTKEYS");
  // Searching from the hotkeys heading onward skips an earlier mention of EX-COMMANDS, which would
  // make the length below wrap around.
  std::size_t next = text.find("EX-COMMANDS", hotkeys);
  EXPECT_EQ(text.substr(hotkeys, next - hotkeys).find("<D-"), std::string_view::npos);
}

// Strips the comment sign from the example lines and parses the result, so an example that a user
// copies can't have gone stale. Only the text from the EXAMPLE MAPPINGS heading onward is used.
TEST(Vimrc, DefaultTextExamplesParseWhenUncommented) {
  std::string_view text = default_vimrc_text();
  std::istringstream in{std::string(text.substr(text.find("EXAMPLE MAPPINGS")))};
  std::string uncommented;
  std::string line;
  std::size_t examples = 0;
  while (std::getline(in, line)) {
    if (!line.starts_with("# ")) continue;
    std::string body = line.substr(2);
    bool command = false;
    // The trailing space in each word keeps prose such as "settings" from being taken for a
    // command.
    for (const char* word : {"set ", "leader ", "noremap ", "nnoremap ", "vnoremap ", "inoremap "}) {
      command = command || body.starts_with(word);
    }
    if (!command) continue;
    uncommented += body + "\n";
    ++examples;
  }
  VimKeymap keymap;
  parse_vimrc(keymap, uncommented);
  EXPECT_FALSE(keymap.has_error) << keymap.error_line << ": " << keymap.error_message;
  // Guards against a change of layout that would leave the loop matching few lines or none, with
  // little left to check.
  EXPECT_GT(examples, 30u);
  EXPECT_EQ(keymap.mappings.size(), examples - 3);  // two set lines and one leader line
}

// The same byte can stand for a different command under each target kind, so one label of every
// kind is looked up.
TEST(Vimrc, Labels) {
  EXPECT_EQ(vim_command_label(VimTargetKind::motion, v(VimMotion::bracket_match)), "Matching Bracket");
  EXPECT_EQ(vim_command_label(VimTargetKind::vim_operator, v(VimOperator::yank)), "Yank");
  EXPECT_EQ(vim_command_label(VimTargetKind::vim_action, v(VimAction::enter_command)), "Command Mode");
  EXPECT_EQ(vim_command_label(VimTargetKind::app_action, v(AppAction::save)), "Save");
  EXPECT_EQ(vim_command_label(VimTargetKind::ex_command, v(VimExCommand::vimrc)), "Open .bracklevimrc");
}

class VimrcLoad : public ConfigFolder {};

TEST_F(VimrcLoad, LoadsLogsAndReloads) {
  write(".bracklevimrc", "set rnu\nleader ,\nnnoremap <Leader>w :w\nnnoremap H ^\n");
  VimKeymap keymap;
  EXPECT_TRUE(load_vimrc(keymap, io::system_io(), dir()));
  EXPECT_EQ(keymap.mappings.size(), 2u);
  EXPECT_EQ(keymap.line_numbers, VimLineNumbers::relative);

  write(".bracklevimrc", "nnoremap a x\nnnoremap b nowhere\n");
  EXPECT_TRUE(load_vimrc(keymap, io::system_io(), dir()));
  EXPECT_EQ(keymap.mappings.size(), 1u);  // the earlier mappings are gone
  EXPECT_EQ(keymap.line_numbers, VimLineNumbers::number);
  EXPECT_EQ(keymap.leader, KeyChord{});
  EXPECT_TRUE(keymap.has_error);

  std::vector<std::string> lines = logged();
  // One line comes from the first load and two from the second, where the warning precedes the
  // count of mappings kept.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[info] [vim] keymap loaded: 2 mappings");
  EXPECT_EQ(lines[1], "[warning] [vim] .bracklevimrc line 2: unknown action 'nowhere'");
  EXPECT_EQ(lines[2], "[info] [vim] keymap loaded: 1 mappings");
}

// The keymap is filled first, so the empty mappings afterwards prove a reset and not just an
// untouched keymap.
TEST_F(VimrcLoad, MissingFileResetsTheKeymapSilently) {
  write(".bracklevimrc", "nnoremap a x\n");
  VimKeymap keymap;
  ASSERT_TRUE(load_vimrc(keymap, io::system_io(), dir()));
  std::filesystem::remove(file(".bracklevimrc"));
  EXPECT_FALSE(load_vimrc(keymap, io::system_io(), dir()));
  EXPECT_TRUE(keymap.mappings.empty());
  EXPECT_FALSE(keymap.initialized);
  EXPECT_EQ(logged().size(), 1u);  // only the first load
}

// A file that maps nothing still counts as loaded, so it returns true and logs its zero, unlike a
// missing file.
TEST_F(VimrcLoad, DefaultTextLogsZeroMappings) {
  write(".bracklevimrc", default_vimrc_text());
  VimKeymap keymap;
  EXPECT_TRUE(load_vimrc(keymap, io::system_io(), dir()));
  EXPECT_EQ(logged(), (std::vector<std::string>{"[info] [vim] keymap loaded: 0 mappings"}));
}

}  // namespace vimrc_test
}  // namespace bh::config
