/*
 * Checks that a folder dialog with a substituted answer source passes its result, chosen or
 * cancelled, through a callback on another thread, and that it can be opened again after
 * answering. Tests read an answer only once the dialog is destroyed or no longer open.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/folder_dialog.h"

namespace bh::platform {
namespace folder_dialog_test {

struct Answer {
  std::mutex mutex;
  bool arrived = false;
  std::optional<std::string> folder;
  std::thread::id thread;
};

// Runs on the dialog's helper thread, so it fills the Answer behind `context` under its mutex; an
// empty folder means cancelled.
void receive(void* context, std::optional<std::string> folder) {
  auto* answer = static_cast<Answer*>(context);
  std::lock_guard lock(answer->mutex);
  answer->arrived = true;
  answer->folder = std::move(folder);
  answer->thread = std::this_thread::get_id();
}

TEST(FolderDialog, AnAnswerSourceAnswersFromAHelperThread) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
  };
  const Case cases[] = {{"chosen", "/tmp/story"}, {"cancelled", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block so that both outlive the dialog, whose thread writes to
    // them.
    Answer answer;
    std::string asked_at;
    {
      FolderDialog dialog;
      dialog.answer_with([&](const std::string& start) {
        asked_at = start;
        return c.answer;
      });
      EXPECT_TRUE(dialog.available());
      ASSERT_TRUE(dialog.open(&receive, &answer, "/home").ok());
    }  // the dialog waits for its thread
    std::lock_guard lock(answer.mutex);
    EXPECT_TRUE(answer.arrived);
    EXPECT_EQ(answer.folder, c.answer);
    // A default thread id would pass this too, so it counts only together with `arrived`.
    EXPECT_NE(answer.thread, std::this_thread::get_id());
    EXPECT_EQ(asked_at, "/home");
  }
}

TEST(FolderDialog, ADialogCanBeOpenedAgainOnceAnswered) {
  FolderDialog dialog;
  dialog.answer_with([](const std::string&) { return std::optional<std::string>("/a"); });
  Answer first, second;
  ASSERT_TRUE(dialog.open(&receive, &first).ok());
  while (dialog.is_open()) std::this_thread::yield();
  ASSERT_TRUE(dialog.open(&receive, &second).ok());
  while (dialog.is_open()) std::this_thread::yield();
  std::lock_guard lock(second.mutex);
  EXPECT_EQ(second.folder, "/a");
}

}  // namespace folder_dialog_test
}  // namespace bh::platform
