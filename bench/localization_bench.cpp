// Formatting, stamping, CSV export and string-table generation on story files of the
// sizes a large project has. Targets: format_source on a 10,000-line file < 20 ms,
// stamping a 10,000-line file < 20 ms, CSV export of a 5,000-line file with 10 languages
// < 20 ms, generate_veskl over a 20-file story < 50 ms, generate_veskl of 20 languages ×
// 50,000 rows < 1 s. A save with formatting on (the on-save hook: the buffer written, read
// back, parsed, printed and compared) of a 1 MB and a 20 MB story, and its format step
// alone, stand beside a plain atomic write of the same bytes, their anchor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "config/settings.h"
#include "editor/text_buffer.h"
#include "io/file_util.h"
#include "io/io.h"
#include "io/line_id.h"
#include "io/text_writer.h"
#include "localization/csv_export.h"
#include "localization/formatter.h"
#include "localization/save_steps.h"
#include "localization/stamping.h"
#include "localization/veskl.h"
#include "project/documents.h"
#include "project/on_save.h"
#include "support/temp_dir.h"

namespace {

using namespace bh;

// Story files in a temporary folder that goes away with the benchmark.
class BenchFolder {
 public:
  std::string write(const std::string& name, const std::string& content) const {
    const std::string full = m_dir.file(name);
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string path(const std::string& name) const { return m_dir.file(name); }

 private:
  bh::test::TempDir m_dir;
};

std::string id_for(std::uint64_t seed, std::uint64_t n) { return std::string(io::line_id_from_seed(seed * 1'000'003 + n).text()); }

// About ten lines per bough: dialogue with tags and interpolations, a fork with choices,
// a little code. `stamped` gives every line an ID.
std::string story_text(std::size_t lines, bool stamped, std::uint64_t seed = 1) {
  std::string text = "var visits = 0\nfn greet |name| return \"Hello, \" + name\n\n";
  std::uint64_t n = 0;
  auto id = [&] { return stamped ? " @" + id_for(seed, n++) : std::string(); };
  std::size_t count = 3;
  for (std::size_t bough = 0; count < lines; ++bough) {
    text += "=== scene" + std::to_string(bough) + id() + " {\n";
    text += "    :Guide: \"Welcome back, {name}, visit {visits + 1}.\" #warm" + id() + "\n";
    text += "    :: \"The wind turns.\"" + id() + "\n";
    text += "    visits = (visits + 1) * 2 - 1\n";
    text += "    fork" + id() + " {\n";
    text += "        ~ \"Look around\"" + id() + " {\n";
    text += "            :Guide: \"Nothing here.\"" + id() + "\n";
    text += "        }\n";
    text += "        ~* \"Leave\"" + id() + " => scene" + std::to_string(bough + 1) + "\n";
    text += "    }\n}\n\n";
    count += 12;
  }
  return text;
}

void BM_FormatSource(benchmark::State& state) {
  BenchFolder folder;
  const std::string path = folder.write("story.vesk", story_text(10'000, true));
  // Formatted once, the file is canonical: every later run parses, prints and compares.
  editor::TextBuffer buffer;
  localization::format_source(io::system_io(), path, buffer, localization::StampIds::off, 4);
  if (!localization::format_file(io::system_io(), path, localization::StampIds::off, 4).ok()) {
    state.SkipWithError("the story does not format");
    return;
  }
  for (auto _ : state) {
    localization::format_source(io::system_io(), path, buffer, localization::StampIds::off, 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatSource)->Unit(benchmark::kMillisecond);

void BM_StampText(benchmark::State& state) {
  BenchFolder folder;
  const std::string path = folder.write("story.vesk", story_text(10'000, false));
  if (!localization::stamp_text(io::system_io(), path).ok()) {
    state.SkipWithError("the story does not stamp");
    return;
  }
  for (auto _ : state) {
    auto stamped = localization::stamp_text(io::system_io(), path);
    benchmark::DoNotOptimize(stamped);
  }
}
BENCHMARK(BM_StampText)->Unit(benchmark::kMillisecond);

// A CSV row for every localizable line, with `languages` languages ("en" included).
std::string csv_with_languages(const std::string& source_text, int languages) {
  std::string csv = "\"id\",\"speaker\",\"raw\",\"en\"";
  for (int l = 0; l < languages - 1; ++l) csv += ",\"lang" + std::to_string(l) + "\"";
  csv += '\n';
  for (std::size_t at = source_text.find(" @"); at != std::string::npos; at = source_text.find(" @", at + 1)) {
    // Only dialogue lines and choices are localizable; boughs and forks have IDs too.
    const std::size_t line_start = source_text.rfind('\n', at) + 1;
    const char first = source_text[source_text.find_first_not_of(' ', line_start)];
    if (first != ':' && first != '~') continue;
    const std::string id = source_text.substr(at + 2, 17);
    csv += "\"" + id + "\",\"Guide\",\"text\",\"text\"";
    for (int l = 0; l < languages - 1; ++l) csv += ",\"a translated line of dialogue\"";
    csv += '\n';
  }
  return csv;
}

void BM_ExportCsv(benchmark::State& state) {
  BenchFolder folder;
  // 5,000 localizable lines: five per bough of twelve source lines.
  const std::string text = story_text(12'000, true);
  const std::string path = folder.write("story.vesk", text);
  const std::string existing = csv_with_languages(text, 10);
  io::StringWriter check;
  if (!localization::export_csv(io::system_io(), path, check, existing).ok()) {
    state.SkipWithError("the story does not export");
    return;
  }
  state.counters["rows"] = static_cast<double>(std::count(check.text().begin(), check.text().end(), '\n') - 1);
  for (auto _ : state) {
    io::StringWriter out;
    auto status = localization::export_csv(io::system_io(), path, out, existing);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// Generates the story at `path` into the folder's "out" once to check that it generates
// without findings, then once per iteration.
void generate_repeatedly(benchmark::State& state, const BenchFolder& folder, const std::string& path) {
  std::filesystem::create_directory(folder.path("out"));
  io::StringWriter check;
  auto checked = localization::generate_veskl(io::system_io(), path, folder.path("out"), check);
  if (!checked.ok() || checked->has_findings()) {
    state.SkipWithError(checked.ok() ? "findings" : std::string(error_name(checked.error())).c_str());
    return;
  }
  for (auto _ : state) {
    io::StringWriter detail;
    auto result = localization::generate_veskl(io::system_io(), path, folder.path("out"), detail);
    benchmark::DoNotOptimize(result);
  }
}

void BM_GenerateVeskl(benchmark::State& state) {
  BenchFolder folder;
  std::string root;
  for (int file = 1; file < 20; ++file) {
    root += "include \"part" + std::to_string(file) + ".vesk\"\n";
    const std::string text = story_text(500, true, static_cast<std::uint64_t>(file) + 1);
    folder.write("part" + std::to_string(file) + ".vesk", text);
    folder.write("part" + std::to_string(file) + ".vesk.csv", csv_with_languages(text, 3));
  }
  const std::string main_text = root + story_text(500, true, 100);
  const std::string path = folder.write("main.vesk", main_text);
  folder.write("main.vesk.csv", csv_with_languages(main_text, 3));
  generate_repeatedly(state, folder, path);
}
BENCHMARK(BM_GenerateVeskl)->Unit(benchmark::kMillisecond);

// A large translation: one story of 50,000 localizable lines and its CSV with 20 languages
// ("en" included), generated into 20 tables in one folder. Target < 1 s.
void BM_GenerateVesklManyLanguages(benchmark::State& state) {
  BenchFolder folder;
  // Five localizable lines per bough of twelve source lines.
  const std::string text = story_text(120'000, true, 7);
  const std::string path = folder.write("big.vesk", text);
  const std::string csv = csv_with_languages(text, 20);
  folder.write("big.vesk.csv", csv);
  state.counters["rows"] = static_cast<double>(std::count(csv.begin(), csv.end(), '\n') - 1);
  generate_repeatedly(state, folder, path);
}
BENCHMARK(BM_GenerateVesklManyLanguages)->Unit(benchmark::kMillisecond);

// A canonical story of about `megabytes` MB: printed once by the formatter, so that a
// formatted save of it parses, prints and compares but writes nothing more.
const std::string& canonical_story(std::size_t megabytes) {
  static std::map<std::size_t, std::string> stories;
  std::string& text = stories[megabytes];
  if (!text.empty()) return text;
  const BenchFolder folder;
  const std::string path = folder.write("story.vesk", story_text(megabytes * 30'000, true));
  Result<std::string> printed = localization::format_file(io::system_io(), path, localization::StampIds::off, 4);
  if (printed) text = std::move(*printed);
  return text;
}

void BM_SaveWithFormat(benchmark::State& state) {
  const std::string& text = canonical_story(static_cast<std::size_t>(state.range(0)));
  if (text.empty()) return state.SkipWithError("the story does not format");
  const BenchFolder folder;
  project::Tab tab;
  tab.path = folder.write("story.vesk", text);
  tab.buffer = std::make_unique<editor::TextBuffer>();
  project::load_document_text(*tab.buffer, text);
  // The tab was opened from this file, so its saved text is what is on disk: a save
  // otherwise refuses to overwrite a file it has not seen.
  project::SourceCache cache;
  (void)cache.store(tab.path, text);
  config::LiveSettings settings;
  settings.format_on_save = true;
  const std::unique_ptr<project::SaveSteps> steps = localization::make_save_steps();
  const project::SaveContext context{io::system_io(), cache, settings, steps.get(), {}};
  for (auto _ : state) {
    tab.dirty = true;
    if (!project::on_save(context, tab)) state.SkipWithError("the save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines"] = static_cast<double>(tab.buffer->line_count());
}
BENCHMARK(BM_SaveWithFormat)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// The format step of that save alone: the file read back, parsed, printed and compared.
void BM_FormatStep(benchmark::State& state) {
  const std::string& text = canonical_story(static_cast<std::size_t>(state.range(0)));
  if (text.empty()) return state.SkipWithError("the story does not format");
  const BenchFolder folder;
  const std::string path = folder.write("story.vesk", text);
  editor::TextBuffer buffer;
  for (auto _ : state) localization::format_source(io::system_io(), path, buffer, localization::StampIds::off, 4);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatStep)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// The anchor: the same bytes through the atomic writer alone.
void BM_AtomicWriteOfSaveBytes(benchmark::State& state) {
  const std::string& text = canonical_story(static_cast<std::size_t>(state.range(0)));
  if (text.empty()) return state.SkipWithError("the story does not format");
  const BenchFolder folder;
  const std::string path = folder.path("story.vesk");
  for (auto _ : state) {
    if (!io::write_file_atomic(io::system_io(), path, text)) state.SkipWithError("the write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AtomicWriteOfSaveBytes)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
