// CPU cost of the right-hand panel's views and the settings page on a device that draws
// nothing, with the real fonts:
//   - the story view with a transcript of 10,000 entries (lines of one or two rows, choice
//     sets and separators) scrolled to its end, its height measured as the frame does
//     (target under 4 ms a frame);
//   - the flow graph of 2,000 nodes and 4,000 edges in 40 files at zoom 1.0 and 0.5
//     (target under 4 ms a frame each);
//   - the settings page on its Hotkeys category (target under 2 ms a frame).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "config/theme.h"
#include "io/io.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "render/renderer.h"
#include "runner/flow_graph_panel.h"
#include "runner/story_view.h"
#include "ui/right_panel.h"
#include "ui/settings_layout.h"
#include "ui/settings_page.h"

namespace {

using namespace bh;

using render::testing::NullDevice;

constexpr geometry::Rect CONTENT{1001, 37, 598, 938};

struct Drawing {
  NullDevice* device = nullptr;
  std::unique_ptr<render::Renderer> renderer;

  bool setup() {
    auto owned = std::make_unique<NullDevice>();
    device = owned.get();
    auto made = render::renderer_init_with_device(std::move(owned), nullptr, 1.0f);
    if (!made.ok()) return false;
    renderer = std::move(made).value();
    return render::create_code_atlas(*renderer, 14).ok() && render::create_ui_atlases(*renderer, 15).ok();
  }
  ui::DrawContext context() {
    ui::DrawContext ctx{*renderer, config::current_theme()};
    ctx.window_width = 1600;
    ctx.window_height = 1000;
    return ctx;
  }
  // One frame of `draw`; false when it failed.
  template <typename Draw>
  bool frame(Draw&& draw) {
    if (!render::begin_frame(*renderer).ok()) return false;
    draw(context());
    return render::end_frame(*renderer).ok();
  }
};

void BM_StoryTranscript10000(benchmark::State& state) {
  Drawing d;
  if (!d.setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  runner::StoryView view(io::system_io());
  view.state = runner::StoryState::waiting_for_choice;
  view.bough = "lighthouse";
  for (int i = 0; i < 10'000; ++i) {
    runner::TranscriptEntry entry;
    entry.stamp = static_cast<std::uint64_t>(1000 + i / 4 * 100);
    if (i % 10 == 9) {
      entry.kind = runner::TranscriptEntryKind::choices;
      entry.texts = {"Climb the stairs", "Wait for dawn", "Go back to the harbour"};
      entry.has_selection = i + 1 < 10'000;
      entry.selected = static_cast<std::uint64_t>(i % 3);
    } else if (i % 10 == 4) {
      entry.kind = runner::TranscriptEntryKind::separator;
    } else {
      entry.speaker = i % 2 == 0 ? "Keeper" : "";
      entry.content = "Line " + std::to_string(i) + ": the lantern needs oil again" +
                      (i % 3 == 0 ? ", and the storm will not wait for the supply boat from the harbour." : ".");
    }
    view.transcript.push_back(std::move(entry));
  }
  view.now_ms = 10'000'000;
  ui::TranscriptCache cache;
  ui::StoryViewLayout layout;
  float scroll = 0;
  // Laid out and drawn as the frame does it, scrolled to the end.
  const auto draw = [&](const ui::DrawContext& ctx) {
    const float height = ui::story_transcript_height(ctx, view, ui::story_wrap_width(CONTENT), &cache);
    scroll = std::max(0.0f, height - static_cast<float>(CONTENT.height));
    ui::lay_out_story_view(ctx, view, CONTENT, scroll, cache, layout);
    ui::draw_story_view(ctx, view, ui::story_toolbar_layout(view, CONTENT), layout, CONTENT, cache);
  };
  if (!d.frame(draw)) {
    state.SkipWithError("frame failed");
    return;
  }
  for (auto _ : state) {
    if (!d.frame(draw)) state.SkipWithError("frame failed");
  }
  state.counters["choice_rects"] = static_cast<double>(layout.choices.size());
  state.counters["batches"] = static_cast<double>(d.renderer->current_batch + 1);
}
BENCHMARK(BM_StoryTranscript10000)->Unit(benchmark::kMillisecond);

// 40 files of 50 nodes each: boughs, forks with rows, decisions and ends, laid out in
// columns three units apart; every node has two edges out (a file's start from its box).
runner::FlowGraph large_graph() {
  runner::FlowGraph graph;
  constexpr int FILES = 40, PER_FILE = 49;
  for (int f = 0; f < FILES; ++f) {
    const std::size_t file = graph.nodes.size();
    runner::FlowNode box;
    box.label = "chapter_" + std::to_string(f) + ".vesk";
    box.kind = runner::FlowNodeKind::file;
    graph.nodes.push_back(box);
    graph.positions.push_back({0, 0});
    for (int i = 0; i < PER_FILE; ++i) {
      runner::FlowNode node;
      node.label = "bough_" + std::to_string(f) + "_" + std::to_string(i);
      node.kind = static_cast<runner::FlowNodeKind>(i % 5);
      if (node.kind == runner::FlowNodeKind::fork || node.kind == runner::FlowNodeKind::fork_backup) {
        node.rows.resize(3);
        for (auto& row : node.rows) row.text = "\"Take the path by the sea\"";
      }
      node.parent = file;
      graph.nodes[file].children.push_back(graph.nodes.size());
      graph.nodes.push_back(std::move(node));
      graph.positions.push_back({static_cast<float>(3 * (i % 7)), static_cast<float>(f * 8 + i / 7)});
    }
  }
  const std::size_t count = graph.nodes.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 1; k <= 2; ++k) {
      runner::FlowEdge edge;
      edge.from = i;
      edge.to = (i + k * 7) % count;
      if (graph.nodes[edge.to].kind == runner::FlowNodeKind::file) edge.to = (edge.to + 1) % count;
      edge.kind = static_cast<runner::FlowEdgeKind>((i + k) % 4);
      if (edge.kind == runner::FlowEdgeKind::choice) edge.choice = 0;
      if (k == 2) edge.label = "lamps_lit > " + std::to_string(i % 5);
      graph.edges.push_back(std::move(edge));
    }
  }
  return graph;
}

