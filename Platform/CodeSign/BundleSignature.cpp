/*
 * Signs, notarizes and verifies a bundle with detached CMS signatures from OpenSSL, each made over
 * the bundle's manifest text. sign empties the signature folder, takes the manifest, signs its
 * text and writes both files, and notarize signs the stored manifest bytes a second time with
 * another identity. verify reads both files and checks the signature and that its chain ends at
 * the given anchor. It then decodes the manifest, compares it with a fresh walk of the bundle, and
 * looks at the optional ticket. satisfies tests requirement clauses against the certificate facts
 * that verification kept.
 */
#include "Platform/CodeSign/BundleSignature.hpp"

#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace tarvel::BundleSignature {
namespace {

namespace fs = std::filesystem;

// Turns a C free function into a deleter type, so each OpenSSL object held by a unique_ptr is
// released with its own free call.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* object) const
    {
        Free(object);
    }
};
using BIOPtr = std::unique_ptr<BIO, FreeWith<BIO_free>>;
using CMSPtr = std::unique_ptr<CMS_ContentInfo, FreeWith<CMS_ContentInfo_free>>;
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using StorePtr = std::unique_ptr<X509_STORE, FreeWith<X509_STORE_free>>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, FreeWith<X509_STORE_CTX_free>>;

// Frees the stack and each certificate on it, for stacks that own their certificates, such as the
// one CMS_get1_certs returns.
void freeCertificates(STACK_OF(X509) * certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}
// Frees only the stack, for CMS_get0_signers, whose certificates stay owned by the CMS structure.
void freeStackOnly(STACK_OF(X509) * certificates)
{
    sk_X509_free(certificates);
}
using CertificatesPtr = std::unique_ptr<STACK_OF(X509), FreeWith<freeCertificates>>;
using BorrowedCertificatesPtr = std::unique_ptr<STACK_OF(X509), FreeWith<freeStackOnly>>;

BIOPtr memory(std::string_view bytes)
{
    // The BIO reads the bytes in place rather than copying them, so the viewed bytes must outlive
    // it.
    return BIOPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

X509Ptr certificate(std::string_view pem)
{
    auto in = memory(pem);
    return X509Ptr(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
}

CertificatesPtr certificates(std::string_view pem)
{
    // An empty PEM text gives an empty list, not a null one, so signing with no intermediate
    // certificates still works; reading stops at the first read that yields no certificate.
    CertificatesPtr list(sk_X509_new_null());
    auto in = memory(pem);
    while (list && in) {
        X509* next = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
        if (next == nullptr)
            break;
        sk_X509_push(list.get(), next);
    }
    return list;
}

std::optional<std::string> contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

void write(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the stream closes is what surfaces a write error, since the destructor would
    // report none.
    if (!out.flush())
        throw Problem("Can't write " + path.string() + ".");
}

// The detached signature of the identity over the bytes, DER.
std::string signature(std::string_view content, const Identity& identity)
{
    auto keyIn = memory(identity.keyPEM.view());
    KeyPtr key(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr) : nullptr);
    auto signer = certificate(identity.certificatePEM);
    auto chain = certificates(identity.chainPEM);
    if (!key || !signer || !chain)
        throw Problem("The signing key or certificate can't be read.");
    // Checked up front so a mismatched pair gets its own message rather than the generic signing
    // failure below.
    if (X509_check_private_key(signer.get(), key.get()) != 1)
        throw Problem("The signing key doesn't belong to the certificate.");

    auto in = memory(content);
    // Detached keeps the manifest itself out of the signature, which carries the signer and chain
    // certificates; binary signs the bytes exactly, with no line-ending conversion, so verify can
    // check them against the manifest file as read.
    CMSPtr cms(CMS_sign(signer.get(), key.get(), chain.get(), in.get(), CMS_DETACHED | CMS_BINARY));
    BIOPtr out(BIO_new(BIO_s_mem()));
    if (!cms || !out || i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw Problem("The bundle can't be signed.");
    char* bytes = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the string
    // before out is freed.
    const long size = BIO_get_mem_data(out.get(), &bytes);
    return std::string(bytes, static_cast<std::size_t>(size));
}

std::string text(const ASN1_STRING* value)
{
    unsigned char* utf8 = nullptr;
    // Converts whatever string type the entry holds to UTF-8; a negative length means the
    // conversion failed and gives an empty string.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return out;
}

std::string dotted(const ASN1_OBJECT* object)
{
    // The last argument 1 asks for the numeric form, such as "1.2.3" rather than a short name;
    // this first call with no buffer only measures.
    const int length = OBJ_obj2txt(nullptr, 0, object, 1);
    if (length <= 0)
        return {};
    // One extra byte for the terminating NUL that OBJ_obj2txt writes, dropped again by the resize.
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    OBJ_obj2txt(out.data(), length + 1, object, 1);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

Certificate factsOf(X509* x509)
{
    Certificate facts;
    const X509_NAME* subject = X509_get_subject_name(x509);
    // A subject may carry several OU entries; each is collected in order by passing the last index
    // found to search past it.
    for (int i = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, i))
        facts.organisationalUnits.push_back(text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i))));
    // Every extension's OID is kept, whatever its value, since the clauses only ask whether one is
    // present.
    for (int i = 0; i < X509_get_ext_count(x509); ++i)
        facts.extensions.push_back(dotted(X509_EXTENSION_get_object(X509_get_ext(x509, i))));
    return facts;
}

