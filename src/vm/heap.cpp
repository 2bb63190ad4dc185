/*
 * Keeps a heap's object list, object count and live-byte total in step as objects are swept,
 * discarded, remeasured or moved to another heap. Sweeping and discarding subtract the size stored
 * in the object, so growth must raise that size and the total equally. The total feeds both the
 * collection threshold and the limit test.
 */
#include "vm/heap.h"

#include <algorithm>

namespace bh::vm {

std::size_t Heap::sweep() noexcept {
  std::size_t freed = 0;
  // Points at the pointer that leads to the current object, so the head and later objects unlink
  // alike.
  HeapObject** link = &m_objects;
  while (*link != nullptr) {
    HeapObject* object = *link;
    if (object->marked) {
      object->marked = false;
      link = &object->next;
      continue;
    }
    *link = object->next;
    m_live_bytes -= object->size;
    --m_object_count;
    destroy_object(object);
    ++freed;
  }
  double grown = 1.5 * static_cast<double>(m_live_bytes);
  // Converting a double too large for 64 bits is undefined, hence the test first. With 400,000
  // live bytes, 600,000 is under the minimum, so 1,048,576 is used.
  std::uint64_t threshold = grown >= 18446744073709551615.0 ? NO_COLLECTION : static_cast<std::uint64_t>(grown);
  m_threshold = threshold <= MIN_THRESHOLD ? MIN_THRESHOLD : threshold;
  return freed;
}

bool Heap::within_limit(std::uint64_t added, bool collected) noexcept {
  if (m_limit == 0 || m_live_bytes + added <= m_limit) return true;
  // A paused heap has its threshold at NO_COLLECTION, so the limit cannot force a collection
  // either.
  if (!collected && m_collector != nullptr && m_threshold != NO_COLLECTION) {
    m_collector->collect(*this);
    if (m_live_bytes + added <= m_limit) return true;
  }
  m_limit_reached = true;
  return false;
}

Status Heap::account_growth(HeapObject& object) noexcept {
  const std::uint64_t measured = std::min(accounted_size(object), HeapObject::SIZE_LIMIT);
  if (measured <= object.size) return {};
  // This may collect, so the object must be reachable from a root: it is written to afterwards.
  if (!within_limit(measured - object.size, false)) return fail(Error::OutOfMemory);
  m_live_bytes += measured - object.size;
  object.size = static_cast<std::uint32_t>(measured);
  return {};
}

bool Heap::discard(HeapObject* object) noexcept {
  for (HeapObject** link = &m_objects; *link != nullptr; link = &(*link)->next) {
    if (*link != object) continue;
    *link = object->next;
    m_live_bytes -= object->size;
    --m_object_count;
    destroy_object(object);
    return true;
  }
  return false;
}

void Heap::destroy_all() noexcept {
  HeapObject* object = m_objects;
  while (object != nullptr) {
    HeapObject* next = object->next;
    destroy_object(object);
    object = next;
  }
  m_objects = nullptr;
  m_object_count = 0;
  m_live_bytes = 0;
  // Pooled anchors lie inside these blocks, which therefore go only after the objects are
  // destroyed.
  m_pool_blocks.clear();
  m_pool_used = 0;
}

namespace {

constexpr std::size_t POOL_BLOCK_SLOTS = 1024;

}  // namespace

void* Heap::pool_slot() {
  if (m_pool_blocks.empty() || m_pool_used == POOL_BLOCK_SLOTS) {
    // If either allocation throws, m_pool_used is unchanged and the next call tries again.
    m_pool_blocks.reserve(m_pool_blocks.size() + 1);
    // operator new[] of std::byte aligns for any object of ordinary alignment.
    static_assert(alignof(AnchorObject) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    m_pool_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(POOL_BLOCK_SLOTS * sizeof(AnchorObject)));
    m_pool_used = 0;
  }
  return m_pool_blocks.back().get() + sizeof(AnchorObject) * m_pool_used++;
}

// Overwrites the list without freeing it, so move assignment runs destroy_all first.
void Heap::take(Heap& other) noexcept {
  m_family = other.m_family;
  m_objects = std::exchange(other.m_objects, nullptr);
  m_object_count = std::exchange(other.m_object_count, 0);
  m_live_bytes = std::exchange(other.m_live_bytes, 0);
  m_threshold = std::exchange(other.m_threshold, MIN_THRESHOLD);
  m_collector = std::exchange(other.m_collector, nullptr);
  m_limit = std::exchange(other.m_limit, 0);
  m_limit_reached = std::exchange(other.m_limit_reached, false);
  m_stress = std::exchange(other.m_stress, false);
  m_temporary_roots = std::move(other.m_temporary_roots);
  m_pool_blocks = std::move(other.m_pool_blocks);
  m_pool_used = std::exchange(other.m_pool_used, 0);
}

}  // namespace bh::vm
