/*
 * Plays the main thread for a ProjectAnalysis: the tests write stories into a project folder, open
 * or refresh the project, then poll hand-overs and compare the index, the diagnostics, the stored
 * hashes and the log with what was written. Work done on the worker shows up through
 * poll_hand_over, so a test settles before it checks such results, and skips settling where it
 * wants to prove that something happened at once. Wrappers around the io layer make the threads
 * observable: they note what the main thread opens, stop the worker at a chosen file, or script
 * the folder watch. Rescans depend on a millisecond clock that the tests pass in, so no test
 * sleeps through a real period.
 */
#include "analysis/project_analysis.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "analysis/analysis_fixture.h"
#include "io/hash.h"
#include "support/wait.h"

namespace bh::analysis::test {
namespace project_analysis_test {

// Records which files the thread that made it opened for reading; other threads (the
// worker) pass through unrecorded.
class OwnerThreadOpensIo final : public io::ForwardingIo {
 public:
  // The thread check comes before the list is touched, so m_opened belongs to one thread and needs
  // no mutex. take_opened has to be called on that same thread.
  Result<io::File> open_file(std::string_view path) override {
    if (std::this_thread::get_id() == m_owner) m_opened.emplace_back(path);
    return io::ForwardingIo::open_file(path);
  }
  // The paths opened since the last call, each once, sorted.
  std::vector<std::string> take_opened() {
    // The exchange leaves an empty list behind, so the next call reports later opens alone.
    // Calling it and dropping the result clears what the setup opened.
    std::vector<std::string> opened = std::exchange(m_opened, {});
    // std::unique removes neighbouring duplicates only, so the sort has to come first.
    std::sort(opened.begin(), opened.end());
    opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
    return opened;
  }

 private:
  // Taken when the object is built, so it must be built on the thread whose opens are to be
  // recorded.
  const std::thread::id m_owner = std::this_thread::get_id();
  std::vector<std::string> m_opened;
};

// Holds the worker before it opens one file until the test lets it go on, so that the
// test can act while a walk is under way.
class GatedIo final : public io::ForwardingIo {
 public:
  explicit GatedIo(io::Io& inner) : io::ForwardingIo(inner) {}
  // The path is compared as text, so it must be spelled as the walk spells it. An empty m_gated
  // means that no file is held. m_reached is not set back, so one object serves for one gate:
  // after a second gate, wait_reached would return at once.
  void gate(std::string path) {
    std::lock_guard lock(m_mutex);
    m_gated = std::move(path);
  }
  Result<io::File> open_file(std::string_view path) override {
    // The owner passes without stopping even at the gated path. The test saves and refreshes that
    // very file before it calls release, and would otherwise wait for itself.
    if (std::this_thread::get_id() != m_owner) {
      std::unique_lock lock(m_mutex);
      if (!m_gated.empty() && path == m_gated) {
        m_reached = true;
        // One condition variable carries both signals, reached and released, so everyone is woken
        // and each waiter checks its own predicate.
        m_changed.notify_all();
        // Waiting gives the mutex up, which lets wait_reached and release take it. The file is
        // opened after the lock's scope has ended, so the worker reads what is on disk after the
        // release.
        m_changed.wait(lock, [&] { return m_gated.empty(); });
      }
    }
    return io::ForwardingIo::open_file(path);
  }
  bool wait_reached() {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before waiting, so a worker that arrived earlier is not missed.
    // After 60 seconds without one this returns false, and the test fails instead of hanging.
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_reached; });
  }
  void release() {
    std::lock_guard lock(m_mutex);
    m_gated.clear();
    m_changed.notify_all();
  }

 private:
  const std::thread::id m_owner = std::this_thread::get_id();
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_gated;
  bool m_reached = false;
};

