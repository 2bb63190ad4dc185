#pragma once
// The heap: the one funnel through which heap objects are made. It owns every object it
// made on an intrusive list (newest first), counts their accounted bytes, and before an
// allocation hands control to its collector when the count has passed the threshold (or
// before every allocation in stress mode, which tests use to shake out missing roots).
// The compiled program and the Vm's own compile-time objects live in heaps without a
// collector, so they are only freed with their owner.
//
// A collection may run only inside `make`. Code that holds new objects that no root can
// reach yet (a list being filled with fresh strings) keeps them in a RootGuard until the
// object that will hold them exists; the collector marks those temporary roots with the
// others. The collector itself (what the roots are, how marking walks the objects) belongs
// to the Vm; the heap gives it the list, the marks, the sweep and the threshold rule.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "io/result.h"
#include "vm/object.h"
#include "vm/value.h"

namespace bh::vm {

class Heap;

// Marks everything reachable and calls `Heap::sweep`. Installed by the Vm.
class Collector {
 public:
  virtual void collect(Heap& heap) = 0;

 protected:
  ~Collector() = default;
};

class Heap {
 public:
  // A collection never sets the threshold below 1 MiB.
  static constexpr std::uint64_t MIN_THRESHOLD = 0x100000;
  // The threshold that turns collection off (snapshots, restores).
  static constexpr std::uint64_t NO_COLLECTION = std::numeric_limits<std::uint64_t>::max();

