#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// Bitcoin mainnet sends from the wallet's one native SegWit key: address checks, the output
// script an address pays to, coin selection and the signed raw transaction.
struct BitcoinTx {
    // A coin to spend. `txid` is in display order, as explorers show it.
    struct Input {
        std::string txid;
        std::uint32_t vout = 0;
        std::uint64_t value = 0;

        // {"txid", "vout", "value"}; decoding is strict and throws DecodingError.
        nlohmann::json toJSON() const;
        static Input fromJSON(const nlohmann::json& json);

        friend bool operator==(const Input&, const Input&) = default;
    };

    // A payment.
    struct Output {
        std::string address;
        std::uint64_t value = 0;

        // {"address", "value"}; decoding is strict and throws DecodingError.
        nlohmann::json toJSON() const;
        static Output fromJSON(const nlohmann::json& json);

        friend bool operator==(const Output&, const Output&) = default;
    };

    struct Problem : std::runtime_error {
        explicit Problem(const std::string& text) : std::runtime_error(text) {}
        static Problem bad(const std::string& text) { return Problem(text); }
    };

    // Inputs largest first; outputs the payment first, then any change.
    struct Plan {
        std::vector<Input> inputs;
        std::vector<Output> outputs;
        std::uint64_t fee = 0;
        friend bool operator==(const Plan&, const Plan&) = default;
    };

    struct WitnessProgram {
        int version = 0;
        ByteString program;
        friend bool operator==(const WitnessProgram&, const WitnessProgram&) = default;
    };

    struct Signed {
        std::string raw;  // lower-case hex
        std::string txid; // lower-case hex, display order
    };

    static constexpr std::uint64_t dust = 546;

    static bool isValidAddress(std::string_view address);
    static std::optional<ByteString> scriptPubKey(std::string_view address);
    // Bech32 for version 0, Bech32m for versions 1 to 16; mainnet ("bc") only.
    static std::optional<WitnessProgram> decodeSegwit(std::string_view address);

    static std::uint64_t virtualSize(std::uint64_t inputs, std::uint64_t outputs);

    static Plan plan(std::vector<Input> coins, std::string_view recipient, std::uint64_t amount,
                     std::uint64_t feeRate, std::string_view changeAddress, bool sendAll);

    // Every input is taken to be a P2WPKH coin of this one key.
    static Signed sign(const std::vector<Input>& inputs, const std::vector<Output>& outputs,
                       const SecureBytes& privateKey);

    // What a version 0 witness signature commits to (SIGHASH_ALL). `sign` fills it with the
    // wallet's fixed version, sequences and lock time.
    struct SighashParts {
        std::uint32_t version = 2;
        struct Spent {
            ByteString outpoint; // txid in internal order, then vout little-endian
            std::uint32_t sequence = 0xffffffff;
        };
        std::vector<Spent> inputs;
        ByteString outputs; // serialised outputs, without their count
        std::uint32_t lockTime = 0;
    };
    static ByteString witnessSighash(const SighashParts& tx, std::size_t index, ByteView scriptCode,
                                     std::uint64_t value);
};

} // namespace tarvel
