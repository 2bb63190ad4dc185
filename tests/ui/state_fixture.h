#pragma once
// A project folder with story files, its symbol index and a State panel pointed at it,
// laid out and clicked as the interface does it, at fixed text metrics (8 pixels per
// byte, a 20-pixel line).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "analysis/symbol_index.h"
#include "io/io.h"
#include "runner/state_edit.h"
#include "runner/state_panel.h"
#include "runner/runner_fixture.h"
#include "runner/state_rows.h"
#include "ui/state_view_layout.h"

namespace bh::runner::test {

using ui::PlacedStateRow;
using ui::Span;
using ui::StateBarLayout;
using ui::StateRowsLayout;
using ui::state_bar_layout;
using ui::state_panel_click;
using ui::state_rows_layout;

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StatePanelTest : public ::testing::Test {
 protected:
  // Geometry at these metrics in a 600-pixel panel at (0, 0): picker 12..172, search field
  // 180..240, kind filter arrows 244..272 and 392..420, Revert 428..504, Save 512..588,
  // value column from 408, rows from y 48.
  static constexpr float VALUE_COLUMN = 408;

  std::string save(const std::string& name, const std::string& text) {
    return folder.write(".brackle/saves/" + name, text);
  }
  std::string save_path(const std::string& name) const { return folder.path(".brackle/saves/" + name); }
  void open_project() { set_saves_root(panel, folder.root()); }
  // Writes a story file and indexes it.
  void story(const std::string& name, const std::string& text) {
    index.index_file(folder.write(name, text));
    panel.symbol_index = &index;
  }

  // The bar and the rows as the frame lays them out, unscrolled.
  StateBarLayout bar() const { return state_bar_layout(panel, rect, metrics.measure); }
  StateRowsLayout rows() const { return state_rows_layout(panel, rect, bar().bottom, 0, metrics.line_height); }
  void click(float x, float y) { state_panel_click(panel, x, y, bar(), rows(), metrics.measure); }
  // Opens the picker and clicks its entry: 0 "+ New save...", 1 "+ Copy current", 3 and up
  // the saves.
  void pick(int entry) {
    click(20, 10);
    ASSERT_TRUE(panel.picker_open);
    const float y = entry < 2 ? 38.0f + 28.0f * static_cast<float>(entry) + 14 : 102.0f + 28.0f * static_cast<float>(entry - 3) + 14;
    click(20, y);
  }
  void click_save() { click(550, 10); }
  void click_revert() { click(460, 10); }

  // The row with this name, or null.
  StateRow* row(std::string_view name) {
    for (StateRow& r : panel.rows) {
      if (r.name == name) return &r;
    }
    return nullptr;
  }
  std::uint64_t row_index(std::string_view name) {
    for (std::size_t i = 0; i < panel.rows.size(); ++i) {
      if (panel.rows[i].name == name) return i;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  // Types a value into a row and presses Return.
  void type_into(std::string_view name, std::string_view text) {
    begin_state_edit(panel, row_index(name));
    ASSERT_TRUE(panel.editing_row.has_value());
    state_panel_text_input(panel, text);
    press(config::scancode::RETURN);
  }
  void press(std::uint32_t scancode) { commit_state_edit(panel, scancode, config::KeyModifiers{}, clipboard); }
  std::string document_text() const {
    std::string text;
    if (panel.document) panel.document->write(text);
    return text;
  }

  StoryFolder folder;
  StatePanel panel{io::system_io()};
  analysis::SymbolIndex index{io::system_io()};
  geometry::Rect rect{0, 0, 600};
  // The interface font: 8 points a character, lines 20 high.
  struct Metrics {
    geometry::MeasureText measure;
    float line_height = 0;
  };
  Metrics metrics{[](std::string_view text) { return 8.0f * static_cast<float>(text.size()); }, 20.0f};
  editor::MemoryClipboard clipboard;
};

}  // namespace bh::runner::test
