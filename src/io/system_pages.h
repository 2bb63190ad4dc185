#pragma once
// Memory taken from the system in whole pages and handed straight back to it when freed.
// A heap block that is freed may stay with the allocator and keep counting in the
// process's resident size; these pages leave it as soon as they are freed. For large
// buffers that a phase of work drops part by part (a story's syntax tree while it is
// compiled).

#include <cstddef>

namespace bh::io {

// `bytes` (rounded up to whole pages) of zeroed memory, or null when the system has none.
void* allocate_system_pages(std::size_t bytes) noexcept;
// Gives back what `allocate_system_pages(bytes)` returned; null does nothing.
void free_system_pages(void* pages, std::size_t bytes) noexcept;

// Makes the whole pages inside `bytes` bytes at `memory` resident in one request, ahead of
// a write that fills all of them: a fault per page on first touch costs several times
// more. Only a hint; on a system that cannot do it the pages fault in as usual.
void prefault_pages(void* memory, std::size_t bytes) noexcept;

// Hands the whole pages inside `bytes` bytes at `memory`, which `allocate_system_pages`
// made, back to the system while keeping them mapped: a buffer read front to back for the
// last time leaves the resident size as it goes. Those pages read as zero afterwards.
void discard_pages(void* memory, std::size_t bytes) noexcept;

}  // namespace bh::io