  explicit Heap(ObjectFamily family = ObjectFamily::collected) noexcept : m_family(family) {}
  ~Heap() { destroy_all(); }
  Heap(Heap&& other) noexcept { take(other); }
  Heap& operator=(Heap&& other) noexcept {
    if (this != &other) {
      destroy_all();
      take(other);
    }
    return *this;
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Makes an object of type T from the payload arguments, with the given id, and links it
  // on the list. May collect first; a collection does not look at the arguments, so the
  // caller keeps whatever they refer to reachable. OutOfMemory when allocation fails.
  template <typename T, typename... Args>
  Result<T*> make(const ObjectId& id, Args&&... args) noexcept {
    const bool collected = collect_if_due();
    T* object = nullptr;
    try {
      if constexpr (std::is_same_v<T, AnchorObject>) {
        if (m_family == ObjectFamily::compile_time) {
          object = new (pool_slot()) T(std::forward<Args>(args)...);
          object->pooled = true;
        }
      }
      if (object == nullptr) object = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return fail(Error::OutOfMemory);
    }
    return adopt(object, id, collected);
  }

  // Makes a block string (see TextBlockObject) with room for `capacity` characters, none
  // of them written yet: its text is empty until the maker writes them and sets it. May
  // collect first, as `make` may.
  Result<TextBlockObject*> make_text_block(const ObjectId& id, std::size_t capacity) noexcept {
    const bool collected = collect_if_due();
    if (capacity > std::numeric_limits<std::size_t>::max() - sizeof(TextBlockObject)) return fail(Error::OutOfMemory);
    void* memory = ::operator new(sizeof(TextBlockObject) + capacity, std::nothrow);
    if (memory == nullptr) return fail(Error::OutOfMemory);
    return adopt(new (memory) TextBlockObject(capacity), id, collected);
  }

  // Counts what a collection gained since it was made (a list that grew, a map that took
  // entries): the object's accounted size is measured again. OutOfMemory when the new
  // size passes the limit even after a collection; the object keeps its contents and its
  // old size then, and the caller stops the story.
  Status account_growth(HeapObject& object) noexcept;

  // Whether `bytes` more fit under the limit (collecting first when that helps), for a
  // maker about to build a large payload: it can refuse before building it.
  Status check_room(std::uint64_t bytes) noexcept {
    if (!within_limit(bytes, false)) return fail(Error::OutOfMemory);
    return {};
  }

  // Live bytes past which an allocation fails with OutOfMemory (0: none).
  void set_limit(std::uint64_t limit) noexcept { m_limit = limit; }
  std::uint64_t limit() const noexcept { return m_limit; }
  // Whether an allocation failed on the limit since the last `clear_limit_reached`.
  bool limit_reached() const noexcept { return m_limit_reached; }
  void clear_limit_reached() noexcept { m_limit_reached = false; }

  ObjectFamily family() const noexcept { return m_family; }
  std::uint64_t live_bytes() const noexcept { return m_live_bytes; }
  std::size_t object_count() const noexcept { return m_object_count; }
  HeapObject* first_object() const noexcept { return m_objects; }

  std::uint64_t threshold() const noexcept { return m_threshold; }
  void set_threshold(std::uint64_t threshold) noexcept { m_threshold = threshold; }
  void set_collector(Collector* collector) noexcept { m_collector = collector; }
  // Collect before every allocation (a debug switch for tests).
  void set_stress(bool stress) noexcept { m_stress = stress; }
  bool stress() const noexcept { return m_stress; }

  // Values that must survive a collection although nothing else reaches them yet.
  std::span<const Value> temporary_roots() const noexcept { return m_temporary_roots; }

  // Frees every unmarked object, clears the mark of every survivor, then sets the threshold
  // to 1.5 times the surviving bytes (never below MIN_THRESHOLD). Returns how many objects
  // were freed.
  std::size_t sweep() noexcept;
  // Unlinks and frees one object this heap made, for a maker that fails to store what it
  // made (a compile-time object whose constant could not be appended). Linear in the
  // number of newer objects; false when the object is not on this heap's list.
  bool discard(HeapObject* object) noexcept;

 private:
  friend class RootGuard;

  // Runs the collector when the live bytes have passed the threshold (or always in stress
  // mode); whether it ran.
  bool collect_if_due() noexcept {
    if (m_collector == nullptr || !(m_stress || m_live_bytes > m_threshold)) return false;
    m_collector->collect(*this);
    return true;
  }
  // Takes a new object onto the list and into the count, or frees it with OutOfMemory when
  // it would pass the limit.
  template <typename T>
  Result<T*> adopt(T* object, const ObjectId& id, bool collected) noexcept {
    object->family = m_family;
    object->marked = false;
    object->id = id;
    object->size = static_cast<std::uint32_t>(std::min(accounted_size(*object), HeapObject::SIZE_LIMIT));
    if (!within_limit(object->size, collected)) {
      destroy_object(object);
      return fail(Error::OutOfMemory);
    }
    object->next = m_objects;
    m_objects = object;
    m_live_bytes += object->size;
    ++m_object_count;
    return object;
  }

  void destroy_all() noexcept;
  // Room for one anchor of a compile-time heap. A story declares tens of thousands of them
  // and frees none before its program goes, so they are made side by side in blocks the
  // heap frees with itself rather than one allocation each. Throws std::bad_alloc.
  void* pool_slot();
  void take(Heap& other) noexcept;
  // Whether `added` more bytes stay within the limit, collecting first when that helps
  // (and no collection just ran, and collection is not paused).
  bool within_limit(std::uint64_t added, bool collected) noexcept;

  ObjectFamily m_family;
  HeapObject* m_objects = nullptr;
  std::size_t m_object_count = 0;
  std::uint64_t m_live_bytes = 0;
  std::uint64_t m_threshold = MIN_THRESHOLD;
  Collector* m_collector = nullptr;
  std::uint64_t m_limit = 0;
  bool m_limit_reached = false;
  bool m_stress = false;
  std::vector<Value> m_temporary_roots;
  std::vector<std::unique_ptr<std::byte[]>> m_pool_blocks;
  std::size_t m_pool_used = 0;  // slots taken in the last block
};

// Keeps values alive across allocations until it goes out of scope: each `keep` adds one
// temporary root; the destructor drops every root this guard added. Guards nest like the
// scopes that hold them.
class RootGuard {
 public:
  explicit RootGuard(Heap& heap) noexcept : m_heap(heap), m_base(heap.m_temporary_roots.size()) {}
  ~RootGuard() { m_heap.m_temporary_roots.resize(m_base); }
  RootGuard(const RootGuard&) = delete;
  RootGuard& operator=(const RootGuard&) = delete;

  // OutOfMemory when the root list cannot grow; the value is then not protected.
  Status keep(Value value) noexcept {
    try {
      m_heap.m_temporary_roots.push_back(value);
    } catch (const std::bad_alloc&) {
      return fail(Error::OutOfMemory);
    }
    return {};
  }

 private:
  Heap& m_heap;
  std::size_t m_base;
};

// Turns collection off for its lifetime and restores the previous threshold afterwards.
class CollectionPause {
 public:
  explicit CollectionPause(Heap& heap) noexcept : m_heap(heap), m_saved(heap.threshold()) {
    heap.set_threshold(Heap::NO_COLLECTION);
  }
  ~CollectionPause() { m_heap.set_threshold(m_saved); }
  CollectionPause(const CollectionPause&) = delete;
  CollectionPause& operator=(const CollectionPause&) = delete;

 private:
  Heap& m_heap;
  std::uint64_t m_saved;
};

}  // namespace bh::vm
