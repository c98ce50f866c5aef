// Linked into the programs that see secrets, never into a library: defining the C heap's release
// functions in the program puts them before libc's for every library it loads, Qt and ICU
// included. Left out of sanitizer builds, whose runtimes replace the same functions.

#include "Platform/Memory/WipedHeap.hpp"

#include <cerrno>
#include <cstddef>

extern "C" {

void free(void* block) noexcept { tarvel::WipedHeap::release(block); }

void* realloc(void* block, std::size_t size) noexcept { return tarvel::WipedHeap::resize(block, size); }

// glibc's own reallocarray resizes inside libc, where the replacement above can't reach it.
void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return tarvel::WipedHeap::resize(block, total);
}

} // extern "C"
