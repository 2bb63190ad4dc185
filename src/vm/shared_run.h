#pragma once
// A block that the snapshots of one machine share, counted without atomic operations.
//
// Every snapshot takes a share of the runs it did not copy and gives one back when it
// leaves the history, so a choice-heavy play counts thousands of shares per second; with
// atomic counts those operations were most of what a snapshot cost. A machine and its
// history are used by one thread at a time and no block is ever handed to another
// machine (a snapshot lives only in its machine's list), so a plain count is enough.

#include <cstddef>
#include <new>
#include <utility>

namespace bh::vm {

template <typename T>
class SharedRun {
 public:
  SharedRun() noexcept = default;
  SharedRun(std::nullptr_t) noexcept {}
  SharedRun(const SharedRun& other) noexcept : m_box(other.m_box) {
    if (m_box != nullptr) ++m_box->shares;
  }
  SharedRun(SharedRun&& other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
  SharedRun& operator=(const SharedRun& other) noexcept {
    SharedRun(other).swap(*this);
    return *this;
  }
  SharedRun& operator=(SharedRun&& other) noexcept {
    SharedRun(std::move(other)).swap(*this);
    return *this;
  }
  ~SharedRun() { release(); }

  // A new block with one share, its contents value-initialised. Throws std::bad_alloc.
  static SharedRun make() {
    SharedRun run;
    run.m_box = new Box{};
    return run;
  }

  // The contents, to change only while this is the only share (right after `make`).
  T& edit() noexcept { return m_box->value; }
  bool unique() const noexcept { return m_box != nullptr && m_box->shares == 1; }

  const T& operator*() const noexcept { return m_box->value; }
  const T* operator->() const noexcept { return &m_box->value; }
  const T* get() const noexcept { return m_box != nullptr ? &m_box->value : nullptr; }
  explicit operator bool() const noexcept { return m_box != nullptr; }
  friend bool operator==(const SharedRun& run, std::nullptr_t) noexcept { return run.m_box == nullptr; }

  void swap(SharedRun& other) noexcept { std::swap(m_box, other.m_box); }

 private:
  struct Box {
    std::size_t shares = 1;
    T value{};
  };

  void release() noexcept {
    if (m_box != nullptr && --m_box->shares == 0) delete m_box;
    m_box = nullptr;
  }

  Box* m_box = nullptr;
};

}  // namespace bh::vm
