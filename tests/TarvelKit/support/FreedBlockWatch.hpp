#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel::testing {

// Counts heap blocks given back while it is alive that still hold a marker, in UTF-8 or in
// UTF-16 (ICU's own form). Blocks come back through the global operator delete, replaced in
// this test program, and through ICU's allocator hooks; a block ICU reallocates counts as given
// back, since its old copy is released unwiped.
//
// One watch at a time; the program is single-threaded.
class FreedBlockWatch {
public:
    explicit FreedBlockWatch(std::string_view asciiMarker);
    ~FreedBlockWatch();
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

    // Blocks given back so far holding the marker.
    std::size_t count() const;
};

} // namespace tarvel::testing
