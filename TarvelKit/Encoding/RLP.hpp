#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"

#include <cstdint>
#include <vector>

namespace tarvel {

// Recursive Length Prefix: the encoding of EVM transactions. An item is either a byte string or
// a list of items; a list owns its items, so an item is a tree of values.
class RLP {
public:
    static RLP bytes(ByteString value);
    static RLP list(std::vector<RLP> items);
    // Integers are byte strings of their big-endian bytes without leading zeros: zero is empty.
    static RLP integer(std::uint64_t value);
    static RLP integer(const UInt256& value);

    static ByteString encode(const RLP& item);

    bool isList() const noexcept { return isList_; }
    const ByteString& byteString() const noexcept { return bytes_; }
    const std::vector<RLP>& items() const noexcept { return items_; }

    friend bool operator==(const RLP&, const RLP&) = default;

private:
    RLP() = default;

    bool isList_ = false;
    ByteString bytes_;
    std::vector<RLP> items_;
};

} // namespace tarvel
