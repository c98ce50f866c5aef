#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// A plain owned byte sequence and a view of one, for public values. Defined here, at the bottom
// of the library, so the hashes and curve code need nothing from the encodings above them; hex
// and the other byte helpers are in Encoding/Bytes.hpp.
using ByteString = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Overwrites memory so the compiler cannot drop the store as dead.
void secureWipe(void* data, std::size_t size) noexcept;

// Overwrites the stack below the caller, where the functions it called left what they worked on
// (a library's buffers on the stack included). For a thread that goes on living, or whose stack
// is kept for the next thread, after it handled a secret.
void wipeStackBelow() noexcept;

// An allocator that wipes every block before giving it back, so that secrets held in a
// container leave nothing behind when the container grows, shrinks or is dropped.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        secureWipe(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Keys, seeds, chain codes, PRF output.
using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Phrases and passwords. Kept in a vector rather than a std::string because a short string's
// characters would sit inline in the object, out of the allocator's reach.
class SecureString {
public:
    SecureString() = default;
    explicit SecureString(std::string_view text) : chars_(text.begin(), text.end()) {}

    std::string_view view() const noexcept { return {chars_.data(), chars_.size()}; }
    std::size_t size() const noexcept { return chars_.size(); }
    bool empty() const noexcept { return chars_.empty(); }

    void append(std::string_view text) { chars_.insert(chars_.end(), text.begin(), text.end()); }
    void push_back(char c) { chars_.push_back(c); }
    void clear() noexcept
    {
        secureWipe(chars_.data(), chars_.size());
        chars_.clear();
    }

    friend bool operator==(const SecureString& a, const SecureString& b) noexcept
    {
        return a.view() == b.view();
    }

private:
    std::vector<char, WipingAllocator<char>> chars_;
};

} // namespace tarvel