class ProjectAnalysisTest : public ProjectFolder {
 protected:
  // Looks into the worker until it is idle, as the tick would every frame.
  HandOver settle() {
    HandOver all;
    // Being idle is the end condition rather than the arrival of one result, because a job may
    // deliver its findings over several polls.
    const bool idle = bh::test::wait_until([&] { return !analysis.worker_running(); },
                                           [&] {
                                             // What one poll reports is added to what earlier
                                             // polls reported: the flag stays set once it was set,
                                             // and the lists grow in order of arrival. A path
                                             // reported by two polls would stand in the list
                                             // twice, so comparisons with an exact list also catch
                                             // double reports.
                                             HandOver once = analysis.poll_hand_over();
                                             all.index_arrived = all.index_arrived || once.index_arrived;
                                             append(all.external.changed, once.external.changed);
                                             append(all.external.removed, once.external.removed);
                                           });
    EXPECT_TRUE(idle) << "the worker never finished";
    return all;
  }

  static void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }

  // A rescan on the worker, as the tick starts one once the period has passed.
  HandOver rescan() {
    // The clock is kept in the fixture and moves on by exactly one period per call, so repeated
    // rescans in a test are all due.
    m_clock_ms += RESCAN_PERIOD_MS;
    analysis.periodic_rescan(m_clock_ms);
    // Without this check a rescan that never started would look like one that found nothing, since
    // settle returns at once for an idle worker.
    EXPECT_TRUE(analysis.worker_running());
    return settle();
  }

  std::vector<std::string> messages(const std::string& file) {
    std::vector<std::string> out;
    // A file without an entry and a file with an empty list both give no messages.
    if (const std::vector<FileDiagnostic>* list = analysis.diagnostics_of(file)) {
      for (const FileDiagnostic& entry : *list) out.push_back(entry.message);
    }
    return out;
  }

  bool defines(const std::string& file, std::string_view name) {
    const SymbolIndex* index = analysis.live_index();
    // A missing index, a file that is not indexed and an absent name all give false. Tests that
    // expect false therefore pair it with a check that something else is defined, or look at the
    // index itself.
    if (!index || !index->file(file)) return false;
    for (const Definition& definition : index->file(file)->definitions) {
      if (definition.name == name) return true;
    }
    return false;
  }

  void write_many(std::size_t count, std::string_view folder = "") {
    for (std::size_t i = 0; i < count; ++i) {
      // Numbers are padded to three digits, and names differ from file to file: for i = 7 and no
      // folder, file007.vesk defines gold7 and ROOM7, with Butler as the speaker. The folder is
      // put straight before the name, so it has to end in a slash.
      write(fmt::format("{}file{:03}.vesk", folder, i),
            fmt::format("var gold{} = {}\n=== ROOM{} {{\n  :Butler: \"Room {}.\"\n}}\n", i, i, i, i));
    }
  }

  // Declared before the analysis that is built on it, so it is constructed first and destroyed
  // last.
  OwnerThreadOpensIo m_traced;
  ProjectAnalysis analysis{m_traced};

  std::int64_t m_clock_ms = 10'000;
};

TEST_F(ProjectAnalysisTest, TheBuildCountsEveryFileAndHandsTheIndexOverWhenDone) {
  write_many(500);
  analysis.open_project(root());
  // Nothing has polled yet, so these checks rest on the index becoming visible through
  // poll_hand_over and not on the worker being slow.
  EXPECT_EQ(analysis.live_index(), nullptr);
  EXPECT_EQ(analysis.completion_source(), nullptr);
  EXPECT_TRUE(analysis.progress().indexing);

  bool arrived = false;
  ASSERT_TRUE(bh::test::wait_until([&] { return arrived; },
                                   [&] {
                                     // Progress is read before the poll, because the poll that
                                     // delivers the index also ends the indexing state. The copy
                                     // is judged only in the round in which the index arrived.
                                     const IndexProgress before = analysis.progress();
                                     arrived = analysis.poll_hand_over().index_arrived;
                                     if (arrived) {
                                       EXPECT_EQ(before.total, 500u) << "the walk's files";
                                       EXPECT_EQ(before.done, before.total);
                                     }
                                   }))
      << "the index never arrived";
  ASSERT_NE(analysis.live_index(), nullptr);
  EXPECT_EQ(analysis.live_index()->files().size(), 500u);
  EXPECT_NE(analysis.completion_source(), nullptr);
  EXPECT_FALSE(analysis.progress().indexing);
  EXPECT_TRUE(analysis.live_index()->is_speaker("Butler"));
  // The index arrives before the worker has finished its other work, so the diagnostics are judged
  // after it is idle.
  settle();
  EXPECT_TRUE(analysis.diagnostics()->files().empty());
}

