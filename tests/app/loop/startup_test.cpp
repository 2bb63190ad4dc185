// The start-up steps that decide something: which theme is current, the atlas sizes, the
// live settings with their overrides and the vim file, and the daily update gate.

#include "app/loop/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "config/actions.h"
#include "config/settings.h"
#include "config/theme.h"
#include "io/forwarding_io.h"
#include "render/recording_device.h"
#include "render/atlas.h"
#include "support/temp_dir.h"

namespace bh::app {
namespace startup_test {

// Copies the first built-in and changes only its name and background, so a theme that shares a
// built-in's name can still be told from it by colour.
config::Theme user_theme(std::string name, float red) {
  config::Theme theme = config::builtin_themes()[0];
  theme.name = std::move(name);
  theme[config::ThemeColor::defaults_bg] = {red, 0, 0, 1};
  return theme;
}

// The index counts the built-ins first and the user's themes after them in the order given: with
// ten built-ins, "Alpha" lands at 10 and "Zeta" at 11. A name that matches nothing, the empty one
// included, falls back to index 0.
TEST(StartupTheme, SelectsTheFirstThemeWithTheExactName) {
  struct Case {
    const char* wanted;
    std::vector<std::string> user_names;
    std::size_t index;
    const char* current;
  };
  const Case cases[] = {
      {"Dracula", {}, 1, "Dracula"},
      {"nord", {}, 0, "Nord"},  // byte for byte: case matters
      {"", {}, 0, "Nord"},
      {"Catppuccin Latte", {}, 9, "Catppuccin Latte"},
      {"Zeta", {"Alpha", "Zeta"}, 11, "Zeta"},
      {"Missing", {"Alpha"}, 0, "Nord"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    config::ThemeRegistry registry;
    std::vector<config::Theme> users;
    for (const std::string& name : c.user_names) users.push_back(user_theme(name, 0.5f));
    EXPECT_EQ(select_startup_theme(registry, std::move(users), c.wanted), c.index);
    EXPECT_EQ(registry.current().name, c.current);
    // The count comes from c.user_names because users has been moved from by now. Every user theme
    // is registered, whether or not it was the one selected.
    EXPECT_EQ(registry.count(), config::BUILTIN_THEME_COUNT + c.user_names.size());
  }
}

// Both themes are called "Nord", so the name alone could not show which one was picked; the red
// background makes the comparison with the built-in meaningful.
TEST(StartupTheme, AUserThemeNamedLikeABuiltInIsNeverChosen) {
  config::ThemeRegistry registry;
  std::vector<config::Theme> users{user_theme("Nord", 0.9f)};
  EXPECT_EQ(select_startup_theme(registry, std::move(users), "Nord"), 0u);
  EXPECT_EQ(registry.current(), config::builtin_themes()[0]);
  EXPECT_EQ(registry.list()[10].name, "Nord") << "still listed after the built-ins";
}

// The large and small sizes scale with the UI size from 32 and 11 at size 15: a UI size of 24
// gives 51.2 and 17.6, rounded to 51 and 18. The code size affects only its own atlas. Each row
// names the UI size first, while the expected sizes start with code.
TEST(StartupAtlases, SizesFollowTheFontSettings) {
  struct Case {
    float ui;
    float code;
    AtlasSizes expected;
  };
  const Case cases[] = {
      {15, 14, {14, 15, 32, 11}},
      {14, 14, {14, 14, 30, 10}},  // 29.87 and 10.27 rounded
      {24, 32, {32, 24, 51, 18}},  // the largest sizes the settings allow
      {10, 8, {8, 10, 21, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    EXPECT_EQ(atlas_sizes(c.ui, c.code), c.expected);
  }
}

// The real atlases of the start-up step, on a device that draws nothing.
TEST(StartupAtlases, TheFourSlotsAreMadeAtThoseSizes) {
  // With code at 13, the four sizes differ from one another for both UI sizes (13, 15, 32, 11 and
  // 13, 14, 30, 10), so two slots swapped by mistake would fail.
  for (float ui : {15.0f, 14.0f}) {
    SCOPED_TRACE(ui);
    auto renderer = render::renderer_init_with_device(std::make_unique<render::testing::RecordingDevice>(), nullptr, 1.0f);
    ASSERT_TRUE(renderer.ok());
    ASSERT_TRUE(create_startup_atlases(**renderer, ui, 13).ok());
    const AtlasSizes sizes = atlas_sizes(ui, 13);
    const auto& atlases = (*renderer)->atlases;
    ASSERT_TRUE(atlases[0] && atlases[1] && atlases[2] && atlases[3]);
    EXPECT_EQ(atlases[render::SLOT_CODE]->point_size, sizes.code);
    EXPECT_EQ(atlases[render::SLOT_UI]->point_size, sizes.ui);
    EXPECT_EQ(atlases[render::SLOT_UI_LARGE]->point_size, sizes.ui_large);
    EXPECT_EQ(atlases[render::SLOT_UI_SMALL]->point_size, sizes.ui_small);
  }
}

// An I/O interface that remembers which files were opened for reading.
TEST(StartupWindow, TheSavedSizeIsFittedToTheDisplay) {
  using platform::ScreenRect;
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::optional<ScreenRect> display;
    std::uint32_t expect_width, expect_height;
    std::optional<std::pair<int, int>> expect_position;
  };
  // A window smaller than the display is centred by half of what is left over on each axis: (1600
  // - 1000) / 2 = 300 and (1000 - 700) / 2 = 150. The display's own origin is added, hence y = 27
  // below the panel. Each side is fitted by itself, without keeping the proportions. The width of
  // 4,000,000,000 is beyond a signed 32-bit integer.
  const Case cases[] = {
      {"fits: centred", 1000, 700, ScreenRect{0, 0, 1600, 1000}, 1000, 700, std::pair{300, 150}},
      {"a larger screen's size", 1920, 1080, ScreenRect{0, 0, 1366, 768}, 1366, 768, std::pair{0, 0}},
      {"beside a top panel", 1920, 1080, ScreenRect{0, 27, 1366, 741}, 1366, 741, std::pair{0, 27}},
      {"one side too wide", 2000, 600, ScreenRect{0, 0, 1600, 1000}, 1600, 600, std::pair{0, 200}},
      {"absurd and cut first", 4'000'000'000u, 16384, ScreenRect{0, 0, 1600, 1000}, 1600, 1000, std::pair{0, 0}},
      {"no display known: only the cut", 4'000'000'000u, 900, std::nullopt, MAX_WINDOW_SIDE, 900, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StartupWindow window = fit_startup_window(c.width, c.height, c.display);
    EXPECT_EQ(window.width, c.expect_width);
    EXPECT_EQ(window.height, c.expect_height);
    // Both must agree on having a position before either is dereferenced; without a display there
    // is none to compare.
    ASSERT_EQ(window.position.has_value(), c.expect_position.has_value());
    if (!window.position) continue;
    EXPECT_EQ(window.position->x, c.expect_position->first);
    EXPECT_EQ(window.position->y, c.expect_position->second);
  }
}

class OpenRecordingIo : public io::ForwardingIo {
 public:
  Result<io::File> open_file(std::string_view path) override {
    // Noted before the call is forwarded, so an attempt to open a file that does not exist counts
    // too. The path is copied into a string, since the view need not outlive the call.
    opened.emplace_back(path);
    return io::ForwardingIo::open_file(path);
  }
  // Matches by ending because the folder is a temporary one whose path differs between runs. A
  // leading slash in the name keeps it to a whole file name.
  bool opened_named(std::string_view name) const {
    for (const std::string& path : opened) {
      if (path.ends_with(name)) return true;
    }
    return false;
  }
  std::vector<std::string> opened;
};

// The live settings and tables are process-wide: each test puts them back.
class LiveSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old_home = old;
    ::setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
    // The folder has to exist before write_vimrc, as an ofstream creates a file but no
    // directories.
    std::filesystem::create_directories(m_home.path() + "/brackle");
  }
  void TearDown() override {
    config::apply_startup_settings(config::default_settings());
    if (m_old_home) {
      ::setenv("XDG_CONFIG_HOME", m_old_home->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

  void write_vimrc(const std::string& text) {
    // The stream is a temporary, so the text is flushed and the file closed by the end of this
    // statement, before any test reads it.
    std::ofstream(m_home.path() + "/brackle/.bracklevimrc", std::ios::binary) << text;
  }

  test::TempDir m_home;
  // Empty when the variable was not set at all, which TearDown restores by unsetting it rather
  // than by setting an empty value.
  std::optional<std::string> m_old_home;
};

TEST_F(LiveSettingsTest, TheLastOverrideOfAnActionWins) {
  config::Settings settings;
  // The unknown action sits between the two "save" rows to show that it is passed over without
  // ending the pass: the later 'q' chord still replaces 'w'.
  settings.hotkey_overrides = {
      {"save", 'w', true, false, false, false},
      {"no_such_action", 'x', true, false, false, false},
      {"save", 'q', false, false, true, false},
  };
  settings.helper_visibility_overrides = {{"save", false}, {"save", true}, {"find", false}};
  OpenRecordingIo io;
  editor::EditorView editor;
  apply_live_settings(settings, editor, io);

  const auto save = config::action_index(config::AppAction::save);
  EXPECT_EQ(config::live_hotkeys()[save].chord, (config::KeyChord{'q', false, false, true, false}));
  EXPECT_EQ(config::live_hotkeys()[save].action, config::AppAction::save);
  EXPECT_EQ(config::live_helper_visibility()[save], 1);
  EXPECT_EQ(config::live_helper_visibility()[config::action_index(config::AppAction::find)], 0);
  // Rows without an override keep their defaults.
  const auto find = config::action_index(config::AppAction::find);
  // "find" has a visibility override but no hotkey override, so this also shows that the two
  // tables are changed independently.
  EXPECT_EQ(config::live_hotkeys()[find], config::default_hotkeys()[find]);
}

TEST_F(LiveSettingsTest, CopiesTheEditorSwitchesAndReadsTheVimFileOnlyInVimMode) {
  write_vimrc("nnoremap H 0\n");
  // The vim file exists in both rounds, so only the switch can account for the difference. The
  // recorder and the editor are made anew each round, and nothing carries over from one to the
  // next.
  for (bool vim : {false, true}) {
    SCOPED_TRACE(vim);
    config::Settings settings;
    settings.vim_mode_enabled = vim;
    settings.minimap_enabled = false;
    settings.tab_width = 6;
    OpenRecordingIo io;
    editor::EditorView editor;
    apply_live_settings(settings, editor, io);
    EXPECT_FALSE(editor.minimap);
    EXPECT_TRUE(editor.sticky_scroll);
    EXPECT_EQ(config::live_settings().tab_width, 6);
    EXPECT_EQ(io.opened_named("/.bracklevimrc"), vim);
    EXPECT_EQ(editor.vim.keymap.mappings.size(), vim ? 1u : 0u);
  }
}

TEST(UpdateGate, ChecksAtMostOnceADay) {
  constexpr std::int64_t NOW = 1'800'000'000;
  struct Case {
    const char* name;
    bool enabled;
    std::int64_t last_check;
    bool starts;
  };
  // The day is over at exactly 86,400 seconds. Zero needs no special case, being simply long ago,
  // and a time in the future holds the check back. NOW minus INT64_MIN does not fit in 64 bits, so
  // that row guards against a plain subtraction.
  const Case cases[] = {
      {"never checked", true, 0, true},
      {"86,399 s ago", true, NOW - 86'399, false},
      {"86,400 s ago", true, NOW - 86'400, true},
      {"a year ago", true, NOW - 365 * 86'400, true},
      {"in the future", true, NOW + 1, false},
      {"far future", true, INT64_MAX, false},
      {"hostile past value", true, INT64_MIN, true},
      {"disabled, never checked", false, 0, false},
      {"disabled, long ago", false, NOW - 100 * 86'400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::LiveSettings live;
    live.update_check_enabled = c.enabled;
    live.update_last_check_unix = c.last_check;
    testing::CountingChecker checker;
    EXPECT_EQ(update_check_due(c.enabled, c.last_check, NOW), c.starts);
    EXPECT_EQ(run_update_gate(live, checker, io::system_io(), NOW), c.starts);
    EXPECT_EQ(checker.starts, c.starts ? 1 : 0);
    // Only a check that starts moves the stored time to NOW; a refused one leaves it alone,
    // otherwise frequent launches would keep putting the next check off.
    EXPECT_EQ(live.update_last_check_unix, c.starts ? NOW : c.last_check);
  }
}

}  // namespace startup_test
}  // namespace bh::app
