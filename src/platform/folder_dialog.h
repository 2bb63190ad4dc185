#pragma once
// The asynchronous open-folder dialog. The system has no native folder dialog for our
// windowing library, so the dialog runs `zenity --file-selection --directory` on a helper
// thread when zenity is installed; without it, open() fails and the caller asks for the
// path inside the program instead. The answer always arrives through the callback on the
// helper thread, so the caller hands it to the main thread under a mutex.
//
// A dialog may be given its own source of answers in place of zenity (the test driver
// answers with a fixed folder); the answer still arrives from the helper thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"
#include "io/thread.h"

namespace bh::platform {

// Receives the chosen folder, or nothing when the user cancelled or the dialog failed.
using FolderCallback = void (*)(void* context, std::optional<std::string> folder);
// Gives the answer to a dialog opened at `start_folder`, on the helper thread.
using FolderAnswer = std::function<std::optional<std::string>(const std::string& start_folder)>;

class FolderDialog {
 public:
  FolderDialog();
  ~FolderDialog();  // ends a dialog still open and waits for its thread
  FolderDialog(const FolderDialog&) = delete;
  FolderDialog& operator=(const FolderDialog&) = delete;

  // Whether a dialog can be shown at all (zenity found, or an answer source set).
  bool available() const;
  // Every dialog opened from now on takes its answer from `answer` instead of zenity;
  // an empty function goes back to zenity.
  void answer_with(FolderAnswer answer);

  // Opens the dialog at `start_folder` (may be empty). Fails with IllegalOperation while
  // a dialog is still open, NotImplemented when no dialog program is available, or the
  // thread's own error.
  Status open(FolderCallback callback, void* context, std::string_view start_folder = {});
  bool is_open() const noexcept;

 private:
  struct Request;
  static void run(Request& request);
  std::unique_ptr<Request> m_request;  // the helper thread reads it until it is done
  io::Thread m_thread;
  FolderAnswer m_answer;
};

}  // namespace bh::platform
