#include "Platform/Fido/Authenticator.hpp"

#include <fido.h>
#include <fido/es256.h>

#include <cstring>
#include <mutex>
#include <string_view>

namespace tarvel::Fido {
namespace {

constexpr std::size_t maxDevices = 16;

struct DeviceInfoList {
    fido_dev_info_t* list = fido_dev_info_new(maxDevices);
    ~DeviceInfoList() { fido_dev_info_free(&list, maxDevices); }
};

struct DeviceCloser {
    void operator()(fido_dev_t* device) const
    {
        fido_dev_close(device);
        fido_dev_free(&device);
    }
};
using Device = std::unique_ptr<fido_dev_t, DeviceCloser>;

struct CredFree {
    void operator()(fido_cred_t* cred) const { fido_cred_free(&cred); }
};
struct AssertFree {
    void operator()(fido_assert_t* assertion) const { fido_assert_free(&assertion); }
};
struct InfoFree {
    void operator()(fido_cbor_info_t* info) const { fido_cbor_info_free(&info); }
};

Error errorFor(int status, bool cancelRequested)
{
    const std::string text = fido_strerr(status);
    if (cancelRequested)
        return Error(Error::Kind::cancelled, text);
    switch (status) {
    case FIDO_ERR_KEEPALIVE_CANCEL:
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT:
    case FIDO_ERR_OPERATION_DENIED:
        return Error(Error::Kind::cancelled, text);
    case FIDO_ERR_NO_CREDENTIALS:
        return Error(Error::Kind::noCredential, text);
    case FIDO_ERR_PIN_REQUIRED:
    case FIDO_ERR_PIN_NOT_SET:
    case FIDO_ERR_UNSUPPORTED_OPTION:
    case FIDO_ERR_INVALID_OPTION:
        return Error(Error::Kind::needsPIN, text);
    default:
        return Error(Error::Kind::failed, text);
    }
}

// Setters fail only on arguments we built wrong or on memory exhaustion.
void require(int status)
{
    if (status != FIDO_OK)
        throw Error(Error::Kind::failed, fido_strerr(status));
}

Device openFirstKey()
{
    DeviceInfoList found;
    std::size_t count = 0;
    if (found.list == nullptr || fido_dev_info_manifest(found.list, maxDevices, &count) != FIDO_OK)
        throw Error(Error::Kind::noDevice, "no FIDO devices listed");
    for (std::size_t i = 0; i < count; ++i) {
        const char* path = fido_dev_info_path(fido_dev_info_ptr(found.list, i));
        Device device(fido_dev_new());
        if (device == nullptr || fido_dev_open(device.get(), path) != FIDO_OK)
            continue;
        if (fido_dev_is_fido2(device.get()))
            return device;
    }
    throw Error(Error::Kind::noDevice, "no FIDO2 device found");
}

bool supportsHmacSecret(fido_dev_t* device)
{
    std::unique_ptr<fido_cbor_info_t, InfoFree> info(fido_cbor_info_new());
    if (info == nullptr || fido_dev_get_cbor_info(device, info.get()) != FIDO_OK)
        return false;
    char** names = fido_cbor_info_extensions_ptr(info.get());
    for (std::size_t i = 0; i < fido_cbor_info_extensions_len(info.get()); ++i)
        if (std::string_view(names[i]) == "hmac-secret")
            return true;
    return false;
}

ByteString copy(const unsigned char* data, std::size_t size)
{
    return data == nullptr ? ByteString() : ByteString(data, data + size);
}

class SecurityKey final : public Authenticator {
public:
    Registration makeCredential(const RegistrationRequest& request) override
    {
        Session session(*this);
        const bool hmacSecret = supportsHmacSecret(session.device());

        std::unique_ptr<fido_cred_t, CredFree> cred(fido_cred_new());
        if (cred == nullptr)
            throw Error(Error::Kind::failed, "out of memory");
        require(fido_cred_set_type(cred.get(), COSE_ES256));
        require(fido_cred_set_clientdata(cred.get(), request.clientData.data(), request.clientData.size()));
        require(fido_cred_set_rp(cred.get(), request.relyingParty.c_str(), request.relyingParty.c_str()));
        require(fido_cred_set_user(cred.get(), request.userID.data(), request.userID.size(), request.userName.c_str(),
                                   request.userDisplayName.c_str(), nullptr));
        require(fido_cred_set_rk(cred.get(), FIDO_OPT_TRUE));
        require(fido_cred_set_uv(cred.get(), FIDO_OPT_TRUE));
        // CTAP2 keys answer hmac-secret only in an assertion; registration just switches it on.
        if (hmacSecret)
            require(fido_cred_set_extensions(cred.get(), FIDO_EXT_HMAC_SECRET));
        session.check(fido_dev_make_cred(session.device(), cred.get(), nullptr));

        Registration registration;
        registration.credentialID = copy(fido_cred_id_ptr(cred.get()), fido_cred_id_len(cred.get()));
        registration.hmacSecretSupported = hmacSecret;
        return registration;
    }

