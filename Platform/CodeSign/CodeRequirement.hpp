#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvel {

// A code-signing requirement: clauses joined by "and", all of which must hold. The clauses are
// those the product's requirements use:
//   anchor apple generic                       the chain ends at the build's anchor certificate
//   identifier "tarvel.wallet"                 the signature's signing identifier
//   certificate leaf[subject.OU] = "TEAM"      an organisational unit of a certificate's subject
//   certificate 1[field.1.2.3.4] exists        a certificate carries an extension
//   notarized                                  the bundle carries a valid notarization ticket
// Certificates are numbered from the leaf (0, also "leaf"); "root" is the anchor and negative
// numbers count back from it (-1 is the anchor).
struct CodeRequirement {
    struct Anchored {
        friend bool operator==(const Anchored&, const Anchored&) = default;
    };
    struct Identifier {
        std::string value;
        friend bool operator==(const Identifier&, const Identifier&) = default;
    };
    struct CertificateOU {
        int slot = 0;
        std::string value;
        friend bool operator==(const CertificateOU&, const CertificateOU&) = default;
    };
    struct CertificateExtension {
        int slot = 0;
        // Dotted decimal.
        std::string oid;
        friend bool operator==(const CertificateExtension&, const CertificateExtension&) = default;
    };
    struct Notarized {
        friend bool operator==(const Notarized&, const Notarized&) = default;
    };
    using Clause = std::variant<Anchored, Identifier, CertificateOU, CertificateExtension, Notarized>;

    std::vector<Clause> clauses;

    // No value for a text with a syntax error or a clause outside the list above.
    static std::optional<CodeRequirement> parse(std::string_view text);

    friend bool operator==(const CodeRequirement&, const CodeRequirement&) = default;
};

} // namespace tarvel
