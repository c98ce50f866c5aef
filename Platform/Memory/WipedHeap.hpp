#pragma once

#include <cstddef>

namespace tarvel::WipedHeap {

// The C heap's release and resize, with every block overwritten before it goes back. A phrase
// or password typed into a Qt field passes through copies the app never sees (a text document's
// buffer, a layout's string, ICU's working copies); with these in place of free() and realloc()
// in the app and the Signer, none of them outlives its block.
void release(void* block) noexcept;

// Moves the contents to a new block and releases the old one wiped, unless the block already
// fits without leaving much of it unused: glibc's own realloc gives the old copy back as it is.
void* resize(void* block, std::size_t size) noexcept;

} // namespace tarvel::WipedHeap
