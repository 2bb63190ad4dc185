/*
 * Checks where deleted and yanked text is stored and what a later read by register name gives
 * back. Stores go through one fixture helper into a set of registers and an in-memory clipboard,
 * and the tests then look at both directly or read them through the register functions. The two
 * are linked: many stores also write the clipboard, and a read of the unnamed register weighs the
 * clipboard's text against its own. Order matters, since each store builds on the state the
 * earlier ones left.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/registers.h"

namespace bh::editor {
namespace registers_test {

// Each test gets a new fixture, so registers and clipboard start out empty.
struct RegistersTest : ::testing::Test {
  Registers registers;
  MemoryClipboard clipboard;
  void store(std::optional<char> name, bool is_delete, std::string_view text, bool linewise) {
    register_store(registers, clipboard, name, is_delete, text, linewise);
  }
};

TEST_F(RegistersTest, LinewiseDeleteShiftsTheHistory) {
  store(std::nullopt, true, "old\n", true);
  store(std::nullopt, false, "yanked", false);
  store(std::nullopt, true, "x", false);
  // Of the earlier stores only "old\n" entered the history, so this delete moves it from slot 0 to
  // slot 1. The yank and the one-character delete went to their own registers and shift nothing.
  store(std::nullopt, true, "line\n", true);  // vim dd
  EXPECT_EQ(registers.unnamed, (Register{"line\n", true}));
  EXPECT_EQ(registers.numbered[0], (Register{"line\n", true}));
  EXPECT_EQ(registers.numbered[1], (Register{"old\n", true}));
  EXPECT_EQ(registers.small_delete, (Register{"x", false}));
  EXPECT_EQ(registers.yank, (Register{"yanked", false}));
  EXPECT_EQ(clipboard.text, "line\n");
}

TEST_F(RegistersTest, WhereDeletesAndYanksGo) {
  struct Case {
    const char* name;
    std::optional<char> reg;
    bool is_delete;
    const char* text;
    bool linewise;
    bool small_delete;
    bool history;
    bool yank;
    bool clipboard;
  };
  // The four flags after linewise say which places must hold the text afterwards. In the second
  // row the text is charwise, but its line feed sends it to the history instead of the
  // small-delete register.
  const Case cases[] = {
      {"a small delete (vim x)", std::nullopt, true, "c", false, true, false, false, true},
      {"a charwise delete across lines", std::nullopt, true, "a\nb", false, false, true, false, true},
      {"a yank", std::nullopt, false, "word", false, false, false, true, true},
      {"a yank into a named register skips the clipboard", 'a', false, "word", false, false, false, true, false},
      {"the clipboard register", '+', false, "word", false, false, false, true, true},
      {"the unnamed register named as such", '"', false, "word", false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are reset for each row, as text left by an earlier row could match; "word" is used in
    // several.
    registers = Registers{};
    clipboard = MemoryClipboard{};
    store(c.reg, c.is_delete, c.text, c.linewise);
    EXPECT_EQ(registers.unnamed.text, c.text);
    EXPECT_EQ(registers.small_delete.text == c.text, c.small_delete);
    EXPECT_EQ(registers.numbered[0].text == c.text, c.history);
    EXPECT_EQ(registers.yank.text == c.text, c.yank);
    EXPECT_EQ(clipboard.text == c.text, c.clipboard);
  }
}

TEST_F(RegistersTest, BlackHoleTouchesNothing) {
  store(std::nullopt, false, "keep", false);
  store('_', true, "gone\n", true);
  EXPECT_EQ(registers.unnamed.text, "keep");
  EXPECT_TRUE(registers.numbered[0].text.empty());
  EXPECT_EQ(clipboard.text, "keep");
  // The single write is the first yank's, so the delete did not even rewrite the clipboard with
  // the same text.
  EXPECT_EQ(clipboard.writes, 1);
}

TEST_F(RegistersTest, UpperCaseAppends) {
  store('a', false, "foo", false);
  // Appending linewise text to charwise "foo" puts a line feed between them and makes the whole
  // register linewise.
  store('A', false, "bar", true);
  EXPECT_EQ(registers.named[0], (Register{"foo\nbar", true}));
  store('B', false, "first", false);  // appending to an empty register just stores
  EXPECT_EQ(registers.named[1], (Register{"first", false}));
  store('c', false, "x\n", true);
  store('C', false, "y\n", true);  // no second line feed when the text ends in one
  EXPECT_EQ(registers.named[2].text, "x\ny\n");
  // Reading by the upper-case name gives the same register as the lower-case one.
  EXPECT_EQ(register_read(registers, clipboard, 'A'), (RegisterText{"foo\nbar", true}));
}

TEST_F(RegistersTest, UnnamedPrefersAChangedClipboard) {
  // The clipboard holds bare text, so whether a paste is linewise can only come from the register,
  // and only while the two texts agree.
  store(std::nullopt, false, "line\n", true);
  // The clipboard still holds the yank: the paste is linewise again.
  EXPECT_EQ(register_read(registers, clipboard, std::nullopt), (RegisterText{"line\n", true}));
  // Another program put different text there: it is pasted charwise.
  clipboard.text = "other";
  EXPECT_EQ(register_read(registers, clipboard, '"'), (RegisterText{"other", false}));
  // An empty clipboard falls back to the register.
  clipboard.text.clear();
  EXPECT_EQ(read_unnamed_register(registers, clipboard), (RegisterText{"line\n", true}));
}

TEST_F(RegistersTest, AYankIntoTheUnnamedRegisterReadsBack) {
  // If the store skipped the clipboard, this differing text would win over the register on the
  // read below.
  clipboard.text = "from another program";
  store('"', false, "yanked\n", true);
  EXPECT_EQ(register_read(registers, clipboard, '"'), (RegisterText{"yanked\n", true}));
}

TEST_F(RegistersTest, ReadsByName) {
  store(std::nullopt, true, "x", false);
  registers.search.text = "needle";
  // Set after the store, because the delete of "x" wrote the clipboard as well.
  clipboard.text = "clip";
  EXPECT_EQ(register_read(registers, clipboard, '-').text, "x");
  EXPECT_EQ(register_read(registers, clipboard, '/').text, "needle");
  EXPECT_EQ(register_read(registers, clipboard, '*'), (RegisterText{"clip", false}));
  EXPECT_EQ(register_read(registers, clipboard, 'b'), RegisterText{});
  EXPECT_EQ(register_read(registers, clipboard, '_'), RegisterText{});
  EXPECT_EQ(register_read(registers, clipboard, '!'), RegisterText{});
  clipboard.text.clear();
  // Unlike the unnamed register, an empty clipboard read by name does not fall back, though the
  // unnamed register still holds "x".
  EXPECT_EQ(register_read(registers, clipboard, '+'), RegisterText{});
}

TEST(Registers, NamesAndListingOrder) {
  for (char c : std::string("\"*+-/_09azAZ")) EXPECT_TRUE(is_register_name(c)) << c;
  for (char c : std::string("!.= ")) EXPECT_FALSE(is_register_name(c)) << c;
  std::string order;
  // Empty registers are listed too, letters once in lower case; the clipboard names and the black
  // hole are left out.
  for_each_register(Registers{}, [&](char name, const Register&) { order.push_back(name); });
  EXPECT_EQ(order, "\"0123456789-abcdefghijklmnopqrstuvwxyz/");
}

}  // namespace registers_test
}  // namespace bh::editor