TEST_F(ProjectAnalysisTest, OpeningAnotherProjectDuringABuildDiscardsIt) {
  write_many(300);
  analysis.open_project(root());
  // The second project lies beside the first root, not below it, and has a single source. An index
  // of exactly one file then shows that none of the 300 files of the first build was filed.
  const std::string other = write("../other/alone.vesk", "var alone = 1\n");
  std::filesystem::create_directories(path("../other/.brackle"));
  // No poll runs between the two calls, so whatever the first build has finished by now has not
  // been collected.
  analysis.open_project(path("../other"));
  settle();
  ASSERT_NE(analysis.live_index(), nullptr);
  EXPECT_EQ(analysis.live_index()->files().size(), 1u);
  EXPECT_TRUE(defines(other, "alone"));
}

TEST_F(ProjectAnalysisTest, AProjectWithoutSourcesGetsAnEmptyIndex) {
  write("notes.txt", "not a story");
  analysis.open_project(root());
  settle();
  ASSERT_NE(analysis.live_index(), nullptr);
  EXPECT_TRUE(analysis.live_index()->files().empty());
  // With no source to hash, no hash file is written either.
  EXPECT_FALSE(exists(file_hashes_path(root())));
}

// Opening reads no story on the main thread: the walk that reads and hashes every file is
// the build's, on the worker, and so is the write of the hashes it found.
TEST_F(ProjectAnalysisTest, OpeningReadsNoSourceOnTheMainThread) {
  write_many(50);
  (void)m_traced.take_opened();
  analysis.open_project(root());
  // Files other than stories may be opened here, so the check goes by the extension instead of
  // expecting an empty list.
  for (const std::string& opened : m_traced.take_opened()) EXPECT_FALSE(opened.ends_with(".vesk")) << opened;
  settle();
  ASSERT_NE(analysis.live_index(), nullptr);
  EXPECT_EQ(analysis.live_index()->files().size(), 50u);
  EXPECT_EQ(parse_file_hashes(read_text_file(file_hashes_path(root()))).size(), 50u);
}

TEST_F(ProjectAnalysisTest, AFileSavedDuringTheBuildIsIndexedAgainAfterTheHandOver) {
  write_many(200);
  const std::string edited = write("edited.vesk", "var before = 1\n");
  analysis.open_project(root());
  // The build may read this file before or after the write. Both orders have to end with the new
  // text in the index, so the test does not depend on which one happens.
  write("edited.vesk", "var after = 2\n");
  analysis.refresh_project();
  settle();
  EXPECT_TRUE(defines(edited, "after"));
  EXPECT_FALSE(defines(edited, "before"));
}

