// Writes the seeds that are records or binary data into fuzz/corpus/: one valid record of each
// kind for the policy targets and Tron raw data for the Tron check. Run it again after a record
// format changes: fuzz-seeds <repo>/fuzz/corpus
#include "TarvelKit/Signing/SignerRecords.hpp"
#include "TarvelKit/support/PolicyRecords.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace tarvel;
using namespace tarvel::fixtures;
using namespace tarvel::fixtures::policy;

namespace {

void writeSeed(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz-seeds <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    std::size_t index = 0;
    for (const auto& record : everyKind) {
        const auto number = std::to_string(index);
        writeSeed(corpus / "ChainSign", "record-" + number, record.make().toJSON().dump());
        writeSeed(corpus / "ChainPolicy", "record-" + number, std::string(1, static_cast<char>(index)));
        const auto request = SignerRequest(1, "signChain", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, record.make());
        writeSeed(corpus / "SignerRecords", "signChain-" + number, std::string(request.wireText().view()));
        ++index;
    }
    const auto asText = [](const ByteString& bytes) { return std::string(bytes.begin(), bytes.end()); };
    writeSeed(corpus / "TronTx", "trx", "\x00" + asText(rawData({nativeTransfer(tronOwner, tronRecipient, 1500000)})));
    const std::string usdt(TronTx::usdtContract);
    writeSeed(corpus / "TronTx", "usdt",
              "\x01" + asText(rawData({tokenContract(tokenCallParameter(tronOwner, usdt, tronRecipient, 2500000))})));
    writeSeed(corpus / "Protobuf", "trx", asText(rawData({nativeTransfer(tronOwner, tronRecipient, 1500000)})));
    return 0;
}
