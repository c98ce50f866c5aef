#include "TarvelKit/support/FreedBlockWatch.hpp"

#include <unicode/uclean.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tarvel::testing {
namespace {

// Fixed storage: the watch must not allocate while it inspects frees.
struct Watch {
    bool active = false;
    std::array<unsigned char, 128> utf8{};
    std::size_t utf8Size = 0;
    std::array<unsigned char, 256> utf16{};
    std::size_t utf16Size = 0;
    std::size_t found = 0;
};

Watch watch;

bool holds(const void* block, std::size_t size, const unsigned char* pattern, std::size_t patternSize)
{
    return memmem(block, size, pattern, patternSize) != nullptr;
}

void inspect(void* block) noexcept
{
    if (!watch.active || block == nullptr)
        return;
    const std::size_t size = malloc_usable_size(block);
    if (holds(block, size, watch.utf8.data(), watch.utf8Size) || holds(block, size, watch.utf16.data(), watch.utf16Size))
        ++watch.found;
}

void* allocate(std::size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    void* block = nullptr;
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&block, align, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void release(void* block) noexcept
{
    inspect(block);
    std::free(block);
}

void* icuAllocate(const void*, std::size_t size) { return allocate(size); }

void icuFree(const void*, void* block) { release(block); }

// Moves every time, as an allocator may: the old block goes back holding whatever it held.
void* icuReallocate(const void*, void* block, std::size_t size)
{
    if (block == nullptr)
        return allocate(size);
    void* moved = allocate(size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
    release(block);
    return moved;
}

const bool icuHooked = [] {
    UErrorCode status = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, icuAllocate, icuReallocate, icuFree, &status);
    return U_SUCCESS(status);
}();

} // namespace

FreedBlockWatch::FreedBlockWatch(std::string_view asciiMarker)
{
    if (!icuHooked || asciiMarker.empty() || asciiMarker.size() > watch.utf8.size())
        throw std::logic_error("The freed-block watch cannot start.");
    watch.utf8Size = asciiMarker.size();
    watch.utf16Size = 2 * asciiMarker.size();
    watch.utf16.fill(0);
    for (std::size_t i = 0; i < asciiMarker.size(); ++i) {
        watch.utf8[i] = static_cast<unsigned char>(asciiMarker[i]);
        watch.utf16[2 * i] = static_cast<unsigned char>(asciiMarker[i]);
    }
    watch.found = 0;
    watch.active = true;
}

FreedBlockWatch::~FreedBlockWatch() { watch.active = false; }

std::size_t FreedBlockWatch::count() const { return watch.found; }

} // namespace tarvel::testing

// Every form of the global allocation functions, so that no block bypasses the watch.
void* operator new(std::size_t size)
{
    if (void* block = tarvel::testing::allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tarvel::testing::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tarvel::testing::allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* block = tarvel::testing::allocateAligned(size, alignment))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return tarvel::testing::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return tarvel::testing::allocateAligned(size, alignment);
}

void operator delete(void* block) noexcept { tarvel::testing::release(block); }
void operator delete[](void* block) noexcept { tarvel::testing::release(block); }
void operator delete(void* block, std::size_t) noexcept { tarvel::testing::release(block); }
void operator delete[](void* block, std::size_t) noexcept { tarvel::testing::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { tarvel::testing::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { tarvel::testing::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { tarvel::testing::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { tarvel::testing::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { tarvel::testing::release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { tarvel::testing::release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { tarvel::testing::release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    tarvel::testing::release(block);
}
