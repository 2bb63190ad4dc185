/*
 * Checks the settings file from text to running state and back. `parse_settings_json` turns text
 * into a Settings record or an error; `load_settings` wraps it, falls back to the defaults, clamps
 * numbers into their ranges and logs what it did. At start-up the record is copied into the live
 * settings and tables, and `build_settings_for_save` gathers a new record from those and from the
 * window's own values. Tests on `SettingsLoad` work in a temporary folder and compare log lines,
 * whose order and number are part of what is checked. Some tests use an Io with one call replaced
 * to force failures that a real disk seldom gives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <type_traits>
#include <variant>

#include "config/actions.h"
#include "config/json_values.h"
#include "config/settings.h"
#include "config/settings_save.h"
#include "config/settings_table.h"
#include "config_fixture.h"
#include "io/forwarding_io.h"

namespace bh::config {
namespace settings_test {

using test::ConfigFolder;

// The defaults with `save` moved to Ctrl+Q and `find` shown in the shortcut helper.
constexpr std::string_view EXAMPLE_FILE = R"({
  "window_width": 1920,
  "window_height": 1080,
  "theme_name": "Nord",
  "sidebar_width": 250,
  "font_size": 14,
  "ui_font_size": 15,
  "tab_width": 4,
  "minimap_enabled": true,
  "sticky_scroll_enabled": true,
  "diagnostic_peek_auto_show": "error_only",
  "format_on_save": true,
  "stamp_ids_on_save": false,
  "vim_mode_enabled": false,
  "skip_collapsed_ids": false,
  "highlight_cursor_line": false,
  "highlight_cursor_line_number": false,
  "shortcut_helper_enabled": false,
  "spell_check_enabled": true,
  "update_check_enabled": true,
  "update_skipped_version": "",
  "update_last_check_unix": 0,
  "hotkey_overrides": [
    {
      "action": "save",
      "char": 113,
      "ctrl": true,
      "shift": false,
      "alt": false,
      "gui": false
    }
  ],
  "helper_visibility_overrides": [
    {
      "action": "find",
      "hidden": false
    }
  ]
})";

// The overrides are collected from changed tables and not written by hand, so comparing with
// EXAMPLE_FILE also checks what collecting yields. The 'q' set here appears in the file as its
// character code, 113, and the helper flag 0 as `"hidden": false`.
Settings example_settings() {
  HotkeyTable hotkeys = default_hotkeys();
  HelperFlags helper = default_helper_visibility();
  hotkeys[action_index(AppAction::save)].chord = KeyChord{'q', true};
  helper[action_index(AppAction::find)] = 0;
  Settings settings;
  settings.hotkey_overrides = collect_hotkey_overrides(hotkeys);
  settings.helper_visibility_overrides = collect_helper_overrides(helper);
  return settings;
}

// The comparison is exact, so key order, indentation and the missing newline at the end of the
// file are all fixed by it.
TEST(SettingsFile, DefaultsWithTwoOverridesWriteTheDocumentedLayout) {
  EXPECT_EQ(format_settings_json(example_settings()), EXAMPLE_FILE);
}

TEST(SettingsFile, DefaultsLeaveOutBothListKeys) {
  std::string text = format_settings_json(default_settings());
  EXPECT_EQ(text.find("hotkey_overrides"), std::string::npos);
  EXPECT_EQ(text.find("helper_visibility_overrides"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"update_last_check_unix\": 0\n}"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);  // 21 keys plus the closing brace
}

TEST(SettingsFile, WrittenRecordsReadBackUnchanged) {
  Settings settings = example_settings();
  settings.theme_name = "Caf\xC3\xA9 \"dark\"\n";
  // The length is given because these are raw bytes, 0xFF, 0x01 and 'v'. A JSON string cannot
  // carry 0xFF as it stands, so the writer falls back to a list of numbers: 255, 1, 118.
  settings.update_skipped_version = std::string("\xFF\x01v", 3);  // not UTF-8: written as bytes
  settings.sidebar_width = 257.5f;
  settings.update_last_check_unix = -42;
  settings.diagnostic_peek_auto_show = DiagnosticPeekMode::warn_and_error;
  // The file layer keeps an action name it does not know; such names are skipped when overrides
  // are applied to a table, not when they are read.
  settings.hotkey_overrides.push_back(HotkeyOverride{"no_such_action", 0, false, true, true, true});
  std::string text = format_settings_json(settings);
  EXPECT_NE(text.find("\"update_skipped_version\": [\n    255,\n    1,\n    118\n  ]"), std::string::npos) << text;
  Result<Settings> read = parse_settings_json(text);
  ASSERT_TRUE(read.ok()) << error_name(read.error());
  EXPECT_EQ(*read, settings);
}

// One text for the parser. A case with an `error` leaves `check` empty, because the loop moves on
// before calling it; a case without one must set it, since calling an empty std::function throws.
struct ParseCase {
  const char* name;
  std::string text;
  std::optional<Error> error;                   // expected failure, or success
  std::function<void(const Settings&)> check;  // on success
};

TEST(SettingsFile, TypedReadingRules) {
  // The size is captured by value, because the returned check runs long after this call has ended.
  auto font = [](int size) { return [size](const Settings& s) { EXPECT_EQ(s.font_size, size); }; };
  auto peek = [](DiagnosticPeekMode mode) {
    return [mode](const Settings& s) { EXPECT_EQ(s.diagnostic_peek_auto_show, mode); };
  };
  // A number may also come as a string or with a fraction or exponent, as long as its value is
  // whole: 20.0, 2e1 and "2.0e1" all give 20, while 14.5 is refused. What the field's type cannot
  // hold is an Overflow, so 256 fails here, whereas 200 would parse and be clamped later by
  // `load_settings`. A repeated key is refused even when both values agree. Keys are matched with
  // their case, so `Tab_Width` counts as unknown and is skipped.
  const ParseCase cases[] = {
      {"empty", "", Error::UnexpectedEndOfInput, {}},
      {"blank", " \n\t ", Error::UnexpectedEndOfInput, {}},
      {"empty object", "{}", std::nullopt, [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
      {"malformed", "{\"font_size\": }", Error::SyntaxError, {}},
      {"second object", "{} {}", Error::SyntaxError, {}},
      {"stray letter", "{}x", Error::SyntaxError, {}},
      {"array at top", "[1, 2]", Error::UnexpectedToken, {}},
      {"duplicate key", "{\"font_size\": 12, \"tab_width\": 3, \"font_size\": 12}", Error::DuplicateField, {}},
      {"duplicate in item", R"({"hotkey_overrides": [{"action": "save", "action": "find"}]})", Error::DuplicateField, {}},
      {"font 300", "{\"font_size\": 300}", Error::Overflow, {}},
      {"font 14.5", "{\"font_size\": 14.5}", Error::InvalidNumber, {}},
      {"font -1", "{\"font_size\": -1}", Error::Overflow, {}},
      {"font 20.0", "{\"font_size\": 20.0}", std::nullopt, font(20)},
      {"font 2e1", "{\"font_size\": 2e1}", std::nullopt, font(20)},
      {"font string", "{\"font_size\": \"20\"}", std::nullopt, font(20)},
      {"font string 2.0e1", "{\"font_size\": \"2.0e1\"}", std::nullopt, font(20)},
      {"font string word", "{\"font_size\": \"big\"}", Error::InvalidCharacter, {}},
      {"font string 256", "{\"font_size\": \"256\"}", Error::Overflow, {}},
      {"huge integer", "{\"window_width\": 123456789012345678901234567890}", Error::Overflow, {}},
      {"minimap as 1", "{\"minimap_enabled\": 1}", Error::UnexpectedToken, {}},
      {"width null", "{\"window_width\": null}", Error::UnexpectedToken, {}},
      {"theme as number", "{\"theme_name\": 5}", Error::UnexpectedToken, {}},
      {"peek name", "{\"diagnostic_peek_auto_show\": \"warn_and_error\"}", std::nullopt,
       peek(DiagnosticPeekMode::warn_and_error)},
      {"peek number", "{\"diagnostic_peek_auto_show\": 2}", std::nullopt, peek(DiagnosticPeekMode::warn_and_error)},
      {"peek numeric string", "{\"diagnostic_peek_auto_show\": \"0\"}", std::nullopt, peek(DiagnosticPeekMode::off)},
      {"peek capitals", "{\"diagnostic_peek_auto_show\": \"WARN_AND_ERROR\"}", Error::InvalidEnumTag, {}},
      {"peek 3", "{\"diagnostic_peek_auto_show\": 3}", Error::InvalidEnumTag, {}},
      {"peek null", "{\"diagnostic_peek_auto_show\": null}", Error::UnexpectedToken, {}},
      {"unknown keys skipped", R"({"zzz": {"a": [1, {"b": null}]}, "Tab_Width": 7, "tab_width": 3})", std::nullopt,
       [](const Settings& s) { EXPECT_EQ(s.tab_width, 3); }},
      {"override without action", R"({"hotkey_overrides": [{"char": 113}]})", Error::MissingField, {}},
      {"override with only action", R"({"hotkey_overrides": [{"action": "save", "extra": [1]}]})", std::nullopt,
       [](const Settings& s) {
         // `action` is the one member that must be present; the key code falls back to 0 and the
         // modifiers to false, and the unknown `extra` is passed over.
         ASSERT_EQ(s.hotkey_overrides.size(), 1u);
         EXPECT_EQ(s.hotkey_overrides[0], (HotkeyOverride{"save", 0, false, false, false, false}));
       }},
      {"override not an object", R"({"hotkey_overrides": [5]})", Error::UnexpectedToken, {}},
      {"overrides not a list", R"({"hotkey_overrides": {}})", Error::UnexpectedToken, {}},
      {"helper without hidden", R"({"helper_visibility_overrides": [{"action": "find"}]})", Error::MissingField, {}},
      {"text as bytes", R"({"theme_name": [68, 114, 97]})", std::nullopt,
       [](const Settings& s) { EXPECT_EQ(s.theme_name, "Dra"); }},
      {"byte out of range", R"({"theme_name": [68, 256]})", Error::Overflow, {}},
      {"sidebar fraction", R"({"sidebar_width": 257.5})", std::nullopt,
       [](const Settings& s) { EXPECT_EQ(s.sidebar_width, 257.5f); }},
      {"negative last check", R"({"update_last_check_unix": "-17"})", std::nullopt,
       [](const Settings& s) { EXPECT_EQ(s.update_last_check_unix, -17); }},
      // Hostile nesting is refused before the JSON library recurses through it; brackets
      // inside strings and moderate nesting in unknown members are fine.
      {"deep nesting", "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}", Error::SyntaxError, {}},
      {"deep unclosed nesting", "{\"x\": " + std::string(100000, '{'), Error::SyntaxError, {}},
      {"brackets in a string", "{\"theme_name\": \"\\\"" + std::string(1000, '[') + "\", \"tab_width\": 5}",
       std::nullopt,
       [](const Settings& s) {
         // The text starts with an escaped quote. A nesting count that took it for the end of the
         // string would go on to count the 1000 brackets after it.
         EXPECT_EQ(s.theme_name, "\"" + std::string(1000, '['));
         EXPECT_EQ(s.tab_width, 5);
       }},
      {"moderate nesting", "{\"x\": " + std::string(200, '[') + std::string(200, ']') + ", \"tab_width\": 5}",
       std::nullopt, [](const Settings& s) { EXPECT_EQ(s.tab_width, 5); }},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Settings> result = parse_settings_json(c.text);
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(error_name(result.error()), error_name(*c.error));
      continue;
    }
    ASSERT_TRUE(result.ok()) << error_name(result.error());
    c.check(*result);
  }
}

// Large and tiny values are written out with all their zeros. The last case shows a float widened
// to double: 0.1f is not exactly 0.1, and the digits of the value it really holds appear.
TEST(SettingsFile, PlainNumbersNeverUseAnExponent) {
  const std::pair<double, const char*> cases[] = {
      {250.0, "250"},         {257.5, "257.5"}, {1e20, "100000000000000000000"}, {1.5e-7, "0.00000015"},
      {-2.5e21, "-2500000000000000000000"}, {static_cast<double>(0.1f), "0.10000000149011612"},
  };
  for (auto [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json_values::format_plain_number(value), text);
  }
}

class SettingsLoad : public ConfigFolder {};

// A file that is absent, or no folder at all, is not a failure: unlike a file that exists but
// cannot be used, it logs nothing.
TEST_F(SettingsLoad, MissingFileGivesDefaultsSilently) {
  EXPECT_EQ(load_settings(io::system_io(), dir()), default_settings());
  EXPECT_EQ(load_settings(io::system_io(), std::nullopt), default_settings());
  EXPECT_TRUE(logged().empty());
}

// A file that cannot be used must not be lost to the next save. Loading therefore sets it aside as
// `.bak` before returning the defaults, and logs two lines: the reason, then where the file went.
TEST_F(SettingsLoad, FailuresGiveDefaultsAndKeepTheFileAside) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string warning;
  };
  std::string path = file("settings.json");
  const Case cases[] = {
      {"unreadable", [&] { std::filesystem::create_directory(path); },
       "[warning] [settings] read " + path + " failed: IsDir"},
      {"not JSON", [&] { write("settings.json", "{\"font_size\": 20,"); },
       "[warning] [settings] parse settings.json failed: SyntaxError"},
      {"duplicate key", [&] { write("settings.json", "{\"font_size\": 20, \"font_size\": 20}"); },
       "[warning] [settings] parse settings.json failed: DuplicateField"},
      {"empty", [&] { write("settings.json", ""); },
       "[warning] [settings] parse settings.json failed: UnexpectedEndOfInput"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind. The first case makes a directory under this name,
    // which is why the whole tree is removed and not a single file.
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(path + ".bak");
    // The log stays open across the cases and keeps growing, so the new lines are found by their
    // position after this count.
    std::size_t before = logged().size();
    c.prepare();
    // For the directory case there is no text to remember; the comparison at the end is skipped
    // for it by the same kind of test on the backup.
    const std::string written = std::filesystem::is_regular_file(path) ? test::read_text_file(path) : "";
    EXPECT_EQ(load_settings(io::system_io(), dir()), default_settings());
    std::vector<std::string> lines = logged();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], c.warning);
    EXPECT_EQ(lines[before + 1], "[warning] [settings] kept unreadable " + path + " as " + path + ".bak");
    // The next save writes the defaults; what the user wrote is still there.
    (void)write_settings_json(io::system_io(), dir(), default_settings());
    // This second load finds the defaults just saved, and it must leave the backup from the first
    // load alone.
    EXPECT_EQ(load_settings(io::system_io(), dir()), default_settings());
    ASSERT_TRUE(std::filesystem::exists(path + ".bak"));
    if (std::filesystem::is_regular_file(path + ".bak")) {
      EXPECT_EQ(test::read_text_file(path + ".bak"), written);
    }
  }
}

// Both files would hang a reader that simply opened and read them: /dev/zero has no end, and
// opening a FIFO for reading waits for a writer. The kind of file has to be checked first.
TEST_F(SettingsLoad, OnlyARegularFileIsRead) {
  std::filesystem::create_symlink("/dev/zero", file("settings.json"));
  EXPECT_EQ(load_settings(io::system_io(), dir()), default_settings());
  // Removes the link itself, not its target, and frees the backup name for the second load.
  std::filesystem::remove(file("settings.json.bak"));
  // `mkfifo` fails when the name is taken, so success also shows that the first load moved the
  // link away and did not copy it.
  ASSERT_EQ(mkfifo(file("settings.json").c_str(), 0600), 0);
  EXPECT_EQ(load_settings(io::system_io(), dir()), default_settings());
  const std::vector<std::string> lines = logged();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[warning] [settings] read " + file("settings.json") + " failed: NotRegularFile");
  EXPECT_EQ(lines[2], lines[0]);
}

TEST_F(SettingsLoad, OutOfRangeValuesAreClampedWithAWarningNamingTheKey) {
  write("settings.json", R"({"font_size": 200, "ui_font_size": 9, "tab_width": 0, "sidebar_width": 5000,
    "window_width": 100, "window_height": 399, "theme_name": "Dracula"})");
  Settings s = load_settings(io::system_io(), dir());
  EXPECT_EQ(s.font_size, 32);
  EXPECT_EQ(s.ui_font_size, 10);
  EXPECT_EQ(s.tab_width, 2);
  EXPECT_EQ(s.sidebar_width, 600.0f);
  EXPECT_EQ(s.window_width, 640u);
  EXPECT_EQ(s.window_height, 400u);
  EXPECT_EQ(s.theme_name, "Dracula");
  std::vector<std::string> lines = logged();
  ASSERT_EQ(lines.size(), 6u);
  // The warnings follow this order and not that of the keys in the file, where `font_size` comes
  // first; the index 3 used below relies on it.
  const char* keys[] = {"window_width", "window_height", "sidebar_width", "font_size", "ui_font_size", "tab_width"};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_TRUE(lines[i].starts_with("[warning] [settings] settings.json ")) << lines[i];
    EXPECT_NE(lines[i].find(std::string(" ") + keys[i] + " "), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines[3], "[warning] [settings] settings.json font_size 200 out of range 8..32; using 32");
}

// A value of the row's type other than its default and inside its range.
template <typename T>
T changed_value(const SettingRow& row, const T& fallback) {
  // The branches are chosen at compile time, since they return different types. Bool must be
  // handled before the numeric branches, where a cast could give back the default.
  if constexpr (std::is_same_v<T, bool>) {
    return !fallback;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // The quotes make the value pass through JSON escaping on its way out and back.
    return "a \"changed\" text";
  } else if constexpr (std::is_same_v<T, DiagnosticPeekMode>) {
    return DiagnosticPeekMode::warn_and_error;
  } else if (row.range) {
    // The upper bound is in range, so loading must not clamp it. It serves only while no row has
    // that bound as its default, which the caller asserts.
    return static_cast<T>(row.range->high);
  } else {
    // A number without a range can be anything its type holds; a negative one also shows whether a
    // signed field keeps its sign.
    return static_cast<T>(-7);
  }
}

// Every row: a changed value is written to settings.json and loaded back alone, and goes
// to the live record and back unchanged; a number below or above its range (where its
// type can hold one) loads as the nearest bound with one warning naming the key.
TEST_F(SettingsLoad, EveryRowReadsBackWhatItWritesAndClampsWhatItCannotUse) {
  for (const SettingRow& row : SETTING_ROWS) {
    SCOPED_TRACE(std::string(row.key));
    // `row.member` is a variant of pointers to members, so the lambda is compiled once for each
    // field type and `T` is the type of the field this row describes.
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(default_settings().*member)>;
          Settings written;
          written.*member = changed_value<T>(row, default_settings().*member);
          // Without a real change the row could be missing from the writer or the reader and the
          // comparison below would still pass.
          ASSERT_NE(written, default_settings());
          (void)write_settings_json(io::system_io(), dir(), written);
          const std::size_t lines_before = logged().size();
          // Whole records are compared, so this also shows that writing one field leaves all
          // others at their defaults.
          EXPECT_EQ(load_settings(io::system_io(), dir()), written);
          EXPECT_EQ(logged().size(), lines_before) << "an in-range value is not clamped";

          // Rows without the flag have no counterpart in the live record, so there is nothing to
          // copy there and back.
          if (row.live) {
            LiveSettings live;
            copy_into_live_settings(written, live);
            Settings back;
            copy_from_live_settings(live, back);
            EXPECT_EQ(back.*member, written.*member) << "through the live record";
          }

          // Bool counts as arithmetic in C++, so it has to be ruled out by name.
          if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            // Leaves the lambda for this row; the loop goes on with the next one.
            if (!row.range) return;
            const auto low = static_cast<std::int64_t>(row.range->low);
            const auto high = static_cast<std::int64_t>(row.range->high);
            std::vector<std::pair<std::int64_t, std::int64_t>> outside;  // read, loaded
            // A floating type reaches past every whole number the rows use; converting its
            // limits to a whole number would be undefined.
            constexpr bool floating = std::is_floating_point_v<T>;
            // A value below the range is tried only if the type can hold it, because otherwise
            // parsing fails before clamping is reached. For `font_size`, with range 8..32, the
            // pairs are 7 loading as 8 and 33 loading as 32.
            if (floating || low > static_cast<std::int64_t>(std::numeric_limits<T>::lowest())) {
              outside.emplace_back(low - 1, low);
            }
            if (floating || high < static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
              outside.emplace_back(high + 1, high);
            }
            // Stops a ranged row from passing with nothing tried, as would happen if its range
            // covered the whole type.
            ASSERT_FALSE(outside.empty());
            for (auto [read, loaded] : outside) {
              SCOPED_TRACE(read);
              write("settings.json", "{\"" + std::string(row.key) + "\": " + std::to_string(read) + "}");
              const std::size_t before = logged().size();
              Settings expected;
              // The file written above holds this one key, so all other fields are expected at
              // their defaults.
              expected.*member = static_cast<T>(loaded);
              EXPECT_EQ(load_settings(io::system_io(), dir()), expected);
              const std::vector<std::string> lines = logged();
              // One line, not two: a clamped file counts as read, so no backup is made or
              // announced.
              ASSERT_EQ(lines.size(), before + 1);
              EXPECT_TRUE(lines.back().starts_with("[warning] [settings] settings.json " + std::string(row.key) + " " +
                                                   std::to_string(read) + " out of range "))
                  << lines.back();
            }
          }
        },
        row.member);
  }
}

// LiveSettings has defaults of its own, apart from those of Settings, and this keeps the two sets
// equal. Two fields are changed first, so the copy must really write them.
TEST(SettingsLive, TheLiveDefaultsAreTheStoredOnes) {
  LiveSettings live;
  live.tab_width = 7;
  live.format_on_save = false;
  copy_into_live_settings(default_settings(), live);
  EXPECT_EQ(live, LiveSettings{});
}

TEST_F(SettingsLoad, WriteCreatesTheFolderAndReadsBack) {
  // The log lies in this folder and goes with it, so the result is checked through the files and
  // not through `logged()`.
  std::filesystem::remove_all(dir());
  (void)write_settings_json(io::system_io(), dir(), example_settings());
  EXPECT_EQ(test::read_text_file(file("settings.json")), EXAMPLE_FILE);
  EXPECT_EQ(load_settings(io::system_io(), dir()), example_settings());
}

// A rename that always fails: the write must leave the old file and no temporary behind.
class FailingRenameIo : public io::ForwardingIo {
 public:
  Status rename_file(std::string_view, std::string_view) override { return fail(Error::AccessDenied); }
};

// The new text is written under another name and then renamed over the old file, so a failure at
// the rename must leave the old content whole. Counting the folder's entries shows that the
// half-finished copy was removed too.
TEST_F(SettingsLoad, FailedWriteKeepsTheOldFileAndLogs) {
  write("settings.json", "{\"tab_width\": 3}");
  FailingRenameIo failing;
  (void)write_settings_json(failing, dir(), default_settings());
  EXPECT_EQ(test::read_text_file(file("settings.json")), "{\"tab_width\": 3}");
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir())) ++entries;
  EXPECT_EQ(entries, 2u);  // settings.json and the log
  std::vector<std::string> lines = logged();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[warning] [settings] write " + file("settings.json") + " failed: AccessDenied");
}

// A file that claims to be larger than memory can hold.
class HugeFileIo : public io::ForwardingIo {
 public:
  // 2 to the power 63 is one more than the largest signed 64-bit number, so no buffer of that size
  // can exist. The file on disk stays small; its reported size alone is false.
  Result<io::FileStat> file_stat(const io::File&) override { return io::FileStat{std::uint64_t{1} << 63, 0}; }
};

// The impossible size must come back as an ordinary read failure with the defaults, and not as an
// exception from trying to make room for it.
TEST_F(SettingsLoad, AFileTooLargeToHoldIsAReadFailure) {
  write("settings.json", "{\"tab_width\": 3}");
  HugeFileIo huge;
  EXPECT_EQ(load_settings(huge, dir()), default_settings());
  const std::vector<std::string> lines = logged();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[warning] [settings] read " + file("settings.json") + " failed: ValueTooLong");
}

TEST_F(SettingsLoad, AFolderThatCannotBeMadeIsReported) {
  write("plain", "a file where the folder should go");
  // The parent of this folder is a regular file, which is what makes the creation fail with
  // NotDir.
  std::string folder = file("plain") + "/brackle";
  ensure_config_dir(io::system_io(), folder);
  std::vector<std::string> lines = logged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[warning] [project] create " + folder + " failed: NotDir");
}

TEST_F(SettingsLoad, NoConfigHomeIsReportedOnce) {
  ensure_config_dir(io::system_io(), std::nullopt);
  (void)write_settings_json(io::system_io(), std::nullopt, default_settings());
  std::vector<std::string> lines = logged();
  // Both calls get no folder, and their lines are counted together. The first is the one from
  // `ensure_config_dir`, logged under the project scope.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[warning] [project] no config home (HOME/APPDATA not set)");
}

// All six values differ from the defaults, so a field the copy left out would keep its live
// default and fail.
TEST(SettingsLive, StartUpCopiesTheLiveValues) {
  Settings s;
  s.tab_width = 6;
  s.vim_mode_enabled = true;
  s.spell_check_enabled = false;
  s.diagnostic_peek_auto_show = DiagnosticPeekMode::off;
  s.update_skipped_version = "1.2.3";
  s.update_last_check_unix = 99;
  LiveSettings live;
  copy_into_live_settings(s, live);
  EXPECT_EQ(live.tab_width, 6);
  EXPECT_TRUE(live.vim_mode_enabled);
  EXPECT_FALSE(live.spell_check_enabled);
  EXPECT_EQ(live.diagnostic_peek_auto_show, DiagnosticPeekMode::off);
  EXPECT_EQ(live.update_skipped_version, "1.2.3");
  EXPECT_EQ(live.update_last_check_unix, 99);
}

TEST(SettingsLive, StartUpAndSaveMeetThroughTheLiveState) {
  Settings loaded = example_settings();
  loaded.tab_width = 3;
  apply_startup_settings(loaded);
  // The checks up to the reset are EXPECT and not ASSERT, so a failure among them still lets the
  // test put the shared state back for the tests that follow.
  EXPECT_EQ(live_settings().tab_width, 3);
  EXPECT_EQ(match_hotkey(live_hotkeys(), KeyChord{'q', true}, {}), AppAction::save);
  SaveSources sources;
  // The theme is not part of the live record; it is handed in by the caller and has to match the
  // loaded one for the records to be equal.
  sources.theme_name = "Nord";
  Settings saved = build_settings_for_save(sources, live_settings(), live_hotkeys(), live_helper_visibility());
  EXPECT_EQ(saved, loaded);
  apply_startup_settings(default_settings());  // leave the process-wide state as it was
  EXPECT_EQ(live_hotkeys(), default_hotkeys());
}

TEST(SettingsSave, OverridesFollowTheLiveTables) {
  SaveSources sources;
  sources.theme_name = "Nord";
  LiveSettings live;
  HotkeyTable hotkeys = default_hotkeys();
  HelperFlags helper = default_helper_visibility();

  // Untouched tables must give no overrides, and the values a new SaveSources starts with must
  // agree with the stored defaults.
  Settings plain = build_settings_for_save(sources, live, hotkeys, helper);
  EXPECT_EQ(plain, default_settings());

  // Changed in reverse action order; the file lists them in action order.
  hotkeys[action_index(AppAction::check_for_updates)].chord = KeyChord{'u', true, false, false, true};
  hotkeys[action_index(AppAction::find)].chord = KeyChord{};  // cleared binding
  hotkeys[action_index(AppAction::save)].chord = KeyChord{'q', true};
  helper[action_index(AppAction::find)] = 0;
  Settings changed = build_settings_for_save(sources, live, hotkeys, helper);
  ASSERT_EQ(changed.hotkey_overrides.size(), 3u);
  EXPECT_EQ(changed.hotkey_overrides[0], (HotkeyOverride{"save", 'q', true, false, false, false}));
  // A cleared binding is stored as an entry with key 0. Left out of the file, it would come back
  // with its default chord at the next start.
  EXPECT_EQ(changed.hotkey_overrides[1], (HotkeyOverride{"find", 0, false, false, false, false}));
  EXPECT_EQ(changed.hotkey_overrides[2].action, "check_for_updates");
  ASSERT_EQ(changed.helper_visibility_overrides.size(), 1u);
  EXPECT_EQ(changed.helper_visibility_overrides[0], (HelperVisibilityOverride{"find", false}));

  // A row equal to its default is no longer an override, so the list shrinks from 3 to 2 and
  // `find` moves to the front.
  hotkeys[action_index(AppAction::save)].chord = KeyChord{'s', true};  // back to the default
  Settings reverted = build_settings_for_save(sources, live, hotkeys, helper);
  EXPECT_EQ(reverted.hotkey_overrides.size(), 2u);
  EXPECT_EQ(reverted.hotkey_overrides[0].action, "find");
}

TEST(SettingsSave, FieldsComeFromTheLiveState) {
  SaveSources sources;
  sources.theme_name = "my theme";
  sources.sidebar_open = false;
  // A closed sidebar has no width of its own; saving the 0 would lose the width the user had set.
  sources.sidebar_width = 0;
  sources.sidebar_reopen_width = 310;
  // Font sizes are stored as whole numbers and the fraction is cut off, not rounded, so 16.9 is
  // saved as 16.
  sources.font_size = 16.9f;
  sources.ui_font_size = 15.0f;
  sources.sticky_scroll_enabled = false;
  LiveSettings live;
  live.tab_width = 2;
  live.update_skipped_version = "2.0.0";
  Settings s = build_settings_for_save(sources, live, default_hotkeys(), default_helper_visibility());
  // `window_size` was left unset, so the default size is stored.
  EXPECT_EQ(s.window_width, 1920u);  // the size query failed
  EXPECT_EQ(s.window_height, 1080u);
  EXPECT_EQ(s.theme_name, "my theme");
  EXPECT_EQ(s.sidebar_width, 310.0f);  // closed: the width it reopens with
  EXPECT_EQ(s.font_size, 16);
  EXPECT_EQ(s.ui_font_size, 15);
  EXPECT_FALSE(s.sticky_scroll_enabled);
  EXPECT_EQ(s.tab_width, 2);
  EXPECT_EQ(s.update_skipped_version, "2.0.0");
  sources.window_size = WindowSize{1280, 720};
  sources.sidebar_open = true;
  // Once the sidebar is open its current width counts, and the 310 still held as the reopening
  // width must be passed over.
  sources.sidebar_width = 270;
  s = build_settings_for_save(sources, live, default_hotkeys(), default_helper_visibility());
  EXPECT_EQ(s.window_width, 1280u);
  EXPECT_EQ(s.sidebar_width, 270.0f);
}

}  // namespace settings_test
}  // namespace bh::config
