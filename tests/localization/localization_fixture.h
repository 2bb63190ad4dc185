#pragma once
// Shared by the localization tests: a project folder on disk, a buffer showing a file,
// the run's log captured in a temporary configuration home, and new line IDs masked so
// stamped texts can be compared.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"
#include "io/file_util.h"
#include "io/log.h"
#include "io/log_fixtures.h"
#include "io/line_id.h"
#include "support/temp_dir.h"

namespace bh::localization::test {

// A folder of files for one test; paths are absolute.
class Project {
 public:
  std::string path(const std::string& relative) const { return m_dir.file(relative); }
  const std::string& root() const { return m_dir.path(); }

  std::string write(const std::string& relative, std::string_view content) const {
    const std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full;
  }
  std::string read(const std::string& relative) const { return io::test::slurp(path(relative)); }
  bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }

 private:
  bh::test::TempDir m_dir;
};

// Fills a buffer as opening a file does: without undo history.
inline void show_text(editor::TextBuffer& buffer, std::string_view text) {
  buffer.journal().set_recording(false);
  editor::buffer_insert(buffer, text);
  buffer.journal().set_recording(true);
  buffer.primary() = editor::Cursor{};
}

// The log of the test, opened in a configuration home of its own.
class LogCapture {
 public:
  LogCapture() { io::open_log(io::system_io()); }
  ~LogCapture() { io::close_log(); }

  // The lines written after the banner, without their time stamps.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& line : io::test::split_lines(io::test::slurp(m_home.log_file()))) {
      const std::size_t prefix = line.find("] [");
      if (prefix == std::string::npos) continue;
      std::string rest = line.substr(prefix + 2);
      if (rest.find("[app]") != std::string::npos) continue;  // the banner
      out.push_back(rest);
    }
    return out;
  }

 private:
  io::test::ConfigHome m_home;
};

// Replaces every "@" + line ID of `text` that `original` does not hold with "@<new>", so a
// stamped text with fresh random IDs compares with a fixed expectation.
inline std::string mask_new_ids(std::string_view text, std::string_view original) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '@' && i + 1 + io::LineId::LENGTH <= text.size()) {
      const std::string_view candidate = text.substr(i + 1, io::LineId::LENGTH);
      if (!io::parse_line_id(candidate).is_none() && original.find(candidate) == std::string_view::npos) {
        out += "@<new>";
        i += 1 + io::LineId::LENGTH;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The new IDs of a stamped text, in order.
inline std::vector<std::string> new_ids(std::string_view text, std::string_view original) {
  std::vector<std::string> ids;
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at + 1 + io::LineId::LENGTH > text.size()) break;
    const std::string_view candidate = text.substr(at + 1, io::LineId::LENGTH);
    if (!io::parse_line_id(candidate).is_none() && original.find(candidate) == std::string_view::npos) {
      ids.emplace_back(candidate);
    }
  }
  return ids;
}

}  // namespace bh::localization::test