// The chain, leaf first, of a detached signature over the content that verifies and leads to
// the anchor; no value otherwise.
std::optional<std::vector<Certificate>> verifiedChain(std::string_view der, std::string_view content, X509* anchor)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    CMSPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    auto in = memory(content);
    // The detached content is supplied from the manifest text; the signer's certificate chain is
    // not checked here but below, against the anchor alone.
    if (!cms || CMS_is_detached(cms.get()) != 1
        || CMS_verify(cms.get(), nullptr, nullptr, in.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return std::nullopt;
    BorrowedCertificatesPtr signers(CMS_get0_signers(cms.get()));
    // Exactly one signer is required, so the chain built below belongs to the single certificate
    // the clauses look at.
    if (!signers || sk_X509_num(signers.get()) != 1)
        return std::nullopt;

    // Only the anchor is trusted; the certificates between come from the signature itself.
    StorePtr store(X509_STORE_new());
    // Certificates carried in the signature serve only as untrusted intermediates, while the
    // anchor alone sits in the store.
    CertificatesPtr carried(CMS_get1_certs(cms.get()));
    StoreContextPtr context(X509_STORE_CTX_new());
    if (!store || !context || X509_STORE_add_cert(store.get(), anchor) != 1
        || X509_STORE_CTX_init(context.get(), store.get(), sk_X509_value(signers.get(), 0), carried.get()) != 1
        || X509_verify_cert(context.get()) != 1)
        return std::nullopt;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get());
    const int length = chain ? sk_X509_num(chain) : 0;
    // The built chain must end at the anchor itself; a chain ending at any other certificate is
    // refused.
    if (length == 0 || X509_cmp(sk_X509_value(chain, length - 1), anchor) != 0)
        return std::nullopt;

    std::vector<Certificate> facts;
    // Index 0 is the leaf and the last index is the anchor, the order certificateAt counts slots
    // in.
    for (int i = 0; i < length; ++i)
        facts.push_back(factsOf(sk_X509_value(chain, i)));
    return facts;
}

bool has(const std::vector<std::string>& values, std::string_view value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

const Certificate* certificateAt(const std::vector<Certificate>& chain, int slot)
{
    const auto size = static_cast<int>(chain.size());
    // Negative slots count from the anchor end: with a three-certificate chain, slot -1 gives
    // index 2, the anchor, while slot 3 or -4 gives null and the clause fails.
    const int index = slot >= 0 ? slot : size + slot;
    return index >= 0 && index < size ? &chain[static_cast<std::size_t>(index)] : nullptr;
}

bool holds(const Verified& bundle, const CodeRequirement::Clause& clause)
{
    struct {
        const Verified& bundle;
        // Every verified signature leads to the anchor, so the clause holds for any of them.
        bool operator()(const CodeRequirement::Anchored&) const { return true; }
        bool operator()(const CodeRequirement::Identifier& c) const { return bundle.manifest.identifier == c.value; }
        bool operator()(const CodeRequirement::CertificateOU& c) const
        {
            const auto* certificate = certificateAt(bundle.chain, c.slot);
            // The clause holds when any one of that certificate's OU values matches exactly.
            return certificate && has(certificate->organisationalUnits, c.value);
        }
        bool operator()(const CodeRequirement::CertificateExtension& c) const
        {
            const auto* certificate = certificateAt(bundle.chain, c.slot);
            return certificate && has(certificate->extensions, c.oid);
        }
        bool operator()(const CodeRequirement::Notarized&) const { return bundle.notarized; }
    } visitor{bundle};
    // Dispatches on whichever clause alternative is held, each kind to its own overload above.
    return std::visit(visitor, clause);
}

} // namespace

