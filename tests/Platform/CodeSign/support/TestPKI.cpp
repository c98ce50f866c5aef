/*
 * Builds the test certificate authority with OpenSSL. Each Issued owns one P-256 key and its X.509
 * v3 certificate, made and signed in one step by Issued::make. The anchor signs itself, the
 * intermediate is issued by the anchor, and each identity() call issues a fresh leaf from the
 * intermediate. Results leave as PEM text produced by pemOf, so no OpenSSL object outlives a call
 * except the two authorities TestPKI keeps.
 */
#include "Platform/CodeSign/support/TestPKI.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tarvel::testing {
namespace {

// Any failed OpenSSL step throws, which unwinds and frees the Issued under construction through
// its destructor.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

std::string pemOf(int (*write)(BIO*, void*), void* object)
{
    // A memory BIO collects the PEM output. Its buffer belongs to the BIO, so the text is copied
    // into a string before the BIO is freed on return.
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    require(out && write(out.get(), object) == 1, "writing PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

int writeCertificate(BIO* out, void* certificate)
{
    return PEM_write_bio_X509(out, static_cast<X509*>(certificate));
}

int writeKey(BIO* out, void* key)
{
    return PEM_write_bio_PrivateKey(out, static_cast<EVP_PKEY*>(key), nullptr, nullptr, 0, nullptr, nullptr);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    // The issuer goes into the context for extensions that draw on it. "hash" for the subject key
    // identifier draws on the subject's public key, which make sets before adding extensions.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores its own copy, so the local extension is freed afterwards.
    require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "adding an extension");
    X509_EXTENSION_free(extension);
}

// A marker extension: its presence is what counts, its value an ASN.1 NULL.
void addMarker(X509* certificate, const std::string& oid)
{
    // The last argument 1 accepts only a dotted numeric OID, not a short or long name.
    ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    const unsigned char null[] = {0x05, 0x00};
    require(object && value && ASN1_OCTET_STRING_set(value, null, sizeof null) == 1, "making a marker");
    // Made non-critical, so a verifier that doesn't know the OID can still accept the certificate.
    X509_EXTENSION* extension = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, value);
    require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "adding a marker");
    X509_EXTENSION_free(extension);
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(object);
}

} // namespace

struct TestPKI::Issued {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;

    ~Issued()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    // Issued by `issuer`, or self-signed when there is none.
    static std::unique_ptr<Issued> make(const std::string& commonName, const std::string& team, bool authority,
                                        const std::vector<std::string>& markers, const Issued* issuer)
    {
        // Shared by every TestPKI in the process, so each certificate gets its own serial.
        static long serial = 1;
        auto issued = std::make_unique<Issued>();
        issued->key = EVP_EC_gen("P-256");
        issued->certificate = X509_new();
        X509* x509 = issued->certificate;
        require(issued->key && x509, "making a key");
        // Version value 2 means an X.509 v3 certificate, which the extensions below need.
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), serial++);
        // Valid from an hour before now until a day after, in seconds.
        X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
        X509_set_pubkey(x509, issued->key);

        X509_NAME* name = X509_get_subject_name(x509);
        const auto* cn = reinterpret_cast<const unsigned char*>(commonName.c_str());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, cn, -1, -1, 0);
        // The anchor and intermediate are made with an empty team, so only leaves carry an OU.
        if (!team.empty())
            X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(team.c_str()), -1, -1, 0);
        // A self-signed certificate is its own issuer: its issuer name is its own subject, and its
        // own key signs it.
        X509* issuerCertificate = issuer ? issuer->certificate : x509;
        X509_set_issuer_name(x509, X509_get_subject_name(issuerCertificate));

        // Authorities may sign certificates; leaves may only sign data and are marked for code
        // signing.
        addExtension(x509, issuerCertificate, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
        addExtension(x509, issuerCertificate, NID_key_usage,
                     authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
        addExtension(x509, issuerCertificate, NID_subject_key_identifier, "hash");
        if (!authority)
            addExtension(x509, issuerCertificate, NID_ext_key_usage, "codeSigning");
        for (const auto& marker : markers)
            addMarker(x509, marker);
        require(X509_sign(x509, issuer ? issuer->key : issued->key, EVP_sha256()) > 0, "signing a certificate");
        return issued;
    }
};

// anchor_ is declared before intermediate_, so it is built first and can issue the intermediate.
TestPKI::TestPKI(const Options& options)
    : anchor_(Issued::make("Test Anchor", "", true, {}, nullptr))
    , intermediate_(Issued::make("Test Intermediate", "", true, options.intermediateMarkers, anchor_.get()))
{
}

TestPKI::~TestPKI() = default;

std::string TestPKI::anchorPEM() const
{
    return pemOf(writeCertificate, anchor_->certificate);
}

BundleSignature::Identity TestPKI::identity(const std::string& team, const std::vector<std::string>& markers) const
{
    // Each call issues a new leaf with a new key; the leaf is freed once its PEM has been taken.
    auto leaf = Issued::make("Test Signer " + team, team, false, markers, intermediate_.get());
    return {SecureString(pemOf(writeKey, leaf->key)), pemOf(writeCertificate, leaf->certificate),
            pemOf(writeCertificate, intermediate_->certificate)};
}

BundleSignature::Identity TestPKI::identityWithoutChain(const std::string& team) const
{
    auto identity = this->identity(team);
    identity.chainPEM.clear();
    return identity;
}

} // namespace tarvel::testing
