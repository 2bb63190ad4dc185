#pragma once
// The asynchronous open-folder dialog. The system has no native folder dialog for our
// windowing library, so the dialog runs `zenity --file-selection --directory` on a helper
// thread when zenity is installed; without it, open() fails and the caller asks for the
// path inside the program instead. The answer always arrives through the callback on the
// helper thread, so the caller hands it to the main thread under a mutex.
//
// Tests set an override: every dialog then answers the fixed path (or a cancel) at once,
// still from a helper thread, and zenity is never started.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"
#include "io/thread.h"

namespace bh::platform {

// Receives the chosen folder, or nothing when the user cancelled or the dialog failed.
using FolderCallback = void (*)(void* context, std::optional<std::string> folder);

class FolderDialog {
 public:
  FolderDialog();
  ~FolderDialog();  // ends a dialog still open and waits for its thread
  FolderDialog(const FolderDialog&) = delete;
  FolderDialog& operator=(const FolderDialog&) = delete;

  // Whether a dialog can be shown at all (zenity found, or an override set).
  static bool available();

  // Opens the dialog at `start_folder` (may be empty). Fails with IllegalOperation while
  // a dialog is still open, NotImplemented when no dialog program is available, or the
  // thread's own error.
  Status open(FolderCallback callback, void* context, std::string_view start_folder = {});
  bool is_open() const noexcept;

 private:
  struct Request;
  static void run(void* request);
  std::unique_ptr<Request> m_request;  // the helper thread reads it until it is done
  io::Thread m_thread;
};

// Test override: std::nullopt in the outer optional removes it; an inner nullopt answers
// with a cancel.
void set_folder_dialog_override(std::optional<std::optional<std::string>> answer);

}  // namespace bh::platform
