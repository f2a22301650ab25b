#pragma once
#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARVO_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_HEAP_FROM_SANITIZER 1
#endif
#endif

#if defined(TARVO_HEAP_FROM_SANITIZER)
// AddressSanitizer's own count (its allocator interface, which not every installation has a header for).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the program holds on its heap now: what it allocated and has not freed (the allocator's
// own free lists and unused pages left out). Under AddressSanitizer its allocator answers (freed
// blocks waiting in its quarantine count as freed); otherwise glibc's.
inline std::size_t heapInUse() {
#if defined(TARVO_HEAP_FROM_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
