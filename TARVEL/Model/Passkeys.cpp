#include "TARVEL/Model/Passkeys.hpp"

#include "TarvelKit/Crypto/SecureRandom.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Wallet/PasskeyWallet.hpp"

#include <QDate>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace tarvel {
namespace {

constexpr std::size_t challengeSize = 32;
constexpr std::size_t userIDSize = 16;

// Ceremony parts that run on a worker: everything the key is asked and how its answers are read.
class Ceremony {
public:
    // Draws the ceremony's random bytes at once, on the calling (GUI) thread: a challenge or user
    // id of zeros would repeat across ceremonies and users, so a failing source ends the ceremony
    // before the key is asked; and the workers keep no random generator state of their own.
    Ceremony(std::shared_ptr<Fido::Authenticator> key, const Passkeys::RandomSource& random,
             std::initializer_list<std::size_t> sizes)
        : key_(std::move(key))
    {
        for (std::size_t size : sizes) {
            ByteString bytes(size);
            if (!random(bytes))
                throw Passkeys::Problem::failed(
                    "Your system couldn't make the random numbers a passkey needs. Try again.");
            drawn_.push_back(std::move(bytes));
        }
    }

    PasskeyResult create(const std::string& userName)
    {
        Fido::RegistrationRequest request;
        request.relyingParty = std::string(PasskeyWallet::relyingParty);
        request.clientData = draw(challengeSize);
        request.userID = draw(userIDSize);
        request.userName = userName;
        request.userDisplayName = "tarvel wallet";
        request.hmacSalt = Passkeys::hmacSalt(PasskeyWallet::prfSalt());

        Fido::Registration registration = ask([&] { return key_->makeCredential(request); });
        if (registration.credentialID.empty())
            throw Passkeys::Problem::failed("No passkey was made.");
        std::string credential = Passkeys::credentialText(registration.credentialID);
        if (registration.hmacSecret)
            return PasskeyResult{std::move(credential), std::move(*registration.hmacSecret)};
        if (!registration.hmacSecretSupported)
            throw Passkeys::Problem::noPRF();
        return signIn(credential);
    }

    PasskeyResult signIn(const std::optional<std::string>& credential)
    {
        Fido::AssertionRequest request;
        request.relyingParty = std::string(PasskeyWallet::relyingParty);
        request.clientData = draw(challengeSize);
        if (credential)
            if (auto id = Passkeys::credentialBytes(*credential))
                request.allowList.push_back(std::move(*id));
        request.hmacSalt = Passkeys::hmacSalt(PasskeyWallet::prfSalt());

        Fido::Assertion assertion = ask([&] { return key_->getAssertion(request); });
        if (assertion.credentialID.empty())
            throw Passkeys::Problem::failed("No passkey was used.");
        if (PasskeyWallet::isLockBlob(assertion.userHandle ? std::optional<ByteView>(*assertion.userHandle) : std::nullopt))
            throw Passkeys::Problem::lockKey();
        if (!assertion.hmacSecret)
            throw Passkeys::Problem::noPRF();
        return PasskeyResult{Passkeys::credentialText(assertion.credentialID), std::move(*assertion.hmacSecret)};
    }

private:
    ByteString draw(std::size_t size)
    {
        Q_ASSERT(!drawn_.empty() && drawn_.front().size() == size);
        ByteString bytes = std::move(drawn_.front());
        drawn_.pop_front();
        return bytes;
    }

    template <class Call>
    static auto ask(Call call) -> decltype(call())
    {
        try {
            return call();
        } catch (const Fido::Error& error) {
            throw problemFor(error.kind());
        }
    }

    static Passkeys::Problem problemFor(Fido::Error::Kind kind)
    {
        switch (kind) {
        case Fido::Error::Kind::cancelled:
            return Passkeys::Problem::cancelled();
        case Fido::Error::Kind::noDevice:
            return Passkeys::Problem::failed("No security key was found. Plug one in, then try again.");
        case Fido::Error::Kind::noCredential:
            return Passkeys::Problem::failed("This security key doesn't hold your Tarvel wallet passkey.");
        case Fido::Error::Kind::needsPIN:
            return Passkeys::Problem::failed(
                "This security key needs its PIN, which Tarvel can't ask for yet. Use a key with a fingerprint "
                "reader, or a recovery phrase.");
        case Fido::Error::Kind::failed:
            break;
        }
        return Passkeys::Problem::failed("The security key didn't finish. Try again.");
    }

