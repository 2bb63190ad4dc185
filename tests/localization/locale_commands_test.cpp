/*
 * Runs the export, generate and stamp commands, for one story or the whole project, on files in a
 * test project and checks what each leaves behind: the status, the files, the open buffer, the
 * source cache and the log. A test writes stories and tables, hands a command a target naming the
 * project and perhaps an active file, then reads the results. One status object passes through
 * several commands in a test, so many checks also show that a command replaces what the one before
 * it left. Failure cases compare files and buffer with their earlier text, since a refused command
 * must change neither.
 */
#include "localization/locale_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/settings.h"
#include "io/forwarding_io.h"
#include "localization/project_files.h"
#include "localization/save_steps.h"
#include "localization/veskl.h"
#include "project/on_save.h"
#include "project/source_cache.h"
#include "localization_fixture.h"
#include "support/blocking_file.h"

namespace bh::localization {
namespace locale_commands_test {

// These two IDs tie `stamped_story()` to `full_csv()`: generating matches lines to rows by ID, so
// changing one here keeps both sides in step.
constexpr const char* ID1 = "AAAAAAAA-00000001";
constexpr const char* ID2 = "AAAAAAAA-00000002";

// The name changes only the bough; the two IDs stay the same, so `full_csv()` fits a story made
// with any name.
std::string stamped_story(const std::string& name = "s") {
  return "=== " + name + " {\n    :A: \"one\" @" + ID1 + "\n    :B: \"two\" @" + ID2 + "\n}\n";
}

// A table with no gaps for `stamped_story()`: one row for each ID and a filled cell in both
// language columns, so generating from it gives no warning.
std::string full_csv() {
  return std::string("\"id\",\"speaker\",\"raw\",\"en\",\"fr\"\n\"") + ID1 +
         "\",\"A\",\"one\",\"one\",\"un\"\n\"" + ID2 + "\",\"B\",\"two\",\"two\",\"deux\"\n";
}

class LocaleCommands : public ::testing::Test {
 protected:
  // The path is kept in a member so that it outlives this call, whatever the target holds on to.
  // The next call overwrites it, so use a target before asking for another.
  LocaleTarget active(const std::string& relative) {
    m_active = project.path(relative);
    return LocaleTarget{project.root(), m_active, &buffer, &cache};
  }
  // A target without an active file or buffer, enough for the commands that walk the whole
  // project.
  LocaleTarget project_only() { return LocaleTarget{project.root(), {}, nullptr}; }

  // Declared before the other members, so it is built first and destroyed last and covers their
  // whole lifetime.
  test::LogCapture log;
  test::Project project;
  editor::TextBuffer buffer;
  project::SourceCache cache;
  // Not reset between commands within a test; a check after a second command sees only what that
  // command set or left standing.
  LocaleStatus status;

