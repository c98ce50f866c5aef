#include "TarvelKit/support/FreedBlockWatch.hpp"

#include "Platform/Memory/WipedHeap.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// glibc's own allocator, which the replacements below hand every request to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
}

namespace tarvel::testing {
namespace {

// The marker in both forms, stored with every byte inverted: a scan of this process's memory
// must not find the watch's own copy.
struct Pattern {
    std::array<unsigned char, 256> inverted{};
    std::size_t size = 0;

    void set(std::string_view asciiMarker, std::size_t unitSize)
    {
        if (asciiMarker.empty() || asciiMarker.size() * unitSize > inverted.size())
            throw std::logic_error("The marker does not fit the watch.");
        inverted.fill(0xFF);
        for (std::size_t i = 0; i < asciiMarker.size(); ++i)
            inverted[i * unitSize] = static_cast<unsigned char>(~static_cast<unsigned char>(asciiMarker[i]));
        size = asciiMarker.size() * unitSize;
    }

    bool at(const unsigned char* p) const
    {
        for (std::size_t i = 0; i < size; ++i)
            if (static_cast<unsigned char>(~p[i]) != inverted[i])
                return false;
        return true;
    }

    // Occurrences in [data, data + length) that start before `startsBefore`, found without
    // copying the pattern anywhere.
    std::size_t countIn(const unsigned char* data, std::size_t length, std::size_t startsBefore) const
    {
        std::size_t found = 0;
        const auto first = static_cast<unsigned char>(~inverted[0]);
        const std::size_t starts = std::min(startsBefore, length < size ? 0 : length - size + 1);
        for (std::size_t i = 0; i < starts;) {
            const void* next = std::memchr(data + i, first, starts - i);
            if (next == nullptr)
                break;
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - data);
            if (at(data + i))
                ++found;
            ++i;
        }
        return found;
    }
};

// Fixed storage: the watch must not allocate while it inspects frees.
struct Watch {
    std::atomic<bool> active = false;
    Pattern utf8;
    Pattern utf16;
    std::atomic<std::size_t> found = 0;
};

Watch watch;

void inspect(void* block) noexcept
{
    if (!watch.active.load(std::memory_order_acquire) || block == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(block);
    const std::size_t size = malloc_usable_size(block);
    if (watch.utf8.countIn(bytes, size, size) > 0 || watch.utf16.countIn(bytes, size, size) > 0)
        watch.found.fetch_add(1);
}

} // namespace

FreedBlockWatch::FreedBlockWatch(std::string_view asciiMarker)
{
    watch.utf8.set(asciiMarker, 1);
    watch.utf16.set(asciiMarker, 2);
    watch.found = 0;
    watch.active.store(true, std::memory_order_release);
}

FreedBlockWatch::~FreedBlockWatch() { watch.active.store(false, std::memory_order_release); }

std::size_t FreedBlockWatch::count() const { return watch.found.load(); }

namespace {

// The scan's patterns and the pages it reads into live in a mapping of their own, which the
// scan passes over: what it has read must not count as a copy.
class ScanSpace {
public:
    static constexpr std::size_t chunk = std::size_t(1) << 20;
    static constexpr std::size_t size = sizeof(Pattern) * 2 + chunk;

    ScanSpace() : base_(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        if (base_ == MAP_FAILED)
            throw std::runtime_error("No memory for the scan.");
    }
    ~ScanSpace() { ::munmap(base_, size); }
    ScanSpace(const ScanSpace&) = delete;
    ScanSpace& operator=(const ScanSpace&) = delete;

    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(base_); }
    Pattern& utf8() const { return static_cast<Pattern*>(base_)[0]; }
    Pattern& utf16() const { return static_cast<Pattern*>(base_)[1]; }
    unsigned char* buffer() const { return static_cast<unsigned char*>(base_) + sizeof(Pattern) * 2; }

private:
    void* base_;
};

struct Region {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The readable, writable regions of the process, the kernel's own pages left out.
std::vector<Region> writableRegions(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/maps";
    std::FILE* maps = std::fopen(path.c_str(), "re");
    if (maps == nullptr)
        throw std::runtime_error("The process's memory map can't be read.");
    std::vector<Region> regions;
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        Region region;
        char permissions[5] = {};
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &region.start, &region.end, permissions) != 3)
            continue;
        if (permissions[0] == 'r' && permissions[1] == 'w' && std::strstr(line, "[vvar") == nullptr &&
            std::strstr(line, "[vsyscall]") == nullptr)
            regions.push_back(region);
    }
    std::fclose(maps);
    return regions;
}

