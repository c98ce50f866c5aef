/*
 * Builds the exact texts a user signs for Tarvel Network transfers and reads, a title then one
 * "Key: value" line each. It signs them as Ethereum personal messages: the text is prefixed,
 * hashed with Keccak-256 and signed by EVMKey.
 */
#include "TarvelKit/Tarvel/TarvelMessages.hpp"

#include "TarvelKit/Crypto/Keccak.hpp"

namespace tarvel::TarvelMessages {

std::string transfer(std::string_view chain, std::string_view from, std::string_view to, std::string_view amount,
                     std::string_view fee, std::uint64_t nonce, const std::optional<std::string>& memo)
{
    std::string text = "Tarvel Network transfer";
    text.append("\nChain: ").append(chain);
    text.append("\nFrom: ").append(from);
    text.append("\nTo: ").append(to);
    // The amount always carries the USDT unit while the fee is written as given.
    text.append("\nAmount: ").append(amount).append(" USDT");
    text.append("\nFee: ").append(fee);
    text.append("\nNonce: ").append(std::to_string(nonce));
    if (memo && !memo->empty())
        text.append("\nMemo: ").append(*memo);
    return text;
}

std::string read(std::string_view chain, std::string_view address, std::uint64_t until)
{
    std::string text = "Tarvel Network read";
    text.append("\nChain: ").append(chain);
    text.append("\nAddress: ").append(address);
    text.append("\nUntil: ").append(std::to_string(until));
    return text;
}

ByteString personalHash(std::string_view text)
{
    // The prefix ends with the text's byte length in decimal, so a 5-byte text gets
    // "...Message:\n5" before it.
    const std::string prefix = "\x19" "Ethereum Signed Message:\n" + std::to_string(text.size());
    return Keccak::hash256(concat({asBytes(prefix), asBytes(text)}));
}

EVMSignature sign(std::string_view text, const EVMKey& key)
{
    return key.sign(personalHash(text));
}

} // namespace tarvel::TarvelMessages