 private:
  std::string m_active;
};

// With an empty target all six commands must return before they touch the status; the word
// "earlier" would be lost if one of them reported even a failure.
TEST_F(LocaleCommands, WithoutTabOrProjectNothingHappens) {
  status.status = "earlier";
  const LocaleTarget none{};
  export_csv_command(io::system_io(), none, status);
  generate_current_veskl(io::system_io(), none, status);
  stamp_ids_command(io::system_io(), none, status);
  export_all_csv(io::system_io(), none, status);
  generate_all_veskl(io::system_io(), none, status);
  stamp_all(io::system_io(), none, status);
  EXPECT_EQ(status.status, "earlier");
}

TEST_F(LocaleCommands, ExportCsv) {
  project.write("story.vesk", stamped_story());
  // The counts checked below belong to the file named in `status.path`, so it is set before the
  // command runs.
  status.path = project.path("story.vesk");
  export_csv_command(io::system_io(), active("story.vesk"), status);
  EXPECT_EQ(status.status, "CSV exported");
  EXPECT_FALSE(status.status_is_problem);
  EXPECT_TRUE(status.csv_exists);
  EXPECT_EQ(status.csv_row_count, 2u);
  EXPECT_EQ(status.line_count, 2u);
  EXPECT_FALSE(status.csv_stale);

  // A new unstamped line fails the export and leaves the table as it was.
  const std::string csv = project.read("story.vesk.csv");
  project.write("story.vesk", stamped_story() + ":C: \"new\"\n");
  export_csv_command(io::system_io(), active("story.vesk"), status);
  EXPECT_EQ(status.status, "Export failed");
  EXPECT_TRUE(status.status_is_problem);
  EXPECT_EQ(project.read("story.vesk.csv"), csv);
}

TEST_F(LocaleCommands, ExportCsvWhereNoFileCanBeCreated) {
  project.write("story.vesk", stamped_story());
  // A folder in the CSV's place makes the write fail after the story itself was read well, which
  // gives a different status from the "Export failed" of a story that cannot be exported.
  std::filesystem::create_directories(project.path("story.vesk.csv"));
  export_csv_command(io::system_io(), active("story.vesk"), status);
  EXPECT_EQ(status.status, "Failed to create CSV");
  EXPECT_TRUE(status.status_is_problem);
}

// Four files, one export: `sub/notes.vesk` parses but has no bough, `sub/broken.vesk` does not
// parse, and `.brackle` is skipped for its leading dot. None of the three counts as failed, so the
// status has no failure part.
TEST_F(LocaleCommands, ExportAllCountsTheStoryFilesThatExported) {
  project.write("a.vesk", stamped_story());
  project.write("sub/notes.vesk", std::string(":A: \"no bough\" @") + ID1 + "\n");
  project.write("sub/broken.vesk", "=== b {");
  project.write(".brackle/hidden.vesk", stamped_story());
  // Left over on purpose: a run with nothing to report must clear the detail of an earlier one.
  status.detail = "old detail";
  export_all_csv(io::system_io(), project_only(), status);
  EXPECT_EQ(status.status, "Exported 1 file(s)");
  EXPECT_EQ(status.detail, "");
  EXPECT_TRUE(project.exists("a.vesk.csv"));
  EXPECT_FALSE(project.exists("sub/notes.vesk.csv"));
  EXPECT_FALSE(project.exists(".brackle/hidden.vesk.csv"));
}

// Denies the reads of one story file and the listing of one folder, as a file or folder
// without read permission would.
class UnreadableIo final : public io::ForwardingIo {
 public:
  // Both paths are compared as exact strings, so they must be spelled as the project listing
  // spells them; another spelling of the same path would pass through to the real open.
  UnreadableIo(std::string file, std::string folder) : m_file(std::move(file)), m_folder(std::move(folder)) {}
  Result<io::File> open_file(std::string_view p) override {
    if (p == m_file) return fail(Error::AccessDenied);
    return ForwardingIo::open_file(p);
  }
  // Refusing the folder hides whatever is in it, so `closed/inner.vesk` is never seen and the
  // folder counts as a single failure.
  Result<io::Dir> open_dir(std::string_view p) override {
    if (p == m_folder) return fail(Error::AccessDenied);
    return ForwardingIo::open_dir(p);
  }

