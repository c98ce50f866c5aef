#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tarvel {

class SignerClient;

// The client of one own-chain network for one wallet address: it reads the account, sends
// transfers signed through the Signer and asks for the bridge's deposit addresses. Reads of the
// account carry a read pass signed by the Signer, cached in memory and renewed as it runs out.
//
// Concurrency: every operation blocks and may be called from any thread. One mutex guards the
// cached pass and nothing else, and it is never held across a Signer or network call. So two
// reads that both find no valid pass may each have one signed; the pass stored last stays.
// Transfers are not serialised here: two at once would read the same nonce, and the caller
// allows one send at a time.
class TarvelAPI {
public:
    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<std::uint64_t()>;
    static std::uint64_t systemClock();

    // A pass is signed for this long, and renewed once no more than `renewBefore` is left.
    static constexpr std::uint64_t passLifetime = 600000;
    static constexpr std::uint64_t renewBefore = 60000;

    struct DepositAddress {
        std::string address;
        // The accepted coins, joined with " or ".
        std::string coins;
        std::string min;
        std::string arrives;

        friend bool operator==(const DepositAddress&, const DepositAddress&) = default;
    };

    // `signer` must outlive the client. The address is kept in lower case.
    TarvelAPI(TarvelNetwork network, std::string address, SignerClient& signer, Clock clock = systemClock);

    const TarvelNetwork& network() const { return network_; }
    const std::string& address() const { return address_; }

    // The "x-tarvel-read" header's value; the Signer's errors pass through, the cache untouched.
    std::string readPass();
    // A GET, or a POST of `body`, to the API's base followed by `path` ("/..." with an optional
    // query); with `auth` it carries the read pass. The HTTP client's errors pass through; a
    // reply that is not an object fails as HTTP::Problem::badJSON.
    JSONValue::Object request(const std::string& path, const std::optional<JSONValue>& body, bool auth);
    NetAccount account(int limit);
    // Reads the nonce, has the Signer sign the transfer text (the user confirms it), then posts it.
    // `amount` is the normalised decimal text and goes everywhere unchanged; an empty memo is none.
    NetTx transfer(const std::string& to, const std::string& amount, const std::string& memo = {});
    // Where coins sent from `chainKey` ("solana", "ethereum", ...) arrive for this wallet. Asked
    // afresh each time.
    DepositAddress depositAddress(const std::string& chainKey);
    // Drops the cached pass; the next read has a new one signed.
    void forgetPass();

private:
    struct Pass {
        std::string value;
        std::uint64_t until = 0;
    };

    const TarvelNetwork network_;
    const std::string address_;
    SignerClient& signer_;
    const Clock clock_;

    std::mutex passLock_;
    std::optional<Pass> pass_;
};

} // namespace tarvel