// The main thread reads what the save wrote and nothing else: the walk over the project,
// which finds what changed outside the workbench, and the hashes' write are the worker's.
TEST_F(ProjectAnalysisTest, ASaveReadsOnlyTheWrittenFileAndLeavesTheWalkToTheWorker) {
  const std::string saved = write("saved.vesk", "var before = 1\n");
  const std::string other = write("chapters/other.vesk", "var elsewhere = 1\n");
  write_many(20, "chapters/");
  analysis.open_project(root());
  settle();

  write("saved.vesk", "var after = 2\n");
  // This write is not named in the refresh below, so it stands for an edit from outside.
  write("chapters/other.vesk", "var moved = 1\n");
  (void)m_traced.take_opened();
  const std::string written[] = {saved};
  analysis.refresh_project(written);
  // Equality with a list of one also rules out the hash file and the stories under chapters/.
  EXPECT_EQ(m_traced.take_opened(), std::vector<std::string>{saved});
  EXPECT_TRUE(defines(saved, "after")) << "the saved file is indexed again at once";

  const HandOver found = settle();
  // The saved file is missing here although its text changed too, because it was passed to
  // refresh_project as the workbench's own write.
  EXPECT_EQ(found.external.changed, std::vector<std::string>{other}) << "the worker's walk";
  EXPECT_TRUE(defines(other, "moved"));

  // A save after which the walk finds nothing else still stores the saved file's hash.
  write("saved.vesk", "var again = 3\n");
  analysis.refresh_project(written);
  EXPECT_TRUE(settle().external.empty());
  const FileHashMap stored = parse_file_hashes(read_text_file(file_hashes_path(root())));
  ASSERT_TRUE(stored.contains(saved));
  // The stored hash is compared with one made from the same bytes, so an entry left from an
  // earlier text of the file would fail.
  EXPECT_EQ(stored.find(saved)->second.hash, io::wyhash(std::string_view("var again = 3\n")));
}

// A large story is the worker's: the build indexes it, and its save opens nothing on the
// main thread, while the walk the save asks for analyses the saved text as the
// workbench's own change.
TEST_F(ProjectAnalysisTest, ALargeStoryIsReadOnTheWorkerOnly) {
  // The comment line alone is four bytes longer than LARGE_SOURCE_BYTES (three for the opening,
  // one for the line end), so the file is past the limit whatever code follows.
  const std::string padding = "// " + std::string(LARGE_SOURCE_BYTES, '-') + "\n";
  const std::string large = write("large.vesk", padding + "var before = 1\n");
  analysis.open_project(root());
  settle();
  EXPECT_TRUE(defines(large, "before")) << "the build indexed it";

  write("large.vesk", padding + "var after = 2\n");
  (void)m_traced.take_opened();
  const std::string written[] = {large};
  analysis.refresh_project(written);
  EXPECT_EQ(m_traced.take_opened(), std::vector<std::string>{}) << "opened on the main thread";
  // Until the worker's result is polled, the index goes on answering with the old text.
  EXPECT_TRUE(defines(large, "before")) << "not analysed on the main thread";

  EXPECT_TRUE(settle().external.empty()) << "the workbench's own write";
  EXPECT_TRUE(defines(large, "after"));
  const std::vector<std::string> lines = logged();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "[info] [tabs] external change: " + large), lines.end());
}

