#include "TarvelKit/Signing/SignerXPC.hpp"

#include "TarvelKit/Encoding/Bytes.hpp"

#include <system_error>

namespace tarvel {

std::filesystem::path SignerXPC::walletFile(const std::filesystem::path& dataFolder)
{
    return dataFolder / "tarvel" / "signer" / "wallet.sealed";
}

std::string SignerXPC::serviceFor(const std::filesystem::path& walletFile)
{
    // One file has one name however it is written: "..", doubled slashes and links of the folders
    // that exist are resolved, as the Signer and the app may see it spelled differently.
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(walletFile, error);
    if (!error)
        file = std::filesystem::weakly_canonical(file, error);
    if (error)
        file = walletFile.lexically_normal();
    constexpr std::size_t tagDigits = 16;
    const std::string tag = Bytes::hex(Bytes::sha256(asBytes(file.string()))).substr(0, tagDigits);
    return std::string(serviceName) + "." + tag;
}

} // namespace tarvel
