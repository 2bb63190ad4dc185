#pragma once
// How the process's heap hands memory back to the system.

namespace bh::io {

// From now on the heap takes every block of 2 MiB or more straight from the system and
// hands it back when it is freed. By default the allocator raises that bound to the
// largest block freed so far, so once a large file has been opened, its texts and token
// tables, and the smaller copies they grew out of, live on the heap, and what they leave
// free in the middle of it stays resident for as long as the program runs (20 MB of a
// 100,000-line story). Blocks that large are rare and each is worked on far longer than
// mapping it takes; the line tables of such a story (under 1 MiB) stay on the heap.
void return_large_blocks_to_system() noexcept;

}  // namespace bh::io