// A rescan that found more files changed than one tick files is filed a slice per tick,
// the worker counting as busy until the last slice; a file saved meanwhile keeps what its
// save's analysis found, never the rescan's older finding.
TEST_F(ProjectAnalysisTest, ARescansFindingsAreFiledASlicePerTick) {
  // Twice what one tick files, so that a first slice leaves work behind to look at.
  const std::size_t count = 2 * FILING_SLICE;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < count; ++i) files.push_back(write(fmt::format("f{:03}.vesk", i), fmt::format("var gold{} = 1\n", i)));
  analysis.open_project(root());
  settle();
  for (std::size_t i = 0; i < count; ++i) write(fmt::format("f{:03}.vesk", i), fmt::format("var silver{} = 1\n", i));
  // The rescan helper is not used, as it settles and would file all slices before the test could
  // look between them.
  m_clock_ms += RESCAN_PERIOD_MS;
  analysis.periodic_rescan(m_clock_ms);
  // Counts the files whose new symbol can already be seen in the index, which is how far the
  // filing has come.
  auto filed = [&] {
    std::size_t silver = 0;
    for (std::size_t i = 0; i < count; ++i) silver += defines(files[i], fmt::format("silver{}", i)) ? 1 : 0;
    return silver;
  };
  // Polling ends as soon as something is filed, which leaves the analysis in the middle of its
  // filing.
  ASSERT_TRUE(bh::test::wait_until([&] { return filed() > 0; }, [&] { (void)analysis.poll_hand_over(); }))
      << "the first slice was never filed";
  EXPECT_LE(filed(), FILING_SLICE) << "one slice of index entries";
  EXPECT_TRUE(analysis.worker_running()) << "the rest is still being filed";

  // Looks for the first file that still shows its old gold definition, meaning that the rescan's
  // finding for it is not filed yet. Saving that one puts a newer text in front of the older
  // finding.
  std::size_t waiting = 0;
  while (waiting < count && !defines(files[waiting], fmt::format("gold{}", waiting))) ++waiting;
  ASSERT_LT(waiting, count);
  write(fmt::format("f{:03}.vesk", waiting), "var saved = 1\n");
  const std::string written[] = {files[waiting]};
  analysis.refresh_project(written);
  settle();
  EXPECT_TRUE(defines(files[waiting], "saved"));
  // The saved file defines neither its gold nor its silver name any more, so one file fewer
  // counts. If the waiting finding were filed over the save, the count would be the full number
  // and the name saved would be gone.
  EXPECT_EQ(filed(), count - 1);
}

// A file the workbench saves while a walk is under way is its own change, whichever of
// the two reads the new text first: analysed, but never reported as one from outside.
TEST_F(ProjectAnalysisTest, ASaveDuringTheWalkIsNotAnOutsideChange) {
  const std::string saved = write("saved.vesk", "var before = 1\n");
  const std::string other = write("other.vesk", "var kept = 1\n");
  // The gate passes its calls on to m_traced. It is declared before the analysis that uses it, so
  // it outlives that analysis.
  GatedIo gated(m_traced);
  ProjectAnalysis walked(gated);
  walked.open_project(root());
  ASSERT_TRUE(bh::test::wait_until([&] { return !walked.worker_running(); }, [&] { (void)walked.poll_hand_over(); }));

  // Set after the first build has ended, so that the rescan is held and not the build.
  gated.gate(saved);
  walked.periodic_rescan(10'000 + RESCAN_PERIOD_MS);
  // From here on the worker stands right before opening the saved file, so the write and the
  // refresh below surely happen before it reads the text.
  ASSERT_TRUE(gated.wait_reached()) << "the walk never came to the saved file";
  write("saved.vesk", "var after = 2\n");
  const std::string written[] = {saved};
  walked.refresh_project(written);
  write("other.vesk", "var changed = 1\n");  // from outside, meanwhile
  gated.release();

  HandOver found;
  ASSERT_TRUE(bh::test::wait_until([&] { return !walked.worker_running(); }, [&] {
    HandOver once = walked.poll_hand_over();
    append(found.external.changed, once.external.changed);
  }));
  // The expected list has one entry, so the outside edit must be reported exactly once, whether or
  // not the held walk had passed that file already.
  EXPECT_EQ(found.external.changed, std::vector<std::string>{other});
  const std::vector<std::string> lines = logged();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "[info] [tabs] external change: " + saved), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[info] [tabs] external change: " + other), lines.end());
  const SymbolIndex* index = walked.live_index();
  ASSERT_TRUE(index && index->file(saved));
  // One definition means that the new text replaced the old one and was not added to it.
  ASSERT_EQ(index->file(saved)->definitions.size(), 1u);
  EXPECT_EQ(index->file(saved)->definitions[0].name, "after");
}

