// The process heap on large pages. A first touch of a fresh 4 KB page costs the kernel a fault, about
// 10 us on a virtualised machine, and the start of the program touches tens of megabytes of pictures,
// pixel stores and controls: served from 2 MB pages, the same memory takes a few hundred faults
// instead of thousands.
#pragma once
#include <cstddef>

// Grows the heap at once by HeapRoomBytes (address space only: a page is backed when first written),
// keeps that room from being trimmed, and advises it for large pages where the system offers them.
// Blocks up to LargePageBlockBytes then come from the heap rather than from mappings of their own.
// Other threads' arenas keep the allocator's usual trimming. Call first thing in main, while the
// program has one thread. Returns whether the room was advised.
bool UseLargePageHeap();

constexpr size_t HeapRoomBytes = size_t(64) << 20;
constexpr size_t LargePageBlockBytes = size_t(32) << 20;
