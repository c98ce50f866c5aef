/*
 * Turns a SavedWallet into its JSON record and back; the record carries the kind, the four public
 * addresses and the auto-lock time as required fields, while the password box and the passkey
 * credential go through the optional helpers.
 */
#include "Signer/SavedWallet.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"

namespace tarvel {

nlohmann::json SavedWallet::toJSON() const
{
    nlohmann::json json = {{"kind", kind},       {"evm", evm},         {"tron", tron},
                           {"solana", solana},   {"bitcoin", bitcoin}, {"autoLockMinutes", autoLockMinutes}};
    JSONCoding::putOptionalRecord(json, "box", box);
    JSONCoding::putOptional(json, "credential", credential);
    return json;
}

SavedWallet SavedWallet::fromJSON(const nlohmann::json& json)
{
    SavedWallet wallet;
    wallet.kind = JSONCoding::requiredString(json, "kind");
    wallet.box = JSONCoding::optionalRecord<PasswordBox>(json, "box");
    wallet.credential = JSONCoding::optionalString(json, "credential");
    wallet.evm = JSONCoding::requiredString(json, "evm");
    wallet.tron = JSONCoding::requiredString(json, "tron");
    wallet.solana = JSONCoding::requiredString(json, "solana");
    wallet.bitcoin = JSONCoding::requiredString(json, "bitcoin");
    // No range is checked here: a decoded auto-lock time is kept as read.
    wallet.autoLockMinutes = JSONCoding::requiredInt64(json, "autoLockMinutes");
    return wallet;
}

} // namespace tarvel