TEST_F(ProjectAnalysisTest, TheRescanFindsChangesMadeOutsideTheWorkbench) {
  const std::string story = write("story.vesk", "var gold = 1\n:: \"A curous place\"\n");
  const std::string gone = write("gone.vesk", "var gone = 1\n");
  analysis.open_project(root());
  settle();
  EXPECT_EQ(messages(story), std::vector<std::string>{"Possible spelling mistake: \"curous\""});
  // A rescan with nothing changed sets the baseline: what the next one reports comes from the
  // edits below.
  EXPECT_TRUE(rescan().external.empty());

  write("story.vesk", "var silver = = 1\n:: \"A wrold\"\n");
  std::filesystem::remove(gone);
  const std::string added = write("chapters/new.vesk", "var fresh = 1\n");
  const HandOver found = rescan();
  std::vector<std::string> changed = found.external.changed;
  // The order of the reported paths is left open, so they are sorted. chapters/new.vesk comes
  // before story.vesk.
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{added, story}));
  EXPECT_EQ(found.external.removed, std::vector<std::string>{gone});
  EXPECT_TRUE(defines(added, "fresh"));
  EXPECT_FALSE(defines(story, "gold"));
  EXPECT_EQ(analysis.live_index()->file(gone), nullptr);
  const std::vector<std::string> now = messages(story);
  // How many errors the doubled equals sign causes is left open, but the spelling mark has to come
  // last in the list.
  EXPECT_GE(now.size(), 2u);  // a syntax error and the new spelling mark
  EXPECT_EQ(now.back(), "Possible spelling mistake: \"wrold\"");
  const std::vector<std::string> lines = logged();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[info] [tabs] external remove: " + gone), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[info] [tabs] external change: " + added), lines.end());
  EXPECT_TRUE(parse_file_hashes(read_text_file(file_hashes_path(root()))).contains(added));
}

TEST_F(ProjectAnalysisTest, ARootIncludingAChangedFileIsCompiledAgain) {
  const std::string main = write("main.vesk", "include \"hall.vesk\"\n=== START {\n  => HALL\n}\n");
  const std::string hall = write("hall.vesk", "=== HALL {\n  var = 3\n}\n");
  analysis.open_project(root());
  settle();
  ASSERT_FALSE(messages(hall).empty());
  // Only the included file is rewritten. main.vesk stays as it was on disk, so the refresh has to
  // reach it through its include.
  write("hall.vesk", "=== HALL {\n  :: \"Fixed.\"\n}\n");
  analysis.refresh_project();
  settle();
  EXPECT_TRUE(messages(hall).empty());
  EXPECT_TRUE(messages(main).empty());
}

TEST_F(ProjectAnalysisTest, AReopenedProjectStillShowsTheErrorsOfUnchangedFiles) {
  const std::string broken = write("broken.vesk", "var = 1\n");
  analysis.open_project(root());
  settle();
  const std::vector<std::string> first = messages(broken);
  ASSERT_FALSE(first.empty());
  analysis.close_project();
  // Closing drops the diagnostics altogether, so what is compared after the second opening cannot
  // be a leftover of the first.
  EXPECT_EQ(analysis.diagnostics(), nullptr);
  analysis.open_project(root());
  settle();
  EXPECT_EQ(messages(broken), first);
}

TEST_F(ProjectAnalysisTest, AcceptedWordsAndTheSettingChangeTheMarks) {
  const std::string story = write("story.vesk", ":: \"A curous wrold\"\n");
  analysis.open_project(root());
  settle();
  ASSERT_EQ(messages(story).size(), 2u);
  // Given with a capital, the word is stored in lower case and covers the lower-case spelling in
  // the story. The marks are checked without settling, so they have to change within the call.
  analysis.add_spelling_word("Curous", story);
  EXPECT_EQ(messages(story), std::vector<std::string>{"Possible spelling mistake: \"wrold\""});
  EXPECT_EQ(read_text_file(spell_ignore_path(root())), "curous\n");

  analysis.set_spell_check_enabled(false);
  EXPECT_TRUE(messages(story).empty());
  // Switching off clears the marks at once, while switching on needs the worker, hence the settle.
  // The accepted word stays accepted across both.
  analysis.set_spell_check_enabled(true);
  settle();
  EXPECT_EQ(messages(story), std::vector<std::string>{"Possible spelling mistake: \"wrold\""});
}

