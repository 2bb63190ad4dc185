/*
 * Shows a folder chooser by running zenity as a child process on a helper thread and passing the
 * path it prints to a callback. open() builds a Request that the thread works from; it is freed
 * only after that thread has been joined, by the next open() or by destruction. While a dialog
 * runs, the two threads share the Request's atomics: the child's pid, which the destructor
 * signals, and the done flag behind is_open().
 */
#include "platform/folder_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bh::platform {

namespace {

// Tries each PATH entry in turn and skips empty ones: "/usr/bin::/bin" checks /usr/bin/zenity,
// then /bin/zenity.
bool zenity_installed() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const std::string candidate = std::string(folder) + "/zenity";
      if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Runs zenity and returns what it printed, or nothing when it was cancelled or failed.
std::optional<std::string> run_zenity(const std::string& start_folder, std::atomic<pid_t>& child) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output does
  // not inherit the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);

  std::vector<std::string> args = {"zenity", "--file-selection", "--directory", "--title=Open Project"};
  if (!start_folder.empty()) args.push_back("--filename=" + start_folder + "/");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the read loop below would never see the end of the
  // output.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  child.store(pid);

  std::string output;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
    if (got > 0) {
      output.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(pipe_fds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child.store(-1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (output.empty()) return std::nullopt;
  return output;
}

}  // namespace

struct FolderDialog::Request {
  FolderCallback callback = nullptr;
  void* context = nullptr;
  std::string start_folder;
  FolderAnswer answer;  // in place of zenity, when set
  std::atomic<pid_t> child{-1};
  std::atomic<bool> done{false};
};

FolderDialog::FolderDialog() = default;

bool FolderDialog::available() const { return m_answer != nullptr || zenity_installed(); }

void FolderDialog::answer_with(FolderAnswer answer) { m_answer = std::move(answer); }

void FolderDialog::run(Request& request) {
  std::optional<std::string> folder =
      request.answer ? request.answer(request.start_folder) : run_zenity(request.start_folder, request.child);
  // The callback runs before done is set, so is_open() is still true inside it and an open() from
  // there fails instead of joining its own thread.
  request.callback(request.context, std::move(folder));
  request.done.store(true);
}

Status FolderDialog::open(FolderCallback callback, void* context, std::string_view start_folder) {
  if (is_open()) return fail(Error::IllegalOperation);
  if (m_thread.joinable()) m_thread.join();
  m_request.reset();

  if (!available()) return fail(Error::NotImplemented);
  m_request = std::make_unique<Request>();
  m_request->callback = callback;
  m_request->context = context;
  m_request->start_folder = std::string(start_folder);
  // A copy, so a later answer_with() leaves the running dialog alone.
  m_request->answer = m_answer;
  auto thread = io::spawn_thread([request = m_request.get()] { run(*request); });
  if (!thread) {
    m_request.reset();
    return fail(thread.error());
  }
  m_thread = std::move(thread).value();
  return {};
}

bool FolderDialog::is_open() const noexcept { return m_request != nullptr && !m_request->done.load(); }

FolderDialog::~FolderDialog() {
  if (m_request != nullptr) {
    const pid_t child = m_request->child.load();
    // Ending zenity closes its end of the pipe, which lets the helper's read finish. The callback
    // still runs before the join returns, so its context must outlive this object.
    if (child > 0) kill(child, SIGTERM);
  }
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace bh::platform
