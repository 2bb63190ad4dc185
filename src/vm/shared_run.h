#pragma once
// A block that the snapshots of one machine share, counted without atomic operations.
//
// Every snapshot takes a share of the runs it did not copy and gives one back when it
// leaves the history, so a choice-heavy play counts thousands of shares per second; with
// atomic counts those operations were most of what a snapshot cost. A machine and its
// history are used by one thread at a time and no block is ever handed to another
// machine (a snapshot lives only in its machine's list), so a plain count is enough.
//
// A play makes and frees a few blocks per snapshot, most of them too large for the
// allocator's quick path, so freed blocks of each kind are kept on a short list of their
// thread for the next one made there.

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
    static_assert(sizeof(Box) >= sizeof(void*) && alignof(Box) >= alignof(void*));
    void* memory = spare().take();
    if (memory == nullptr) memory = ::operator new(sizeof(Box));
    SharedRun run;
    run.m_box = new (memory) Box{};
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

  // Freed blocks of this kind, linked through their own memory.
  class Spare {
   public:
    Spare() = default;
    Spare(const Spare&) = delete;
    Spare& operator=(const Spare&) = delete;
    ~Spare() {
      while (void* memory = take()) ::operator delete(memory);
    }
    void* take() noexcept {
      Link* first = m_first;
      if (first == nullptr) return nullptr;
      m_first = first->next;
      --m_count;
      return first;
    }
    void give(void* memory) noexcept {
      if (m_count == LIMIT) {
        ::operator delete(memory);
        return;
      }
      m_first = new (memory) Link{m_first};
      ++m_count;
    }

   private:
    struct Link {
      Link* next;
    };
    static constexpr std::size_t LIMIT = 64;
    Link* m_first = nullptr;
    std::size_t m_count = 0;
  };

  static Spare& spare() noexcept {
    static thread_local Spare blocks;
    return blocks;
  }

  void release() noexcept {
    Box* box = std::exchange(m_box, nullptr);
    if (box == nullptr || --box->shares != 0) return;
    box->~Box();
    spare().give(box);
  }

  Box* m_box = nullptr;
};

}  // namespace bh::vm