 private:
  std::string m_file;
  std::string m_folder;
};

// A story whose CSV was not written, and a file or folder the listing could not read, are
// counted as failed and named in the detail, in Export All and Generate All alike; a file
// that does not parse is no story and stays unmentioned.
TEST_F(LocaleCommands, TheAllCommandsCountWhatTheyCouldNotCover) {
  project.write("a.vesk", stamped_story());
  project.write("a.vesk.csv", full_csv());
  project.write("broken.vesk", "=== b {");
  project.write("unstamped.vesk", stamped_story("u") + ":C: \"new\"\n");
  project.write("csvdir.vesk", stamped_story("d"));
  std::filesystem::create_directories(project.path("csvdir.vesk.csv"));
  project.write("locked.vesk", stamped_story("l"));
  project.write("closed/inner.vesk", stamped_story("i"));
  UnreadableIo io(project.path("locked.vesk"), project.path("closed"));

  // Only `a.vesk` exports. The four failures are the story with an unstamped line, the one whose
  // CSV path is a folder, the locked file and the closed folder.
  export_all_csv(io, project_only(), status);
  EXPECT_EQ(status.status, "Exported 1 file(s), 4 failed");
  EXPECT_TRUE(status.status_is_problem);
  for (const char* named : {"unstamped.vesk:\nExport failed: ", "csvdir.vesk:\nFailed to create CSV: ",
                            "locked.vesk:\nCannot read file: AccessDenied\n",
                            "closed:\nCannot list folder: AccessDenied\n"}) {
    // The expected pieces for the locked file and the closed folder end in a newline, so they pin
    // the whole message; the export failures end in a colon because a reason follows that is not
    // checked here.
    EXPECT_NE(status.detail.find(named), std::string::npos) << named << " in " << status.detail;
  }
  EXPECT_EQ(status.detail.find("broken"), std::string::npos) << status.detail;

  // The unstamped story, which failed to export, now generates: it has no CSV, which is only a
  // warning. So two are generated, `a.vesk` and `unstamped.vesk`, and three fail: `csvdir.vesk`,
  // whose CSV is a folder, the locked file and the closed folder.
  generate_all_veskl(io, project_only(), status);
  EXPECT_EQ(status.status, "Generated 2 file(s), 3 failed, 1 with warnings");
  EXPECT_TRUE(status.status_is_problem);
  for (const char* named : {"locked.vesk:\nCannot read file: AccessDenied\n",
                            "closed:\nCannot list folder: AccessDenied\n"}) {
    EXPECT_NE(status.detail.find(named), std::string::npos) << named << " in " << status.detail;
  }
}

TEST_F(LocaleCommands, GenerateCurrent) {
  struct Case {
    const char* name;
    std::string csv;
    const char* status;
    bool problem;
  };
  // In the second case the table lacks ID2, hence 1 missing. In the third, the six characters of
  // the quoted word deux become an empty quoted cell; no ID is missing or extra, so all three
  // numbers are 0, yet the result still counts as a warning.
  const Case cases[] = {
      {"every line translated", full_csv(), "Generated successfully", false},
      {"a stamped line missing from the table",
       std::string("\"id\",\"speaker\",\"raw\",\"en\"\n\"") + ID1 + "\",\"A\",\"one\",\"one\"\n",
       "Generated with warnings: 1 missing, 0 extra, 0 missing CSVs", true},
      {"only an empty cell", full_csv().replace(full_csv().find("\"deux\""), 6, "\"\""),
       "Generated with warnings: 0 missing, 0 extra, 0 missing CSVs", true},
  };
  project.write("story.vesk", stamped_story());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project.write("story.vesk.csv", c.csv);
    generate_current_veskl(io::system_io(), active("story.vesk"), status);
    EXPECT_EQ(status.status, c.status);
    EXPECT_EQ(status.status_is_problem, c.problem);
    EXPECT_TRUE(project.exists("story.locales/story.en.veskl"));
  }
}

TEST_F(LocaleCommands, GenerateCurrentFailures) {
  project.write("main.vesk", "include \"other.vesk\"\n" + stamped_story("m"));
  project.write("other.vesk", "=== o {\n    :C: \"three\" @AAAAAAAA-00000003\n}\n");
  // No CSV anywhere: the folder is made, no table is written, every ID is missing.
  generate_current_veskl(io::system_io(), active("main.vesk"), status);
  // The include is followed: two IDs from `main.vesk` and one from `other.vesk` make 3 missing,
  // and each of the two files lacks its CSV.
  EXPECT_EQ(status.status, "Generated with warnings: 3 missing, 0 extra, 2 missing CSVs");
  // `is_empty` throws for a path that does not exist, so this also proves that the folder was
  // made.
  EXPECT_TRUE(std::filesystem::is_empty(project.path("main.locales")));

  project.write("main.vesk.csv", full_csv());
  // This header has only `en` while the main table has `en` and `fr`. The tables of one include
  // tree must agree on their columns, and the error names the included file's table.
  project.write("other.vesk.csv", "\"id\",\"speaker\",\"raw\",\"en\"\n");
  generate_current_veskl(io::system_io(), active("main.vesk"), status);
  EXPECT_EQ(status.status, "Generate failed");
  EXPECT_TRUE(status.status_is_problem);
  EXPECT_EQ(status.detail, "Error: CSV header mismatch in " + project.path("other.vesk.csv") + "\n");

  std::string crowded = "id,speaker,raw";
  // The loop runs to the limit inclusive and so adds one column too many: `l0` to `l1000` are 1001
  // languages against a limit of 1000.
  for (std::size_t i = 0; i <= MAX_LANGUAGE_COLUMNS; ++i) crowded += ",l" + std::to_string(i);
  project.write("main.vesk.csv", crowded + "\n");
  // Removed so that the header mismatch from the step before cannot be what stops this run.
  std::filesystem::remove(project.path("other.vesk.csv"));
  generate_current_veskl(io::system_io(), active("main.vesk"), status);
  EXPECT_EQ(status.status, "Generate failed: more than 1000 language columns");
  EXPECT_TRUE(status.status_is_problem);
  EXPECT_TRUE(std::filesystem::is_empty(project.path("main.locales")));

  // The folder has to go first, since the next line puts a plain file at the same path.
  std::filesystem::remove_all(project.path("main.locales"));
  project.write("main.locales", "a file where the folder belongs");
  generate_current_veskl(io::system_io(), active("main.vesk"), status);
  EXPECT_EQ(status.status, "Failed to create output folder");
  EXPECT_EQ(status.detail, "");
}

TEST_F(LocaleCommands, GenerateAllSumsUp) {
  project.write("clean.vesk", stamped_story("c"));
  project.write("clean.vesk.csv", full_csv());
  project.write("more/clean2.vesk", stamped_story("d"));
  project.write("more/clean2.vesk.csv", full_csv());
  generate_all_veskl(io::system_io(), project_only(), status);
  EXPECT_EQ(status.status, "Generated 2 file(s)");
  EXPECT_FALSE(status.status_is_problem);

  // A missing CSV does not fail a story. `clean2.vesk` still counts among the 2 generated and is
  // also the 1 with warnings, while `failing.vesk` is counted only as failed.
  std::filesystem::remove(project.path("more/clean2.vesk.csv"));
  project.write("failing.vesk", "include \"nowhere.vesk\"\n" + stamped_story("f"));
  generate_all_veskl(io::system_io(), project_only(), status);
  EXPECT_EQ(status.status, "Generated 2 file(s), 1 failed, 1 with warnings");
  EXPECT_TRUE(status.status_is_problem);
  EXPECT_TRUE(status.detail.starts_with("failing.vesk:\n")) << status.detail;
  EXPECT_NE(status.detail.find("nowhere.vesk"), std::string::npos) << status.detail;
  // The story lies in `more/`, but the warning line begins with its bare file name.
  EXPECT_TRUE(status.detail.ends_with("\nclean2.vesk: 2 missing, 0 extra, 1 missing CSVs, 0 empty cells\n"))
      << "the story counted with warnings is named: " << status.detail;
  EXPECT_FALSE(project.exists("failing.locales")) << "no folder for a story that failed";

  std::filesystem::remove(project.path("failing.vesk"));
  project.write("bad.vesk", stamped_story("b"));
  // A language name becomes part of a file name, as in `story.en.veskl`, so one that holds a path
  // could lead out of the output folder. It must be refused before the folder is made.
  project.write("bad.vesk.csv", "\"id\",\"speaker\",\"raw\",\"../x\"\n");
  generate_all_veskl(io::system_io(), project_only(), status);
  EXPECT_EQ(status.status, "Generated 2 file(s), 1 failed, 1 with warnings");
  EXPECT_EQ(status.detail, "bad.vesk:\nError: invalid language name \"../x\" in " + project.path("bad.vesk.csv") +
                               "\nclean2.vesk: 2 missing, 0 extra, 1 missing CSVs, 0 empty cells\n");
  EXPECT_FALSE(project.exists("bad.locales"));
}

// A missing, unreadable or circular include stops every command on the file alike: format
// on save leaves it as it is and says so, Stamp IDs and Export CSV fail, nothing is counted.
TEST_F(LocaleCommands, ABrokenIncludeStopsFormattingStampingExportAndTheCount) {
  // The extra blanks give the formatter something to change and the line has no ID for stamping to
  // find, so an unchanged file shows that the command stopped, not that there was nothing to do.
  const std::string body = "=== a {\n:A:   \"one\"\n}\n";
  struct Case {
    std::string folder;
    std::string include;
  } cases[] = {
      {"missing", "include \"gone.vesk\"\n"},
      {"folder", "include \"chapters\"\n"},
      {"itself", "include \"story.vesk\"\n"},
      {"circle", "include \"other.vesk\"\n"},
  };
  // This makes `chapters` a folder, so that include names something that exists but cannot be read
  // as a story. The next line closes the circle: story includes other, which includes story.
  project.write("folder/chapters/one.vesk", "fin\n");
  project.write("circle/other.vesk", "include \"story.vesk\"\n");
  const std::unique_ptr<project::SaveSteps> steps = make_save_steps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string relative = c.folder + "/story.vesk";
    const std::string source = c.include + body;
    const std::string path = project.write(relative, source);
    buffer = editor::TextBuffer{};
    test::show_text(buffer, source);

    steps->format_saved(io::system_io(), path, buffer, false, 4);
    EXPECT_EQ(project.read(relative), source);
    EXPECT_EQ(editor::buffer_text(buffer), source);
    // The log line holds the path, and each case has its own folder, so a line from an earlier
    // round cannot satisfy this check.
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[warning] [vesk] format " + path + " failed: ParserError"),
              lines.end());

