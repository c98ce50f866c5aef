#pragma once

#include "Platform/CodeSign/BundleManifest.hpp"
#include "Platform/CodeSign/CodeRequirement.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// A bundle's signature: a detached CMS signature over the bundle's manifest, made with a
// certificate whose chain leads to the build's anchor certificate. A notarization ticket is a
// second such signature over the same manifest, made by a certificate carrying the notary marker.
namespace BundleSignature {

// The extension that marks a certificate as the notary's.
inline constexpr std::string_view notaryMarker = "2.25.129810098122676664546591011673471275005";

// A certificate's private key, the certificate and the certificates between it and the anchor,
// all PEM.
struct Identity {
    SecureString keyPEM;
    std::string certificatePEM;
    std::string chainPEM;
};

struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the bundle's manifest under the identifier and its signature; throws Problem.
void sign(const std::filesystem::path& bundle, const std::string& identifier, const Identity& identity);
// Adds a notarization ticket to a signed bundle; throws Problem.
void notarize(const std::filesystem::path& bundle, const Identity& notary);

// What the requirement clauses look at in one certificate of the chain.
struct Certificate {
    std::vector<std::string> organisationalUnits;
    // Dotted decimal.
    std::vector<std::string> extensions;
};

// A bundle whose signature verified and whose files match its manifest.
struct Verified {
    BundleManifest manifest;
    // From the leaf to the anchor.
    std::vector<Certificate> chain;
    bool notarized = false;
};

struct Verification {
    std::int32_t status = 0; // CodeSignStatus
    std::optional<Verified> bundle;
};

// Checks the signature against the anchor (PEM) and the files against the manifest.
Verification verify(const std::filesystem::path& bundle, std::string_view anchorPEM);

bool satisfies(const Verified& bundle, const CodeRequirement& requirement);

} // namespace BundleSignature
} // namespace tarvel
