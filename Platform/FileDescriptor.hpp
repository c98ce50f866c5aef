/*
 * Owns one POSIX descriptor: the destructor closes it, moves hand it over, and copies are deleted
 * so that no descriptor is closed twice.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace tarvel {

// An open file descriptor, closed when dropped. Negative means none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        // Swapping rather than closing passes this object's old descriptor to `other`, which
        // closes it when it is destroyed.
        std::swap(fd_, other.fd_);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace tarvel