// The parts of `region` outside `hole`.
std::vector<Region> outside(const Region& region, const Region& hole)
{
    if (hole.end <= region.start || hole.start >= region.end)
        return {region};
    std::vector<Region> parts;
    if (region.start < hole.start)
        parts.push_back({region.start, hole.start});
    if (hole.end < region.end)
        parts.push_back({hole.end, region.end});
    return parts;
}

// Reads the process's writable memory a chunk at a time and counts what `countIn` finds in each;
// chunks overlap by `overlap` bytes so that no copy is cut in two.
std::size_t scanMemory(pid_t pid, const ScanSpace& space, std::size_t overlap,
                       const std::function<std::size_t(const unsigned char*, std::size_t, std::size_t)>& countIn)
{
    if (pid == 0)
        pid = ::getpid();
    const std::string path = "/proc/" + std::to_string(pid) + "/mem";
    const int memory = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        throw std::runtime_error("The process's memory can't be read.");
    std::size_t found = 0;
    const auto scan = [&](const Region& region) {
        for (std::uintptr_t at = region.start; at < region.end;) {
            const std::size_t wanted = std::min<std::uintptr_t>(ScanSpace::chunk, region.end - at);
            const ssize_t got = ::pread(memory, space.buffer(), wanted, static_cast<off_t>(at));
            if (got <= 0)
                return; // a region the kernel won't hand over (a device's, say)
            const auto length = static_cast<std::size_t>(got);
            const bool last = at + length >= region.end || length <= overlap;
            const std::size_t startsBefore = last ? length : length - overlap;
            found += countIn(space.buffer(), length, startsBefore);
            if (last)
                return;
            at += startsBefore;
        }
    };
    // The scan's own room, which holds a copy of what it read last, is left out of this process's
    // memory wherever it lies: the kernel may have joined it to the mapping beside it.
    const Region room{space.address(), space.address() + ScanSpace::size};
    for (const Region& region : writableRegions(pid))
        for (const Region& part : pid == ::getpid() ? outside(region, room) : std::vector{region})
            scan(part);
    ::close(memory);
    return found;
}

constexpr std::size_t widestRecord = 64;

// The marker's characters (`chars`, in its one-byte form) as UTF-16 units standing an equal
// distance apart, wider than a string's own.
std::size_t strewnIn(const Pattern& chars, const unsigned char* data, std::size_t length, std::size_t startsBefore)
{
    const auto unit = [&](std::size_t k) { return static_cast<unsigned char>(~chars.inverted[k]); };
    std::size_t found = 0;
    for (std::size_t i = 0; i < std::min(startsBefore, length); ++i) {
        if (data[i] != unit(0) || i + 1 >= length || data[i + 1] != 0)
            continue;
        for (std::size_t stride = 4; stride <= widestRecord; ++stride) {
            if (i + (chars.size - 1) * stride + 1 >= length)
                break;
            std::size_t k = 1;
            while (k < chars.size && data[i + k * stride] == unit(k) && data[i + k * stride + 1] == 0)
                ++k;
            found += k == chars.size ? 1 : 0;
        }
    }
    return found;
}

} // namespace

std::size_t copiesInMemory(std::string_view asciiMarker, pid_t pid)
{
    ScanSpace space;
    space.utf8().set(asciiMarker, 1);
    space.utf16().set(asciiMarker, 2);
    return scanMemory(pid, space, space.utf16().size - 1,
                      [&](const unsigned char* data, std::size_t length, std::size_t startsBefore) {
                          return space.utf8().countIn(data, length, startsBefore) +
                                 space.utf16().countIn(data, length, startsBefore);
                      });
}

std::size_t strewnCopiesInMemory(std::string_view asciiMarker, pid_t pid)
{
    ScanSpace space;
    space.utf8().set(asciiMarker, 1);
    return scanMemory(pid, space, (asciiMarker.size() - 1) * widestRecord + 1,
                      [&](const unsigned char* data, std::size_t length, std::size_t startsBefore) {
                          return strewnIn(space.utf8(), data, length, startsBefore);
                      });
}

} // namespace tarvel::testing

// Every allocation of the program goes to glibc's allocator, and every block comes back through
// free(), where the watch looks into it first; then it is wiped and released as the app's and
// the Signer's blocks are, so that a scan of this program's memory finds what theirs would.
extern "C" {

void* malloc(std::size_t size) noexcept { return __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) noexcept { return __libc_calloc(count, size); }

void free(void* block) noexcept
{
    tarvel::testing::inspect(block);
    tarvel::WipedHeap::release(block);
}

// Moves every time, as an allocator may, so the watch sees every old block given back.
void* realloc(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void* moved = __libc_malloc(size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
    free(block);
    return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
        return nullptr;
    return realloc(block, total);
}

} // extern "C"
