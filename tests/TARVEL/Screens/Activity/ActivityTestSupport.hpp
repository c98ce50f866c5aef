/*
 * Fixtures for the activity and coin tests: two fixed account strings, a helper that turns Unix
 * seconds into a clock time, a builder for network transactions, and a model that starts loaded
 * with a wallet at ownAddress. ActivityModel::setTransactions puts a transaction list in place as
 * the whole account. sampleTransactions uses these to build a fixed five-entry history that the
 * tests filter, search, section and export against.
 */
#pragma once

#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::testing {

inline const std::string ownAddress = "0x00000000000000000000000000000000000000aa";
inline const std::string otherAddress = "0x1111111111111111111111111111111111111111";

inline std::chrono::system_clock::time_point at(std::int64_t unixSeconds)
{
    // Whole seconds from the system clock's epoch, so at(0) is the epoch itself.
    return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
}

// Every transaction gets the same 0.01 fee and no status or source chain; callers set those
// afterwards, as sampleTransactions does. The amount text must be something Decimal::parse
// accepts, because its result is dereferenced without a check.
inline NetTx tx(std::string hash, std::string type, std::string from, std::string to, const char* amount,
                std::int64_t unixSeconds, std::optional<std::string> memo = std::nullopt)
{
    NetTx t;
    t.hash = std::move(hash);
    t.type = std::move(type);
    t.from = std::move(from);
    t.to = std::move(to);
    t.amount = *Decimal::parse(amount);
    t.fee = *Decimal::parse("0.01");
    t.time = at(unixSeconds);
    t.memo = std::move(memo);
    return t;
}

// A staged model that also takes an account, with an open wallet at `ownAddress`.
class ActivityModel : public StagedModel {
public:
    ActivityModel(const TempSettings& files, std::shared_ptr<ManualTimers> timers) : StagedModel(files, std::move(timers))
    {
        setLoaded(true);
        // The status holds ownAddress beside three other chain addresses; the coin tests'
        // WalletAddressBook repeats the same four.
        setStatus(SignerStatus(false, std::string("password"), ownAddress, std::string("TQw0T3alLjTOW1UmFATVQKmSIxg9ZdcEMA"),
                               std::string("So11111111111111111111111111111111111111112"),
                               std::string("bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu")));
    }
    using WalletModel::setAccount;
    using WalletModel::setAccountProblem;

    // Each call puts a new NetAccount in place, so fields other than the transactions return to
    // their defaults. An empty vector still counts as an account, which the views treat
    // differently from having no account at all.
    void setTransactions(std::vector<NetTx> transactions)
    {
        NetAccount account;
        account.transactions = std::move(transactions);
        setAccount(std::move(account));
    }
};

// Five transactions over three days, the last on the day starting at `jan5` (UTC midnight,
// 2026-01-05 unless given): a receipt, a send, a bridge deposit, a withdrawal and a failed
// payment to an app.
inline std::vector<NetTx> sampleTransactions(const std::string& bridge, std::int64_t jan5 = 1767571200)
{
    // The offsets are days and hours from jan5. failed is 3·86400 back plus 9·3600, the deposit
    // and withdrawal are one day back at 10:00 and 16:00, and the two transfers fall on jan5 at
    // 14:03:27 and 09:00. That spreads the five entries over three distinct days, newest first.
    auto failed = tx("0xfa11", "charge", ownAddress, otherAddress, "4.99", jan5 - 86400 * 3 + 3600 * 9);
    failed.status = "failed";
    auto deposit = tx("0xd3", "bridge_in", bridge, ownAddress, "250", jan5 - 86400 + 3600 * 10);
    deposit.sourceChain = "ethereum";
    return {tx("0xa1", "transfer", otherAddress, ownAddress, "12.5", jan5 + 3600 * 14 + 207, "lunch"),
            tx("0xb2", "transfer", ownAddress, otherAddress, "1234.5", jan5 + 3600 * 9, "rent, january"),
            deposit,
            tx("0xc4", "transfer", ownAddress, bridge, "40", jan5 - 86400 + 3600 * 16, "out:tron:TQw0T3alLjTOW1UmFATVQKmSIxg9ZdcEMA"),
            failed};
}

} // namespace tarvel::testing
