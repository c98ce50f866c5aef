#include "Platform/Fido/Authenticator.hpp"

#include <fido.h>
#include <fido/es256.h>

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

// What the key says of itself that a ceremony depends on.
struct KeyInfo {
    bool hmacSecret = false;
    // Its "clientPin" option: none when it cannot take a PIN at all, false when it can but has
    // none set.
    std::optional<bool> clientPIN;
    // Its "uv" option set: a fingerprint reader (or the like) with a finger enrolled.
    bool builtInVerification = false;
};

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

KeyInfo readInfo(fido_dev_t* device)
{
    std::unique_ptr<fido_cbor_info_t, InfoFree> info(fido_cbor_info_new());
    if (info == nullptr)
        throw Error(Error::Kind::failed, "out of memory");
    require(fido_dev_get_cbor_info(device, info.get()));
    KeyInfo read;
    char** extensions = fido_cbor_info_extensions_ptr(info.get());
    for (std::size_t i = 0; i < fido_cbor_info_extensions_len(info.get()); ++i)
        if (std::string_view(extensions[i]) == "hmac-secret")
            read.hmacSecret = true;
    char** names = fido_cbor_info_options_name_ptr(info.get());
    const bool* values = fido_cbor_info_options_value_ptr(info.get());
    for (std::size_t i = 0; i < fido_cbor_info_options_len(info.get()); ++i) {
        const std::string_view name(names[i]);
        if (name == "clientPin")
            read.clientPIN = values[i];
        else if (name == "uv")
            read.builtInVerification = values[i];
    }
    return read;
}

std::optional<int> pinRetries(fido_dev_t* device)
{
    int retries = 0;
    if (fido_dev_get_retry_count(device, &retries) != FIDO_OK)
        return std::nullopt;
    return retries;
}

// Why a key that was given no PIN cannot verify its user by itself.
Error pinWanted(fido_dev_t* device, const KeyInfo& info)
{
    if (!info.clientPIN)
        return Error(Error::Kind::noVerification, "the key has neither a PIN nor built-in verification");
    if (!*info.clientPIN)
        return Error(Error::Kind::pinNotSet, "the key has no PIN set and no built-in verification");
    const std::optional<int> retries = pinRetries(device);
    if (retries && *retries <= 0)
        return Error(Error::Kind::pinBlocked, "the key's PIN is blocked", 0);
    return Error(Error::Kind::needsPIN, "the key verifies its user by PIN", retries);
}

ByteString copy(const unsigned char* data, std::size_t size)
{
    return data == nullptr ? ByteString() : ByteString(data, data + size);
}

// libfido2 takes the PIN as a C string: a copy with its terminating zero, wiped as the PIN is.
SecureString terminated(const SecureString& pin)
{
    SecureString text(pin.view());
    text.push_back('\0');
    return text;
}

Device openUnlessStopped(const Stop& stop)
{
    if (stop.requested())
        throw Error(Error::Kind::cancelled, "stopped before the key was opened");
    return openFirstKey();
}

// While it lives, a stop asked for cancels what the device is doing.
class Armed {
public:
    Armed(Stop& stop, fido_dev_t* device) : stop_(stop)
    {
        if (!stop_.arm([device] { fido_dev_cancel(device); }))
            throw Error(Error::Kind::cancelled, "stopped while the key was opened");
    }
    ~Armed() { stop_.disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    Stop& stop_;
};

// One open device for one ceremony, with the PIN it was given.
class Session {
public:
    Session(Stop& stop, const std::optional<SecureString>& pin)
        : stop_(stop), device_(openUnlessStopped(stop)), armed_(stop, device_.get()), info_(readInfo(device_.get()))
    {
        if (pin)
            pin_ = terminated(*pin);
        else if (!info_.builtInVerification)
            throw pinWanted(device_.get(), info_);
    }

    fido_dev_t* device() const { return device_.get(); }
    bool hmacSecret() const { return info_.hmacSecret; }
    // The key checks the PIN when it has one; only a key that verifies by itself is asked to.
    fido_opt_t verification() const { return pin_ ? FIDO_OPT_OMIT : FIDO_OPT_TRUE; }
    const char* pin() const { return pin_ ? pin_->view().data() : nullptr; }

