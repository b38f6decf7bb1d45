// The bytes a test's process holds in heap blocks right now, from the allocator's own count:
// exact to the byte, unlike resident memory, which moves in pages and keeps what was freed.
// Under AddressSanitizer (whose quarantine holds freed blocks) its allocator's count of live
// blocks, so a leak check stays live in that build.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MST_ASAN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MST_ASAN_ALLOCATOR 1
#endif
#endif

#ifdef MST_ASAN_ALLOCATOR
// The sanitizer runtime's own count (declared here: GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace mst::test {

inline size_t allocatedBytes() {
#ifdef MST_ASAN_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    // Blocks in use in every arena, and those mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace mst::test
