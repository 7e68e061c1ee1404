#include "memory.h"

#include <sys/mman.h>

#include <cstdint>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace terminal {

// The main stack has a guard gap of 1 MB below it, so nothing else lies in the span.
void give_back_stack_below() {
#ifdef __linux__
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kSpan = 256 * 1024;
  // From the frame's own address (a local's may lie elsewhere under a sanitizer), with a page
  // of room for madvise's own call and the red zone; a signal's frame is written after it.
  auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t top = (frame & ~(kPage - 1)) - kPage;
  madvise(reinterpret_cast<void*>(top - kSpan), kSpan, MADV_DONTNEED);  // ENOMEM for the part below: fine
#endif
}

void give_back_idle_memory() {
  give_back_stack_below();
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace terminal