    void check(int status) const
    {
        if (status != FIDO_OK)
            throw errorFor(status);
    }

private:
    Error errorFor(int status) const
    {
        const std::string text = fido_strerr(status);
        if (stop_.requested())
            return Error(Error::Kind::cancelled, text);
        switch (status) {
        case FIDO_ERR_KEEPALIVE_CANCEL:
        case FIDO_ERR_ACTION_TIMEOUT:
        case FIDO_ERR_USER_ACTION_TIMEOUT:
        case FIDO_ERR_OPERATION_DENIED:
            return Error(Error::Kind::cancelled, text);
        case FIDO_ERR_NO_CREDENTIALS:
            return Error(Error::Kind::noCredential, text);
        case FIDO_ERR_PIN_INVALID: {
            const std::optional<int> retries = pinRetries(device_.get());
            if (retries && *retries <= 0)
                return Error(Error::Kind::pinBlocked, text, 0);
            return Error(Error::Kind::wrongPIN, text, retries);
        }
        case FIDO_ERR_PIN_BLOCKED:
            return Error(Error::Kind::pinBlocked, text, 0);
        case FIDO_ERR_PIN_AUTH_BLOCKED:
            return Error(Error::Kind::pinAuthBlocked, text);
        case FIDO_ERR_PIN_NOT_SET:
            return Error(Error::Kind::pinNotSet, text);
        // A key whose own verification failed or is blocked falls back to its PIN.
        case FIDO_ERR_PIN_REQUIRED:
        case FIDO_ERR_UV_BLOCKED:
        case FIDO_ERR_UNSUPPORTED_OPTION:
        case FIDO_ERR_INVALID_OPTION:
            if (!pin_)
                return pinWanted(device_.get(), info_);
            return Error(Error::Kind::failed, text);
        default:
            return Error(Error::Kind::failed, text);
        }
    }

    const Stop& stop_;
    Device device_;
    Armed armed_; // after the device: disarmed before it closes
    KeyInfo info_;
    std::optional<SecureString> pin_;
};

class SecurityKey final : public Authenticator {
public:
    Registration makeCredential(const RegistrationRequest& request, Stop& stop) override
    {
        Session session(stop, request.pin);
        std::unique_ptr<fido_cred_t, CredFree> cred(fido_cred_new());
        if (cred == nullptr)
            throw Error(Error::Kind::failed, "out of memory");
        require(fido_cred_set_type(cred.get(), COSE_ES256));
        require(fido_cred_set_clientdata(cred.get(), request.clientData.data(), request.clientData.size()));
        require(fido_cred_set_rp(cred.get(), request.relyingParty.c_str(), request.relyingParty.c_str()));
        require(fido_cred_set_user(cred.get(), request.userID.data(), request.userID.size(), request.userName.c_str(),
                                   request.userDisplayName.c_str(), nullptr));
        require(fido_cred_set_rk(cred.get(), FIDO_OPT_TRUE));
        require(fido_cred_set_uv(cred.get(), session.verification()));
        // CTAP2 keys answer hmac-secret only in an assertion; registration just switches it on.
        if (session.hmacSecret())
            require(fido_cred_set_extensions(cred.get(), FIDO_EXT_HMAC_SECRET));
        session.check(fido_dev_make_cred(session.device(), cred.get(), session.pin()));

        Registration registration;
        registration.credentialID = copy(fido_cred_id_ptr(cred.get()), fido_cred_id_len(cred.get()));
        registration.hmacSecretSupported = session.hmacSecret();
        return registration;
    }

    Assertion getAssertion(const AssertionRequest& request, Stop& stop) override
    {
        Session session(stop, request.pin);
        std::unique_ptr<fido_assert_t, AssertFree> assertion(fido_assert_new());
        if (assertion == nullptr)
            throw Error(Error::Kind::failed, "out of memory");
        require(fido_assert_set_clientdata(assertion.get(), request.clientData.data(), request.clientData.size()));
        require(fido_assert_set_rp(assertion.get(), request.relyingParty.c_str()));
        for (const ByteString& id : request.allowList)
            require(fido_assert_allow_cred(assertion.get(), id.data(), id.size()));
        require(fido_assert_set_uv(assertion.get(), session.verification()));
        if (session.hmacSecret()) {
            require(fido_assert_set_extensions(assertion.get(), FIDO_EXT_HMAC_SECRET));
            require(fido_assert_set_hmac_salt(assertion.get(), request.hmacSalt.data(), request.hmacSalt.size()));
        }
        session.check(fido_dev_get_assert(session.device(), assertion.get(), session.pin()));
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
};

} // namespace

std::shared_ptr<Authenticator> securityKey()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { fido_init(0); });
    return std::make_shared<SecurityKey>();
}

} // namespace tarvel::Fido