    stamp_ids_command(io::system_io(), active(relative), status);
    EXPECT_EQ(status.status, "Stamp failed");
    export_csv_command(io::system_io(), active(relative), status);
    EXPECT_EQ(status.status, "Export failed");
    EXPECT_FALSE(project.exists(relative + ".csv"));
    status.path = path;
    refresh_locale_status(io::system_io(), status);
    // The story's own body has a line, but a broken include voids the whole count, not just the
    // included part.
    EXPECT_EQ(status.line_count, 0u);
    EXPECT_EQ(project.read(relative), source);
  }
}

// The tokenizer ends the text at a zero byte; what follows it is in no tree. No rewrite made
// from the tree (a save's format or stamp step, the stamp and export commands) may write
// such a file, or its CSV, away: each leaves them as they were, the tab keeps its text,
// and the log says why.
TEST_F(LocaleCommands, NothingIsRewrittenFromATreeThatStopsAtAZeroByte) {
  // The zero byte is added as a single character; written inside the literal, it would end the
  // string there and the second bough would never reach the file.
  const std::string source = std::string("=== START {\n  :: \"a\"\n}\n") + '\0' + "=== LATER {\n  :: \"b\"\n}\n";
  const std::string csv = full_csv();
  const std::unique_ptr<project::SaveSteps> steps = make_save_steps();
  struct Case {
    const char* name;
    // Each case runs one command through this function, so the same checks on file, CSV, buffer
    // and log follow every command.
    std::function<void(const std::string& path)> rewrite;
    const char* logged;  // the log line's start, before the path
  };
  const Case cases[] = {
      {"save with format on",
       [&](const std::string&) {
         config::LiveSettings settings;
         settings.format_on_save = true;
         settings.stamp_ids_on_save = true;
         project::Tab tab;
         tab.path = project.path("story.vesk");
         tab.buffer = std::make_unique<editor::TextBuffer>();
         test::show_text(*tab.buffer, source);
         // The text the tab read: a save compares the file with it before it writes.
         (void)cache.store(tab.path, source);
         // The save itself succeeds: a refused format is logged, not returned as an error. The
         // ASSERT leaves only this lambda, so the checks after the call still run.
         ASSERT_TRUE(project::on_save({io::system_io(), cache, settings, steps.get(), {}}, tab).ok());
         EXPECT_EQ(editor::buffer_text(*tab.buffer), source) << "the tab keeps its text";
       },
       "[warning] [vesk] format "},
      {"save with stamping on", [&](const std::string& path) { steps->stamp_saved(io::system_io(), path, buffer); },
       "[warning] [vesk] stamp "},
      {"Stamp IDs", [&](const std::string&) { stamp_ids_command(io::system_io(), active("story.vesk"), status); },
       "[warning] [vesk] stamp "},
      {"Stamp All", [&](const std::string&) { stamp_all(io::system_io(), active("story.vesk"), status); },
       "[warning] [vesk] stamp "},
      {"Export CSV", [&](const std::string&) { export_csv_command(io::system_io(), active("story.vesk"), status); },
       "[warning] [vesk] export "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Story, CSV and buffer are set up anew in each round, so what one command did cannot hide or
    // cause a failure in the next.
    const std::string path = project.write("story.vesk", source);
    project.write("story.vesk.csv", csv);
    buffer = editor::TextBuffer{};
    test::show_text(buffer, source);
    c.rewrite(path);
    EXPECT_EQ(project.read("story.vesk"), source);
    EXPECT_EQ(project.read("story.vesk.csv"), csv);
    EXPECT_EQ(editor::buffer_text(buffer), source);
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged + path + " failed: TextAfterNulByte"), lines.end());
  }
}

