// The story cases: every tests/stories/NAME.vesk is played through the same code as
// `vesk-run` and its transcript compared with NAME.expected. The first line of a story
// may give the player's options as a comment:
//   // vesk-run: --start BOUGH.PATH --picks 1,2,r,1 [--budget N] [--heap-limit N] [--seed N] [--stress]
// With BH_UPDATE_STORIES=1 in the environment the expected files are rewritten instead
// (review the difference before committing it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/io.h"
#include "story_transcript.h"

namespace bh::vm::testing {
namespace story_cases_test {

namespace fs = std::filesystem;

fs::path stories_folder() {
  const char* source = std::getenv("BH_SOURCE_DIR");
  return fs::path(source != nullptr ? source : ".") / "tests" / "stories";
}

std::vector<std::string> story_names() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(stories_folder(), error)) {
    if (entry.path().extension() == ".vesk") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

tools::PlayOptions options_of(const std::string& story) {
  tools::PlayOptions options;
  const std::string marker = "// vesk-run:";
  if (story.rfind(marker, 0) != 0) return options;
  std::istringstream words(story.substr(marker.size(), story.find('\n') - marker.size()));
  std::string word;
  while (words >> word) {
    std::string value;
    if (word == "--stress") {
      options.collect_every_allocation = true;
    } else if (word == "--start" && words >> value) {
      options.start = value;
    } else if (word == "--picks" && words >> value) {
      options.picks = split(value, ',');
    } else if (word == "--seed" && words >> value) {
      options.seed = std::stoull(value);
    } else if (word == "--budget" && words >> value) {
      options.budget = std::stoull(value);
    } else if (word == "--heap-limit" && words >> value) {
      options.heap_limit = std::stoull(value);
    } else {
      ADD_FAILURE() << "unknown option " << word;
    }
  }
  return options;
}

class StoryCase : public ::testing::TestWithParam<std::string> {};

TEST_P(StoryCase, PlaysAsExpected) {
  const fs::path story = stories_folder() / (GetParam() + ".vesk");
  const fs::path expected_path = stories_folder() / (GetParam() + ".expected");
  io::StringWriter transcript;
  (void)tools::play_story(io::system_io(), story.string(), options_of(read_text(story)), transcript);
  if (std::getenv("BH_UPDATE_STORIES") != nullptr) {
    std::ofstream(expected_path, std::ios::binary) << transcript.text();
    return;
  }
  EXPECT_EQ(transcript.text(), read_text(expected_path));
}

// A collection before every allocation must not change what a story does: anything the
// machine forgot to root would be freed and show up here (or under the sanitizers).
TEST_P(StoryCase, PlaysTheSameWhenCollectingOnEveryAllocation) {
  if (std::getenv("BH_UPDATE_STORIES") != nullptr) return;
  const fs::path story = stories_folder() / (GetParam() + ".vesk");
  tools::PlayOptions options = options_of(read_text(story));
  options.collect_every_allocation = true;
  io::StringWriter transcript;
  (void)tools::play_story(io::system_io(), story.string(), options, transcript);
  EXPECT_EQ(transcript.text(), read_text(stories_folder() / (GetParam() + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(Stories, StoryCase, ::testing::ValuesIn(story_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace story_cases_test
}  // namespace bh::vm::testing