    std::shared_ptr<Fido::Authenticator> key_;
    std::deque<ByteString> drawn_;
};

std::string userName()
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    return "tarvel wallet · " + british.toString(QDate::currentDate(), QStringLiteral("d MMM yyyy")).toStdString();
}

} // namespace

Passkeys::Problem Passkeys::Problem::cancelled()
{
    return Problem(Kind::cancelled, "Cancelled.");
}

Passkeys::Problem Passkeys::Problem::lockKey()
{
    return Problem(Kind::lockKey,
                   "That passkey only locks a recovery phrase in a browser. Pick your Tarvel wallet passkey.");
}

Passkeys::Problem Passkeys::Problem::noPRF()
{
    return Problem(Kind::noPRF,
                   "This passkey can't hold a wallet. Use a security key with the hmac-secret extension, or use a "
                   "recovery phrase.");
}

Passkeys::Passkeys(std::shared_ptr<Fido::Authenticator> key, RandomSource random, QObject* parent)
    : QObject(parent), key_(std::move(key)), random_(std::move(random))
{
}

std::shared_ptr<Passkeys> Passkeys::shared()
{
    // Never destroyed: a QObject must not outlive the application object in a static's
    // destructor at exit.
    static const auto* instance = new std::shared_ptr<Passkeys>(std::make_shared<Passkeys>(Fido::securityKey()));
    Q_ASSERT(QThread::currentThread() == (*instance)->thread());
    return *instance;
}

Passkeys::RandomSource Passkeys::defaultRandom()
{
    return [](std::span<std::uint8_t> out) { return SecureRandom::fill(out); };
}

void Passkeys::create(Done done)
{
    // The registration's challenge and user id, and the challenge of the assertion that may follow.
    start(
        [this] {
            return [ceremony = Ceremony(key_, random_, {challengeSize, userIDSize, challengeSize}),
                    name = userName()]() mutable { return ceremony.create(name); };
        },
        std::move(done));
}

void Passkeys::signIn(std::optional<std::string> credential, Done done)
{
    start(
        [this, &credential] {
            return [ceremony = Ceremony(key_, random_, {challengeSize}),
                    credential = std::move(credential)]() mutable { return ceremony.signIn(credential); };
        },
        std::move(done));
}

template <class Prepare>
void Passkeys::start(Prepare prepare, Done done)
{
    // A refusal still reaches the caller on a later turn of the event loop, like every answer.
    auto refuse = [&](std::exception_ptr problem) {
        Async::Completion<PasskeyResult>(this, std::move(done)).fail(std::move(problem));
    };
    if (pending_)
        return refuse(std::make_exception_ptr(Problem::cancelled()));
    std::optional<std::invoke_result_t<Prepare&>> work;
    try {
        work.emplace(prepare());
    } catch (const Problem&) {
        return refuse(std::current_exception());
    }
    pending_ = true;
    Async::run(this, std::move(*work), [this, done = std::move(done)](Async::Outcome<PasskeyResult> outcome) {
        pending_ = false;
        done(std::move(outcome));
    });
}

void Passkeys::cancel()
{
    if (pending_)
        key_->cancel();
}

std::string Passkeys::credentialText(ByteView id)
{
    std::string text = Base64::encode(id);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    std::erase(text, '=');
    return text;
}

std::optional<ByteString> Passkeys::credentialBytes(std::string_view text)
{
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    standard.append((4 - standard.size() % 4) % 4, '=');
    auto bytes = Base64::decode(standard);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

ByteString Passkeys::hmacSalt(ByteView prfInput)
{
    static constexpr std::uint8_t separator[] = {0};
    return Bytes::sha256(concat({asBytes("WebAuthn PRF"), separator, prfInput}));
}

} // namespace tarvel