TEST_F(LocaleCommands, StampIds) {
  const std::string source = "=== a {\n    :A: \"one\"\n    :B: \"two\"\n}\n";
  project.write("story.vesk", source);
  // The buffer differs from the disk on purpose: the command stamps the file on disk and then
  // loads the result into the tab.
  test::show_text(buffer, "unsaved edits\nnot on disk\nthird line");
  // A position that exists in both the old text and the stamped one, so the caret can stay where
  // it was through the reload.
  buffer.primary().set_caret({2, 5});
  status.path = project.path("story.vesk");
  stamp_ids_command(io::system_io(), active("story.vesk"), status);
  EXPECT_EQ(status.status, "IDs stamped");
  const std::string stamped = project.read("story.vesk");
  // New IDs are masked, so the check rests on where they land and on the text around them, not on
  // their values.
  EXPECT_EQ(test::mask_new_ids(stamped, source), "=== a {\n    :A: \"one\"@<new>\n    :B: \"two\"@<new>\n}\n");
  EXPECT_EQ(editor::buffer_text(buffer), stamped);
  EXPECT_EQ(buffer.primary().caret(), (editor::TextPosition{2, 5}));
  EXPECT_FALSE(buffer.primary().has_selection());
  EXPECT_EQ(status.unstamped_count, 0u);
  // The reload is one undo step, so a single undo brings back the unsaved edits that it replaced.
  editor::undo(buffer);
  EXPECT_EQ(editor::buffer_text(buffer), "unsaved edits\nnot on disk\nthird line");

  stamp_ids_command(io::system_io(), active("story.vesk"), status);
  EXPECT_EQ(status.status, "No changes needed");
  EXPECT_EQ(project.read("story.vesk"), stamped);

  project.write("story.vesk", "=== a {");
  stamp_ids_command(io::system_io(), active("story.vesk"), status);
  EXPECT_EQ(status.status, "Stamp failed");
  EXPECT_TRUE(status.status_is_problem);
}

