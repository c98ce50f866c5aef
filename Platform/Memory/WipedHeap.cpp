#include "Platform/Memory/WipedHeap.hpp"

#include <malloc.h>

#include <cstring>

// glibc's own allocator, which the replacements hand every request to.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
}

namespace tarvel::WipedHeap {

void release(void* block) noexcept
{
    if (block == nullptr)
        return;
    ::explicit_bzero(block, ::malloc_usable_size(block));
    __libc_free(block);
}

void* resize(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return __libc_malloc(size);
    if (size == 0) {
        release(block);
        return nullptr;
    }
    const std::size_t usable = ::malloc_usable_size(block);
    if (size <= usable && size >= usable / 2)
        return block;
    void* moved = __libc_malloc(size);
    if (moved == nullptr)
        return nullptr; // the old block stays, as realloc leaves it
    std::memcpy(moved, block, size < usable ? size : usable);
    release(block);
    return moved;
}

} // namespace tarvel::WipedHeap