void sign(const fs::path& bundle, const std::string& identifier, const Identity& identity)
{
    std::error_code ignored;
    // Any earlier manifest, signature or ticket is removed first; a failure here is caught by
    // create_directory below, which returns false when the folder still exists.
    fs::remove_all(bundle / BundleLayout::signatureFolder, ignored);
    // Made empty before the manifest is taken: the manifest lists the folder (and its mode) too.
    if (!fs::create_directory(bundle / BundleLayout::signatureFolder, ignored))
        throw Problem("Can't make the signature folder.");
    // Taken with an empty Signature folder, which holdsOnlySignatureFiles accepts.
    const auto manifest = BundleManifest::of(bundle, identifier);
    if (!manifest)
        throw Problem("The bundle holds something other than plain files and folders, or can't be read.");
    const std::string text = manifest->text();
    // Signed before anything is written, so a signing failure leaves the folder empty rather than
    // holding a manifest with no signature.
    const std::string signatureBytes = signature(text, identity);
    write(bundle / BundleLayout::manifestFile, text);
    write(bundle / BundleLayout::signatureFile, signatureBytes);
}

void notarize(const fs::path& bundle, const Identity& notary)
{
    // The stored bytes are signed as they are, not a manifest taken again, so the ticket covers
    // exactly the text verify reads.
    const auto manifest = contents(bundle / BundleLayout::manifestFile);
    if (!manifest)
        throw Problem("The bundle isn't signed.");
    write(bundle / BundleLayout::notarizationFile, signature(*manifest, notary));
}

Verification verify(const fs::path& bundle, std::string_view anchorPEM)
{
    const auto manifestText = contents(bundle / BundleLayout::manifestFile);
    const auto signatureBytes = contents(bundle / BundleLayout::signatureFile);
    // A missing manifest or signature file means unsigned, decided before the anchor is even read.
    if (!manifestText || !signatureBytes)
        return {CodeSignStatus::notSigned, std::nullopt};

    const auto anchor = certificate(anchorPEM);
    // An unreadable anchor gives signatureInvalid, the same status as a bad signature.
    const auto chain = anchor ? verifiedChain(*signatureBytes, *manifestText, anchor.get()) : std::nullopt;
    if (!chain)
        return {CodeSignStatus::signatureInvalid, std::nullopt};

    BundleManifest manifest;
    try {
        // Decoded only after the signature verified, so the text being parsed is the signed text.
        manifest = BundleManifest::fromText(*manifestText);
    } catch (const DecodingError&) {
        return {CodeSignStatus::signatureInvalid, std::nullopt};
    }
    // A fresh walk must equal the signed manifest in every path, digest, mode and folder; a walk
    // that fails gives no value and so also counts as modified.
    if (BundleManifest::of(bundle, manifest.identifier) != manifest)
        return {CodeSignStatus::bundleModified, std::nullopt};

    const auto ticket = contents(bundle / BundleLayout::notarizationFile);
    // The ticket is optional: a missing or failing one only leaves notarized false and never fails
    // verification.
    const auto notaryChain = ticket ? verifiedChain(*ticket, *manifestText, anchor.get()) : std::nullopt;
    // Notarized only when the ticket's own leaf, at index 0 of its chain, carries the marker
    // extension; the signing chain is not consulted.
    const bool notarized = notaryChain && has(notaryChain->front().extensions, notaryMarker);
    return {CodeSignStatus::success, Verified{std::move(manifest), *chain, notarized}};
}

bool satisfies(const Verified& bundle, const CodeRequirement& requirement)
{
    // Every clause must hold, so a requirement with no clauses is satisfied by any verified
    // bundle.
    return std::all_of(requirement.clauses.begin(), requirement.clauses.end(),
                       [&](const auto& clause) { return holds(bundle, clause); });
}

} // namespace tarvel::BundleSignature
