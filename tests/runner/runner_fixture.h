#pragma once
// Story files in a fresh folder, and the story view's transcript as short text lines, so a
// test states a whole transcript as one list.

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/file_outline.h"
#include "runner/flow_graph.h"
#include "runner/flow_walk.h"
#include "runner/story_view.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::runner::test {

class StoryFolder {
 public:
  // Writes the file (folders are created as needed) and answers its absolute path.
  std::string write(const std::string& name, const std::string& text) const {
    std::string path = m_dir.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string path(const std::string& name) const { return m_dir.file(name); }
  const std::string& root() const { return m_dir.path(); }

 private:
  bh::test::TempDir m_dir;
};

// The graph of the files, in this order, as the flow graph's worker assembles it from
// their shares; a file that cannot be read is left out.
inline void assemble_from_files(FlowGraph& graph, const std::vector<std::string>& paths) {
  std::vector<FileFlow> flows;
  flows.reserve(paths.size());
  std::vector<FlowFile> files;
  for (const std::string& path : paths) {
    if (!std::filesystem::is_regular_file(path)) continue;
    flows.push_back(file_flow_of(io::system_io(), bh::test::read_text_file(path), &analysis::outline_of));
    files.push_back({path, &flows.back()});
  }
  assemble_flow_graph(graph, files);
}

// The names the graph dumps give the node and edge kinds.
inline std::string_view kind_name(FlowNodeKind kind) {
  constexpr std::string_view NAMES[] = {"bough", "fork", "fork^", "end", "decision", "file"};
  return NAMES[static_cast<int>(kind)];
}

inline std::string_view kind_name(FlowEdgeKind kind) {
  constexpr std::string_view NAMES[] = {"plain", "choice", "backup", "end"};
  return NAMES[static_cast<int>(kind)];
}

// "Speaker: content", ":: content" without a speaker, "? a | b" for a choice set (with
// " => i" once choice i was taken) and "--" for a separator.
inline std::string entry_text(const TranscriptEntry& entry) {
  switch (entry.kind) {
    case TranscriptEntryKind::line: return entry.speaker ? *entry.speaker + ": " + entry.content : ":: " + entry.content;
    case TranscriptEntryKind::separator: return "--";
    case TranscriptEntryKind::choices: {
      std::string text = "?";
      for (std::size_t i = 0; i < entry.texts.size(); ++i) text += (i == 0 ? " " : " | ") + entry.texts[i];
      if (entry.has_selection) text += " => " + std::to_string(entry.selected);
      return text;
    }
  }
  return {};
}

inline std::vector<std::string> transcript_of(const StoryView& view) {
  std::vector<std::string> lines;
  for (const TranscriptEntry& entry : view.transcript) lines.push_back(entry_text(entry));
  return lines;
}

}  // namespace bh::runner::test
