// Start-up cost of the configuration: settings.json, 100 user theme files and a 500-line
// vimrc read from a configuration folder, as start-up reads them. Target: under 30 ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings.h"
#include "config/theme.h"
#include "config/user_themes.h"
#include "config/vim_keymap.h"
#include "io/io.h"
#include "scratch_folder.h"

namespace {

using namespace bh::config;

void write_file(const std::filesystem::path& path, const std::string& text) {
  // The stream flushes and closes when it goes out of scope, so each file is complete on disk
  // before the next step.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

using bh::bench::FolderRemover;

// A configuration folder with a full settings file, 100 themes that set every section and
// a vimrc of 500 lines (mappings, comments and blank lines), made once per process.
const std::string& fixture_folder() {
  // Constructed before `folder`, whose initializer assigns its path.
  static FolderRemover remover;
  static const std::string folder = [] {
    // The process id in the name keeps runs at the same time out of each other's folder.
    std::filesystem::path root = std::filesystem::temp_directory_path() / fmt::format("bh-bench-config-{}", ::getpid());
    remover.path = root;
    std::filesystem::create_directories(root / "themes");
    Settings settings;
    for (int i = 0; i < 20; ++i) settings.hotkey_overrides.push_back({"save", static_cast<std::uint8_t>('a' + i), true});
    settings.helper_visibility_overrides.push_back({"find", false});
    write_file(root / "settings.json", format_settings_json(settings));

    for (int t = 0; t < 100; ++t) {
      std::string text = "{\n  \"defaults\": {\"bg\": \"#101010\", \"text\": \"#e0e0e0\", \"border\": \"#303030\", "
                         "\"accent\": \"#00aaff\", \"hover_bg\": \"#404040\"}";
      std::string section;
      // A new section starts when the section name changes between neighbouring slots, so slots of
      // one section must be adjacent, or its key would appear twice in the JSON. The defaults
      // object is already closed, hence the bare comma before the first section.
      for (std::size_t slot = 2; slot < THEME_COLOR_COUNT; ++slot) {
        auto color = static_cast<ThemeColor>(slot);
        if (theme_color_section(color) != section) {
          text += section.empty() ? ",\n" : "},\n";
          section = std::string(theme_color_section(color));
          text += fmt::format("  \"{}\": {{", section);
        } else {
          text += ", ";
        }
        // Slot 2 of theme 5 gives "#0205fd". Slots must stay at or below 255 for two hex digits
        // per channel.
        text += fmt::format("\"{}\": \"#{:02x}{:02x}{:02x}\"", theme_color_key(color), slot, t, 255 - slot);
      }
      text += "}\n}\n";
      write_file(root / "themes" / fmt::format("theme{:03}.json", t), text);
    }

    // These two lines are why the loop below starts at 2 and still ends at 500 lines.
    std::string vimrc = "set relativenumber\nleader <Space>\n";
    const char* rights[] = {":action save", "^", "word_forward", ":wq<CR>", "<Esc>", "redo", ":action next_tab"};
    for (int line = 2; line < 500; ++line) {
      if (line % 5 == 0) {
        vimrc += "# a comment line\n";
      } else if (line % 7 == 0) {
        vimrc += "\n";
      } else {
        vimrc += fmt::format("nnoremap <Leader>{}{} {}   # trailing comment\n", static_cast<char>('a' + line % 26),
                             static_cast<char>('a' + line / 26 % 26), rights[line % 7]);
      }
    }
    write_file(root / ".bracklevimrc", vimrc);
    return root.string();
  }();
  return folder;
}

void BM_StartUpConfigLoad(benchmark::State& state) {
  // Fetched outside the loop, so writing the files is not timed.
  const std::string& folder = fixture_folder();
  bh::io::Io& io = bh::io::system_io();
  for (auto _ : state) {
    Settings settings = load_settings(io, folder);
    std::vector<Theme> themes = load_user_themes(io, folder);
    ThemeRegistry registry;
    registry.build_theme_list(std::move(themes));
    // Needs both the loaded settings and the finished theme list.
    registry.select_theme_by_name(settings.theme_name);
    VimKeymap keymap;
    load_vimrc(keymap, io, folder);
    benchmark::DoNotOptimize(keymap.mappings.data());
    // The 100 theme files make up all but ten of the 110, so a change to the fixture's theme count
    // must change this number too.
    if (registry.count() != 110 || keymap.has_error) state.SkipWithError("fixture did not load");
  }
}
BENCHMARK(BM_StartUpConfigLoad)->Unit(benchmark::kMillisecond);

}  // namespace
