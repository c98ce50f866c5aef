#pragma once

#include "TarvelKit/Encoding/UInt256.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace tarvel {

// What a piece of EVM call data does, as far as the wallet's checks care.
struct EVMCall {
    struct Transfer {
        std::string to;
        UInt256 amount;
        friend bool operator==(const Transfer&, const Transfer&) = default;
    };
    struct Approve {
        std::string spender;
        UInt256 amount;
        friend bool operator==(const Approve&, const Approve&) = default;
    };
    // Any other call, or a transfer or approval whose data is malformed.
    struct Other {
        std::string selector;
        friend bool operator==(const Other&, const Other&) = default;
    };
    // Empty call data: a plain payment of the native coin.
    struct Native {
        friend bool operator==(const Native&, const Native&) = default;
    };

    std::variant<Transfer, Approve, Other, Native> call;

    friend bool operator==(const EVMCall&, const EVMCall&) = default;

    // ERC-20 call data; the address is not validated here.
    static std::string transferData(std::string_view recipient, const UInt256& amount);
    static std::string approveData(std::string_view spender, const UInt256& amount);
    // Never fails: anything it cannot read as a transfer or approval is `Other`.
    static EVMCall decode(std::string_view callData);
};

} // namespace tarvel
