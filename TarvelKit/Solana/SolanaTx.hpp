#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The Solana wire formats the wallet needs: address tests, associated token accounts, the
// instructions of a relay-sponsored token send, the legacy message compiler, the plain SOL
// transfer and the single-signature transaction. The Signer rebuilds every message it signs
// from these functions; it never signs message bytes handed to it.
struct SolanaTx {
    // The one case, bad: what() is the sentence shown to the user.
    struct Problem : std::runtime_error {
        explicit Problem(const std::string& text) : std::runtime_error(text) {}
        static Problem bad(const std::string& text) { return Problem(text); }
    };

    static constexpr std::string_view tokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
    static constexpr std::string_view associatedTokenProgram = "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL";
    static constexpr std::string_view systemProgram = "11111111111111111111111111111111";
    static constexpr std::string_view computeBudgetProgram = "ComputeBudget111111111111111111111111111111";
    static constexpr std::string_view memoProgram = "MemoSq4gqABAXKb96qnH8TysNcWxMyWCqXgDLGmfcHr";

    struct KnownMint {
        std::string symbol;
        std::uint8_t decimals;
    };
    // Mint address to token; the only tokens a sponsored send may move.
    static const std::map<std::string, KnownMint, std::less<>>& knownMints();

    // A sponsored token send as the gas relay quotes it; amounts are decimal base-unit texts.
    struct SPLSend {
        std::int64_t v = 0;
        std::string from;
        std::string to;
        std::string mint;
        std::string amount;
        std::string fee;
        std::string sponsor;
        std::string blockhash;
        bool createTo = false;
        bool createFee = false;
        std::uint32_t cuLimit = 0;
        std::uint64_t cuPrice = 0;
        double exp = 0;
        std::optional<std::string> memo;

        // Keys are the field names, `memo` left out when absent; decoding is strict and throws
        // DecodingError.
        nlohmann::json toJSON() const;
        static SPLSend fromJSON(const nlohmann::json& json);

        bool operator==(const SPLSend&) const = default;
    };

    struct Meta {
        std::string key;
        bool signer = false;
        bool writable = false;

        bool operator==(const Meta&) const = default;
    };

    struct Ix {
        std::string program;
        std::vector<Meta> keys;
        ByteString data;

        bool operator==(const Ix&) const = default;
    };

    // Only wallet addresses pass: 32 bytes that encode a curve point. The text is not trimmed.
    static bool isValidAddress(std::string_view text);
    // Any 32-byte account (on or off the curve); throws "Bad Solana address.".
    static ByteString addressBytes(std::string_view text);
    static std::string associatedTokenAccount(std::string_view owner, std::string_view mint);

    static Ix createAccountInstruction(const std::string& owner, const std::string& account, const SPLSend& send);
    static std::vector<Ix> instructions(const SPLSend& send);
    static ByteString compile(std::string_view payer, std::string_view blockhash, const std::vector<Ix>& instructions);
    static ByteString message(const SPLSend& send);
    static ByteString nativeTransferMessage(std::string_view from, std::string_view to, std::uint64_t lamports,
                                            std::string_view blockhash);
    static ByteString signedTransaction(ByteView message, ByteView signature);

    static ByteString compactU16(std::uint16_t value);
    static ByteString littleEndian32(std::uint32_t value);
    static ByteString littleEndian64(std::uint64_t value);
};

} // namespace tarvel
