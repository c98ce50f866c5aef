#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace tarvel::testing {

// Counts heap blocks given back while it is alive that still hold a marker, in UTF-8 or in
// UTF-16 (the form of ICU and Qt). Every block of the program comes back through free(),
// replaced in this test program, whoever allocated it (operator new, ICU, Qt); a block that is
// reallocated counts as given back with what it held. The program's heap then wipes every block
// as the app's does: a count above zero means a secret reached a block that our own code gave
// back unwiped.
//
// One watch at a time; frees on other threads are counted too.
class FreedBlockWatch {
public:
    explicit FreedBlockWatch(std::string_view asciiMarker);
    ~FreedBlockWatch();
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

    // Blocks given back so far holding the marker.
    std::size_t count() const;
};

// Copies of a marker, in UTF-8 or in UTF-16, anywhere in the writable memory of a process (this
// one unless named): live blocks, freed blocks not yet reused, stacks. It reads the memory as
// another process would, through /proc/PID/mem, so it needs the right to trace the process.
// The marker itself must sit in read-only memory (a literal), or it finds the caller's copy.
std::size_t copiesInMemory(std::string_view asciiMarker, pid_t pid = 0);

// Copies kept a character to a record, as an undo history keeps what was typed: the marker's
// characters as UTF-16 units an equal distance of 4 to 64 bytes apart, anywhere in the writable
// memory of a process.
std::size_t strewnCopiesInMemory(std::string_view asciiMarker, pid_t pid = 0);

} // namespace tarvel::testing