// Autocomplete's answers follow every change of the index, not only the hand-over.
TEST_F(ProjectAnalysisTest, AutocompleteFollowsEveryChangeOfTheIndex) {
  const std::string story = write("story.vesk", "enum Mood {\n  Calm\n}\nclass Guest {\n  name = \"x\"\n}\n");
  analysis.open_project(root());
  settle();
  // The pointer is fetched once and used again after the refresh, so the source has to stay at its
  // address and answer from the changed index.
  const editor::CompletionSource* source = analysis.completion_source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->enum_values("Mood"), std::vector<std::string_view>{"Calm"});
  ASSERT_TRUE(source->class_members("Guest"));

  write("story.vesk", "enum Mood {\n  Wary\n}\n");
  const std::string written[] = {story};
  analysis.refresh_project(written);
  EXPECT_EQ(source->enum_values("Mood"), std::vector<std::string_view>{"Wary"});
  EXPECT_FALSE(source->class_members("Guest"));
  // The views borrow their text, so they are compared before the settle below, which may change
  // the index.
  std::vector<std::string_view> names;
  for (const editor::CompletionDefinition& definition : source->definitions("", {}, 0)) names.push_back(definition.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Mood"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Guest"), names.end());
  settle();
}

TEST_F(ProjectAnalysisTest, TheHoverReadsTheLiveIndex) {
  const std::string story = write("story.vesk", "var gold = 10\n");
  analysis.open_project(root());
  // Before the index is handed over there is nothing to answer from, so the request gives no
  // content. Counted from zero, column 5 falls on the second letter of gold.
  EXPECT_FALSE(analysis.hover_request(story, "var gold = 10", 0, 5));
  settle();
  std::optional<HoverContent> content = analysis.hover_request(story, "var gold = 10", 0, 5);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->lines.front().text, "gold: number");
}

// A folder watch the test scripts: it names nothing, may say it lost events, and may
// refuse to watch. The clock stands an hour ahead, so every file has settled and only its
// metadata would send a walk to read it.
struct ScriptedWatchState {
  // The test changes the flags while the analysis, with its worker, may be using the watch, so
  // both sides take this lock.
  std::mutex mutex;
  bool lost = false;
  bool refuse = false;
  int made = 0;
};

class ScriptedWatch final : public io::DirWatch {
 public:
  explicit ScriptedWatch(ScriptedWatchState& state) : m_state(state) {}
  // The flag is read at each call, so a watch that worked at first can be made to refuse later.
  Status watch(std::string_view) override {
    std::lock_guard lock(m_state.mutex);
    if (m_state.refuse) return fail(Error::SystemResources);
    return {};
  }
  io::DirChanges take_changes() override {
    std::lock_guard lock(m_state.mutex);
    io::DirChanges changes;
    // A loss is reported once: the exchange sets the flag back, so the next call says that nothing
    // was lost. The list of changes stays empty in both cases.
    changes.lost = std::exchange(m_state.lost, false);
    return changes;
  }

 private:
  // The analysis gets the watch itself, while the state stays with the io object, where the test
  // can reach it. That object therefore has to outlive the watch.
  ScriptedWatchState& m_state;
};

class ScriptedWatchIo final : public io::ForwardingIo {
 public:
  std::int64_t clock_now(io::Clock clock) override {
    const std::int64_t now = io::ForwardingIo::clock_now(clock);
    // Only the real clock is moved; other clocks pass through unchanged.
    return clock == io::Clock::real ? now + std::chrono::nanoseconds(std::chrono::hours(1)).count() : now;
  }
  std::unique_ptr<io::DirWatch> make_dir_watch() override {
    std::lock_guard lock(state.mutex);
    ++state.made;
    return std::make_unique<ScriptedWatch>(state);
  }
  ScriptedWatchState state;
};