void BM_FlowGraph(benchmark::State& state) {
  Drawing d;
  if (!d.setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  const runner::FlowGraph graph = large_graph();
  runner::FlowGraphPanel panel;
  panel.graph = &graph;
  panel.zoom = static_cast<float>(state.range(0)) / 10.0f;
  const auto draw = [&](const ui::DrawContext& ctx) {
    ui::draw_flow_graph_view(ctx, panel, ui::flow_scope_layout(ctx, CONTENT),
                             ui::flow_graph_layout(ctx, panel, CONTENT, 0), CONTENT);
  };
  for (auto _ : state) {
    if (!d.frame(draw)) state.SkipWithError("frame failed");
  }
  state.counters["nodes"] = static_cast<double>(graph.nodes.size());
  state.counters["edges"] = static_cast<double>(graph.edges.size());
  state.counters["batches"] = static_cast<double>(d.renderer->current_batch + 1);
}
BENCHMARK(BM_FlowGraph)->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_SettingsPage(benchmark::State& state) {
  Drawing d;
  if (!d.setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  ui::SettingsPanel panel;
  ui::open_settings_panel(panel, io::system_io(), {});
  panel.category = ui::SettingsCategory::hotkeys;
  panel.values.shortcut_helper_enabled = true;
  panel.scroll = 400;
  const std::span<const config::Theme> themes = config::theme_registry().list();
  // A frame lays the page out and draws it.
  const auto draw = [&](const ui::DrawContext& ctx) {
    ui::draw_settings_page(ctx, panel, ui::lay_out_settings_page(ctx, panel, themes));
  };
  for (auto _ : state) {
    if (!d.frame(draw)) state.SkipWithError("frame failed");
  }
}
BENCHMARK(BM_SettingsPage)->Unit(benchmark::kMillisecond);

}  // namespace
