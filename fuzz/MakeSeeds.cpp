// Writes the seeds that are records or binary data into fuzz/corpus/: one valid record of each
// kind for the policy targets, Tron raw data for the Tron check, a bundle manifest, the Updater's
// records and small update images. Run it again after a record format changes:
// fuzz-seeds <repo>/fuzz/corpus
#include "Platform/CodeSign/BundleManifest.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"
#include "TarvelKit/support/PolicyRecords.hpp"
#include "Updater/UpdateProtocol.hpp"
#include "Updater/support/TarImage.hpp"

#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace tarvel;
using namespace tarvel::fixtures;
using namespace tarvel::fixtures::policy;

namespace {

// Creates the target's subfolder before the first write. The stream is opened in binary mode with
// the default truncation, so running again replaces a seed of the same name byte for byte instead
// of appending to it.
void writeSeed(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// A tar archive without the padding of its last record: the fuzzer reads at most 4096 bytes.
std::string compact(std::string archive)
{
    // Index one past the last non-zero byte. For an archive of zeros alone, find_last_not_of gives
    // npos, and npos + 1 wraps to 0 in unsigned arithmetic.
    const std::size_t used = archive.find_last_not_of('\0') + 1;
    // Rounds up to whole 512-byte records and adds two zero records. Example: last non-zero byte
    // at index 1300 gives used 1301, then 1536, then 2560 kept. The min leaves an archive that is
    // already shorter unchanged.
    archive.resize(std::min(archive.size(), (used + 511) / 512 * 512 + 1024)); // the end marker stays
    return archive;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the corpus folder; anything else exits with status 2.
    if (argc != 2) {
        std::cerr << "usage: fuzz-seeds <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    // The position of each kind in everyKind names its seeds and is also the whole ChainPolicy
    // seed: one byte holding that position, so it fits up to 256 kinds.
    std::size_t index = 0;
    for (const auto& record : everyKind) {
        const auto number = std::to_string(index);
        writeSeed(corpus / "ChainSign", "record-" + number, record.make().toJSON().dump());
        writeSeed(corpus / "ChainPolicy", "record-" + number, std::string(1, static_cast<char>(index)));
        // Request id 1 for signChain, with the six optional members left empty and the record
        // last, so only the record varies between these seeds.
        const auto request = SignerRequest(1, "signChain", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, record.make());
        writeSeed(corpus / "SignerRecords", "signChain-" + number, std::string(request.wireText().view()));
        ++index;
    }
    const auto asText = [](const ByteString& bytes) { return std::string(bytes.begin(), bytes.end()); };
    writeSeed(corpus / "TronTx", "trx", "\x00" + asText(rawData({nativeTransfer(tronOwner, tronRecipient, 1500000)})));
    // The contract constant is copied into a std::string for tokenCallParameter. The leading 1
    // byte has its low bit set, which the TronTx target reads as the token case. The amounts match
    // the ones that target checks against.
    const std::string usdt(TronTx::usdtContract);
    writeSeed(corpus / "TronTx", "usdt",
              "\x01" + asText(rawData({tokenContract(tokenCallParameter(tronOwner, usdt, tronRecipient, 2500000))})));
    // The same raw data without a selector byte, because the Protobuf target reads its whole input
    // as one message.
    writeSeed(corpus / "Protobuf", "trx", asText(rawData({nativeTransfer(tronOwner, tronRecipient, 1500000)})));

    // Thirty-two repeated bytes give well-formed digests. The seed only has to parse as a
    // manifest, not match real files.
    const ByteString digest(32, 0xab);
    const BundleManifest manifest{"tarvel.wallet",
                                  {{"Info.json", digest, 0644}, {"bin/tarvel", digest, 0755}},
                                  {{".", 0755}, {"Signature", 0755}, {"bin", 0755}}};
    writeSeed(corpus / "BundleManifest", "manifest", manifest.text());

    // An install request carries every download member and leaves pid empty; the relaunch request
    // below does the reverse. Together they cover both shapes.
    writeSeed(corpus / "UpdateRecords", "install",
              UpdateRequest{.v = 1, .kind = "install", .url = "https://tarvel.app/Tarvel-1.2.0.tar",
                            .sha256 = std::string(64, 'a'), .version = "1.2.0", .size = 1024, .pid = std::nullopt}
                  .wireText());
    writeSeed(corpus / "UpdateRecords", "relaunch",
              UpdateRequest{.v = 1, .kind = "relaunch", .url = std::nullopt, .sha256 = std::nullopt,
                            .version = std::nullopt, .size = std::nullopt, .pid = 4242}
                  .wireText());
    // One successful reply with a path and one refusal with an error text, so both reply shapes
    // are seeded.
    writeSeed(corpus / "UpdateRecords", "installed",
              UpdateReply{.v = 1, .ok = true, .error = std::nullopt, .path = "/opt/Tarvel"}.wireText());
    writeSeed(corpus / "UpdateRecords", "refused",
              UpdateReply{.v = 1, .ok = false, .error = "Update failed.", .path = std::nullopt}.wireText());

    using testing::TarEntry;
    // One image holds a folder, a file, a symbolic link and a hard link. The second holds a link
    // and a path that climb above the image folder with "..".
    writeSeed(corpus / "ImageArchive", "app",
              compact(testing::tarOf({
                  {.path = "Tarvel.app", .type = AE_IFDIR, .mode = 0755},
                  {.path = "Tarvel.app/tarvel", .content = "#!/bin/sh\n", .mode = 0755},
                  {.path = "Tarvel.app/run", .type = AE_IFLNK, .link = "tarvel"},
                  {.path = "Tarvel.app/again", .link = "Tarvel.app/tarvel", .hardlink = true},
              })));
    writeSeed(corpus / "ImageArchive", "climbing",
              compact(testing::tarOf({
                  {.path = "Tarvel.app/up", .type = AE_IFLNK, .link = "../.."},
                  {.path = "Tarvel.app/../escaped", .content = "x"},
              })));
    return 0;
}