    Assertion getAssertion(const AssertionRequest& request) override
    {
        Session session(*this);
        const bool hmacSecret = supportsHmacSecret(session.device());

        std::unique_ptr<fido_assert_t, AssertFree> assertion(fido_assert_new());
        if (assertion == nullptr)
            throw Error(Error::Kind::failed, "out of memory");
        require(fido_assert_set_clientdata(assertion.get(), request.clientData.data(), request.clientData.size()));
        require(fido_assert_set_rp(assertion.get(), request.relyingParty.c_str()));
        for (const ByteString& id : request.allowList)
            require(fido_assert_allow_cred(assertion.get(), id.data(), id.size()));
        require(fido_assert_set_uv(assertion.get(), FIDO_OPT_TRUE));
        if (hmacSecret) {
            require(fido_assert_set_extensions(assertion.get(), FIDO_EXT_HMAC_SECRET));
            require(fido_assert_set_hmac_salt(assertion.get(), request.hmacSalt.data(), request.hmacSalt.size()));
        }
        session.check(fido_dev_get_assert(session.device(), assertion.get(), nullptr));
        if (fido_assert_count(assertion.get()) == 0)
            throw Error(Error::Kind::failed, "no assertion returned");

        // Several discoverable passkeys of the relying party answer in the key's order, newest
        // first; a key without a display of its own cannot let the user pick, so the newest wins.
        Assertion result;
        result.credentialID = copy(fido_assert_id_ptr(assertion.get(), 0), fido_assert_id_len(assertion.get(), 0));
        const std::size_t userLength = fido_assert_user_id_len(assertion.get(), 0);
        if (userLength > 0)
            result.userHandle = copy(fido_assert_user_id_ptr(assertion.get(), 0), userLength);
        const std::size_t secretLength = fido_assert_hmac_secret_len(assertion.get(), 0);
        if (secretLength > 0) {
            const unsigned char* secret = fido_assert_hmac_secret_ptr(assertion.get(), 0);
            result.hmacSecret = SecureBytes(secret, secret + secretLength);
        }
        return result;
    }

    void cancel() override
    {
        std::lock_guard guard(lock_);
        cancelRequested_ = true;
        if (current_ != nullptr)
            fido_dev_cancel(current_);
    }

private:
    // One open device for one ceremony, reachable by cancel() from another thread meanwhile.
    class Session {
    public:
        explicit Session(SecurityKey& owner) : owner_(owner)
        {
            {
                std::lock_guard guard(owner_.lock_);
                if (owner_.cancelRequested_) {
                    owner_.cancelRequested_ = false;
                    throw Error(Error::Kind::cancelled, "cancelled before the key was opened");
                }
            }
            device_ = openFirstKey();
            std::lock_guard guard(owner_.lock_);
            if (owner_.cancelRequested_) { // while the key was being opened
                owner_.cancelRequested_ = false;
                throw Error(Error::Kind::cancelled, "cancelled while the key was opened");
            }
            owner_.current_ = device_.get();
        }
        ~Session()
        {
            std::lock_guard guard(owner_.lock_);
            owner_.current_ = nullptr;
            owner_.cancelRequested_ = false;
        }
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        fido_dev_t* device() const { return device_.get(); }

        void check(int status) const
        {
            if (status == FIDO_OK)
                return;
            std::lock_guard guard(owner_.lock_);
            throw errorFor(status, owner_.cancelRequested_);
        }

    private:
        SecurityKey& owner_;
        Device device_;
    };

    std::mutex lock_;
    fido_dev_t* current_ = nullptr;
    bool cancelRequested_ = false;
};

} // namespace

std::shared_ptr<Authenticator> securityKey()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { fido_init(0); });
    return std::make_shared<SecurityKey>();
}

} // namespace tarvel::Fido
