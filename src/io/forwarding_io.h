/*
 * Each method passes its arguments unchanged to one wrapped interface and returns what that gives,
 * errors included. An override in a derived class sees only calls made on the wrapper: when the
 * wrapped object calls its own methods, those calls don't come back here. No lock or state is
 * added, so concurrent calls depend on the wrapped object and on what a derived class adds.
 */
#pragma once
// An I/O interface that hands every call to another one. Test doubles derive from it and
// override the one operation they change (a clock that stands still, a writer that fails
// halfway), so the rest behaves like the real system.

#include "io/io.h"

namespace bh::io {

class ForwardingIo : public Io {
 public:
  // The wrapped object is held by reference, not owned, and must outlive this one. To stack one
  // wrapper on another, pass the inner one as an `Io&`; passed under its own type it selects the
  // copy constructor, which shares its `m_inner` and bypasses its overrides.
  explicit ForwardingIo(Io& inner = system_io()) : m_inner(inner) {}

  std::int64_t clock_now(Clock c) override { return m_inner.clock_now(c); }
  void sleep_ns(std::int64_t ns) override { m_inner.sleep_ns(ns); }
  void futex_wait(std::atomic<std::uint32_t>* w, std::uint32_t e) override { m_inner.futex_wait(w, e); }
  void futex_wake(std::atomic<std::uint32_t>* w, std::uint32_t c) override { m_inner.futex_wake(w, c); }
  // The File comes back as the wrapped interface made it and is not rebound to this object, so its
  // destructor need not reach a `close_handle` overridden here.
  Result<File> open_file(std::string_view p) override { return m_inner.open_file(p); }
  Result<File> create_file(std::string_view p, CreateMode m) override { return m_inner.create_file(p, m); }
  Result<File> open_append(std::string_view p) override { return m_inner.open_append(p); }
  Result<std::size_t> write(const File& f, std::span<const std::byte> b) override { return m_inner.write(f, b); }
  Result<std::size_t> read(const File& f, std::span<std::byte> b) override { return m_inner.read(f, b); }
  Status sync(const File& f) override { return m_inner.sync(f); }
  // Io gives this one a body that only reports success, so without this line the class would still
  // compile and the hint would never reach the wrapped interface.
  Status start_writeback(const File& f) override { return m_inner.start_writeback(f); }
  Result<FileStat> file_stat(const File& f) override { return m_inner.file_stat(f); }
  Status set_permissions(const File& f, std::uint32_t p) override { return m_inner.set_permissions(f, p); }
  void close_handle(int fd) override { m_inner.close_handle(fd); }
  Status access(std::string_view p) override { return m_inner.access(p); }
  Result<PathInfo> path_info(std::string_view p) override { return m_inner.path_info(p); }
  Result<std::string> read_link(std::string_view p) override { return m_inner.read_link(p); }
  Status delete_file(std::string_view p) override { return m_inner.delete_file(p); }
  Status delete_dir(std::string_view p) override { return m_inner.delete_dir(p); }
  Status rename_file(std::string_view a, std::string_view b) override { return m_inner.rename_file(a, b); }
  Status rename_no_replace(std::string_view a, std::string_view b) override { return m_inner.rename_no_replace(a, b); }
  Status make_dir(std::string_view p) override { return m_inner.make_dir(p); }
  Status make_path(std::string_view p) override { return m_inner.make_path(p); }
  Status sync_dir(std::string_view p) override { return m_inner.sync_dir(p); }
  // The handle in a Dir belongs to whichever interface opened it, so a double that makes its own
  // must also override `dir_next` and `close_dir`.
  Result<Dir> open_dir(std::string_view p) override { return m_inner.open_dir(p); }
  Result<std::optional<DirEntry>> dir_next(Dir& d) override { return m_inner.dir_next(d); }
  void close_dir(Dir& d) override { m_inner.close_dir(d); }
  Result<std::string> current_dir() override { return m_inner.current_dir(); }
  std::unique_ptr<DirWatch> make_dir_watch() override { return m_inner.make_dir_watch(); }
  Result<Process> spawn_process(std::span<const std::string> a) override { return m_inner.spawn_process(a); }
  Result<int> wait_process(Process p) override { return m_inner.wait_process(p); }
  int process_id() override { return m_inner.process_id(); }
  bool process_exists(int pid) override { return m_inner.process_exists(pid); }
  Status random_bytes(std::span<std::byte> b) override { return m_inner.random_bytes(b); }

 protected:
  // Lets an override carry out the real operation, for example writing half the bytes, without
  // calling itself again.
  Io& inner() { return m_inner; }

 private:
  Io& m_inner;
};

}  // namespace bh::io