// The rescan trusts the watch while it vouches for every change, and walks the whole
// project when it lost events, once a folder could not be watched, and once a minute.
TEST_F(ProjectAnalysisTest, ARescanWalksTheWholeProjectWhenTheWatchCannotVouch) {
  ScriptedWatchIo scripted;
  ProjectAnalysis watched(scripted);
  const std::string story = write("story.vesk", "var gold = 1\n");
  watched.open_project(root());
  std::int64_t now_ms = 10'000;
  // The step decides what is due: RESCAN_PERIOD_MS is enough for a rescan, and FULL_WALK_PERIOD_MS
  // also for a walk over the whole project.
  const auto rescan = [&](std::int64_t step_ms) {
    now_ms += step_ms;
    watched.periodic_rescan(now_ms);
    EXPECT_TRUE(watched.worker_running());
    HandOver all;
    EXPECT_TRUE(bh::test::wait_until([&] { return !watched.worker_running(); }, [&] {
      HandOver once = watched.poll_hand_over();
      append(all.external.changed, once.external.changed);
    })) << "the rescan never finished";
    return all.external.changed;
  };
  ASSERT_TRUE(bh::test::wait_until([&] { return !watched.worker_running(); }, [&] { (void)watched.poll_hand_over(); }));
  EXPECT_EQ(scripted.state.made, 1);
  EXPECT_TRUE(rescan(RESCAN_PERIOD_MS).empty());

  int round = 0;
  // The number grows with each edit (101, 102, 103), so no edit repeats an earlier text. From the
  // second edit on the length stays the same, so the file's size gives no hint of the change.
  const auto edit = [&] { write("story.vesk", fmt::format("var gold = {}\n", 100 + ++round)); };
  edit();
  // The edit is really on disk. Finding nothing shows that the rescan relied on the watch, and the
  // next line finds the same edit without a new write.
  EXPECT_TRUE(rescan(RESCAN_PERIOD_MS).empty()) << "the watch named nothing and lost nothing";
  EXPECT_EQ(rescan(FULL_WALK_PERIOD_MS), std::vector<std::string>{story}) << "the minute's walk finds it";

  edit();
  {
    std::lock_guard lock(scripted.state.mutex);
    scripted.state.lost = true;
  }
  EXPECT_EQ(rescan(RESCAN_PERIOD_MS), std::vector<std::string>{story}) << "events were lost";

  // A folder that cannot be watched: from then on every rescan walks.
  {
    std::lock_guard lock(scripted.state.mutex);
    scripted.state.refuse = true;
  }
  edit();
  // This rescan would walk the project in any case because of its long step. The effect of the
  // refusal shows in the short steps that follow.
  EXPECT_EQ(rescan(FULL_WALK_PERIOD_MS), std::vector<std::string>{story});
  // A second round shows that the refusal has a lasting effect, unlike a loss, which is reported
  // once.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    edit();
    EXPECT_EQ(rescan(RESCAN_PERIOD_MS), std::vector<std::string>{story});
  }
}

TEST_F(ProjectAnalysisTest, AClockThatWentBackStartsThePeriodAgain) {
  write("story.vesk", "var gold = 10\n");
  analysis.open_project(root());
  settle();
  analysis.periodic_rescan(100'000);
  settle();
  // The period now counts from 50,000, so 51,999 is one millisecond early and 52,000 is due. If
  // the old start of 100,000 were kept, no rescan would come until the clock had passed that time
  // again.
  analysis.periodic_rescan(50'000);  // back in time: no scan, the period restarts
  EXPECT_FALSE(analysis.worker_running());
  analysis.periodic_rescan(51'999);
  EXPECT_FALSE(analysis.worker_running());
  analysis.periodic_rescan(52'000);
  EXPECT_TRUE(analysis.worker_running());
  settle();
}

}  // namespace project_analysis_test
}  // namespace bh::analysis::test