TEST_F(LocaleCommands, StampAll) {
  project.write("a.vesk", stamped_story());
  // A line outside any bough is still stamped, though Export All skips a file that has no bough.
  // This is the one file counted below; `a.vesk` and `c/d.vesk` already have their IDs.
  project.write("b.vesk", ":A: \"needs one\"\n");
  project.write("c/d.vesk", stamped_story());
  project.write(".brackle/e.vesk", ":A: \"hidden\"\n");
  test::show_text(buffer, "old text");
  stamp_all(io::system_io(), active("a.vesk"), status);
  EXPECT_EQ(status.status, "Stamped 1 file(s)");
  EXPECT_EQ(project.read(".brackle/e.vesk"), ":A: \"hidden\"\n");
  // The active tab follows its file, changed or not.
  EXPECT_EQ(editor::buffer_text(buffer), stamped_story());
  // The cache must hold the reloaded text, because a later save compares the file on disk with it
  // before writing.
  const project::SourceCacheEntry* saved = cache.find(project.path("a.vesk"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->text, editor::buffer_text(buffer));
  // The whole log is compared, so any further message, such as a warning about another file, would
  // fail here.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[info] [tabs] reloaded from disk: " + project.path("a.vesk")});

  stamp_all(io::system_io(), active("a.vesk"), status);
  EXPECT_EQ(status.status, "Stamped 0 file(s)");
}

// The order matters: generating reads the CSV that the export just wrote. Without it the status
// would report missing CSVs instead of success.
TEST_F(LocaleCommands, RunsThePanelsCommand) {
  project.write("story.vesk", stamped_story());
  run_panel_command(io::system_io(), PanelCommand::export_csv, active("story.vesk"), status);
  EXPECT_EQ(status.status, "CSV exported");
  run_panel_command(io::system_io(), PanelCommand::generate, active("story.vesk"), status);
  EXPECT_EQ(status.status, "Generated successfully");
}

TEST(LocaleStatus, Counts) {
  test::Project project;
  const std::string path = project.write("story.vesk", stamped_story() + ":C: \"unstamped\"\n");
  LocaleStatus status;
  status.status = "old";
  status.status_is_problem = true;
  // Activating a file drops the message of the last command and counts afresh: three lines, of
  // which only the appended one lacks an ID.
  activate_locale_file(io::system_io(), status, path);
  EXPECT_EQ(status.status, "");
  EXPECT_FALSE(status.status_is_problem);
  EXPECT_EQ(status.line_count, 3u);
  EXPECT_EQ(status.unstamped_count, 1u);
  EXPECT_FALSE(status.csv_exists);

  // The header is not a row, so these three lines ended by CRLF count as 2.
  project.write("story.vesk.csv", "h\r\nr1\r\nr2\r\n");
  refresh_locale_status(io::system_io(), status);
  EXPECT_TRUE(status.csv_exists);
  EXPECT_EQ(status.csv_row_count, 2u);
  EXPECT_TRUE(status.csv_stale);

  // An empty file exists but has no header to take off; the unsigned count must stay at 0 and not
  // wrap around.
  project.write("story.vesk.csv", "");
  refresh_locale_status(io::system_io(), status);
  EXPECT_TRUE(status.csv_exists);
  EXPECT_EQ(status.csv_row_count, 0u);

  // A path that is not a story clears the state of the one before it, path and counts alike.
  activate_locale_file(io::system_io(), status, project.path("notes.md"));
  EXPECT_EQ(status.path, "");
  EXPECT_EQ(status.line_count, 0u);
  EXPECT_FALSE(status.csv_exists);
}

TEST_F(LocaleCommands, AFifoCsvBesideTheStoryIsNeverWaitedOn) {
  const std::string story = project.write("harbour.vesk", stamped_story());
  // Opening a fifo to read normally waits until someone writes to it, so a plain read of this CSV
  // would hang the command, or the panel when the file is activated.
  bh::test::BlockingFile csv(bh::test::BlockingFile::Kind::fifo, project.path("harbour.vesk.csv"));
  ASSERT_TRUE(csv.ready());
  activate_locale_file(io::system_io(), status, story);
  // The CSV counts as present although it is not read, which is why its row count stays 0.
  EXPECT_TRUE(status.csv_exists);
  EXPECT_EQ(status.csv_row_count, 0u);
  EXPECT_EQ(status.line_count, 2u);

  // Generating needs the CSV and fails; exporting reads it as no CSV, but will not put a
  // file in the place of what someone made there.
  generate_current_veskl(io::system_io(), active("harbour.vesk"), status);
  EXPECT_EQ(status.status, "Generate failed");
  export_csv_command(io::system_io(), active("harbour.vesk"), status);
  EXPECT_EQ(status.status, "Failed to create CSV");
  // Still a fifo: the failed export neither replaced nor removed it.
  EXPECT_TRUE(std::filesystem::is_fifo(csv.path()));
  const std::vector<std::string> lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[error] [vesk] write " + csv.path() + " failed: NotRegularFile"),
            lines.end());
  // The guard frees a reader that is stuck; had it needed to, some call above would have waited on
  // the fifo.
  EXPECT_FALSE(csv.released_by_guard()) << "a reader waited on " << csv.path();
}

TEST(ProjectFiles, ListsVeskFilesDepthFirstSkippingDotNames) {
  test::Project project;
  project.write("a.vesk", "");
  project.write("b.txt", "");
  project.write("sub/c.vesk", "");
  project.write(".hidden/d.vesk", "");
  project.write("sub/.e.vesk", "");
  // A link to a folder is not followed; otherwise `c.vesk` would be listed a second time under
  // `link`.
  std::filesystem::create_directory_symlink(project.path("sub"), project.path("link"));
  std::vector<std::string> files;
  list_vesk_files(io::system_io(), project.root(), files);
  // A folder's entries come in no fixed order, so the list is sorted and the check covers which
  // files are found, not their sequence.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{project.path("a.vesk"), project.path("sub/c.vesk")}));
}

}  // namespace locale_commands_test
}  // namespace bh::localization
