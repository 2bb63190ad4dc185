// The locale panel's buttons and the hit test of a click.

#include "ui/locale_view_layout.h"

#include <gtest/gtest.h>

namespace bh::ui {
namespace locale_view_layout_test {

using localization::LocaleStatus;
using localization::PanelCommand;

TEST(LocalePanel, ButtonsAndHits) {
  const geometry::FontMeasure font{20, [](std::string_view text) { return 8.0f * static_cast<float>(text.size()); }};
  const geometry::Rect panel{1000, 50, 300};
  LocaleStatus status;
  status.path = "story.vesk";
  status.unstamped_count = 2;
  const auto buttons = locale_panel_buttons(status, font, panel, 10);
  // First row: 50 - 10 + 3 * 20 + 101; project rows after the third file row.
  EXPECT_FLOAT_EQ(buttons[0].rect.y, 201);
  EXPECT_FLOAT_EQ(buttons[2].rect.y, 281);
  EXPECT_FLOAT_EQ(buttons[3].rect.y, 281 + 44 + 13 + 20 + 12);
  EXPECT_FLOAT_EQ(buttons[5].rect.y, 370 + 80);
  EXPECT_FLOAT_EQ(buttons[0].rect.x, 1016);
  EXPECT_FLOAT_EQ(buttons[0].rect.width, 8 * 9 + 28);
  EXPECT_EQ(buttons[1].label, "Export CSV");
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(buttons[i].command), i) << "a button stands at its command's place";
  }

  struct Hit {
    float x, y;
    std::optional<PanelCommand> command;
  };
  const Hit hits[] = {
      {1016, 201, PanelCommand::stamp_ids},
      {1016 + 99.9f, 228.9f, PanelCommand::stamp_ids},
      {1016 + 100, 210, std::nullopt},                  // right of the label's button
      {1020, 245, std::nullopt},                        // Export CSV: lines still unstamped
      {1020, 285, std::nullopt},                        // Generate: no CSV yet
      {1020, 371, PanelCommand::stamp_all},
      {1020, 451, PanelCommand::generate_all},
      {1015, 371, std::nullopt},
  };
  const auto hit_at = [&](float x, float y, const geometry::FontMeasure& measure) {
    return locale_panel_hit(locale_panel_buttons(status, measure, panel, 10), x, y);
  };
  for (const Hit& hit : hits) {
    SCOPED_TRACE(::testing::Message() << hit.x << "," << hit.y);
    EXPECT_EQ(hit_at(hit.x, hit.y, font), hit.command);
  }

  status.unstamped_count = 0;
  status.csv_exists = true;
  EXPECT_EQ(hit_at(1020, 205, font), std::nullopt);
  EXPECT_EQ(hit_at(1020, 245, font), PanelCommand::export_csv);
  EXPECT_EQ(locale_panel_buttons(status, font, panel, 10)[1].label, "Re-export CSV");
  EXPECT_EQ(hit_at(1020, 285, font), PanelCommand::generate);
  // A narrow panel caps the width; no font or no file means no hit.
  EXPECT_FLOAT_EQ(locale_panel_buttons(status, font, geometry::Rect{0, 0, 100}, 0)[0].rect.width, 68);
  EXPECT_EQ(hit_at(1020, 371, geometry::FontMeasure{20, {}}), std::nullopt);
  status.path.clear();
  EXPECT_EQ(hit_at(1020, 371, font), std::nullopt);
}

}  // namespace locale_view_layout_test
}  // namespace bh::ui
