#include "TARVEL/Model/Passkeys.hpp"

#include "TarvelKit/Crypto/SecureRandom.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Wallet/PasskeyWallet.hpp"

#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <utility>

namespace tarvel {
namespace {

constexpr std::size_t challengeSize = 32;
constexpr std::size_t userIDSize = 16;

// The key verifies its user by PIN and has none, or a wrong one: the user is asked, with the
// reason for asking again.
struct PINWanted {
    std::optional<std::string> problem;
};

std::string wrongPIN(std::optional<int> triesLeft)
{
    if (!triesLeft)
        return "Wrong PIN. Try again.";
    return "Wrong PIN. " + std::to_string(*triesLeft) + (*triesLeft == 1 ? " try left." : " tries left.");
}

// A security key's PIN has 4 to 63 characters (63 bytes of UTF-8). Anything else cannot be the
// key's PIN, and is not sent: a wrong PIN costs one of the key's few tries.
bool couldBeAPIN(const SecureString& pin)
{
    constexpr std::size_t fewest = 4;
    constexpr std::size_t mostBytes = 63;
    const auto characters = std::count_if(pin.view().begin(), pin.view().end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return static_cast<std::size_t>(characters) >= fewest && pin.size() <= mostBytes;
}

Async::Outcome<PasskeyResult> cancelledOutcome()
{
    return Async::Outcome<PasskeyResult>::failure(std::make_exception_ptr(Passkeys::Problem::cancelled()));
}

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

    PasskeyResult create(const std::string& userName, const std::optional<SecureString>& pin, Fido::Stop& stop)
    {
        Fido::RegistrationRequest request;
        request.relyingParty = std::string(PasskeyWallet::relyingParty);
        request.clientData = draw(challengeSize);
        request.userID = draw(userIDSize);
        request.userName = userName;
        request.userDisplayName = "tarvel wallet";
        request.hmacSalt = Passkeys::hmacSalt(PasskeyWallet::prfSalt());
        request.pin = pin;

        Fido::Registration registration = ask(pin, [&] { return key_->makeCredential(request, stop); });
        if (registration.credentialID.empty())
            throw Passkeys::Problem::failed("No passkey was made.");
        std::string credential = Passkeys::credentialText(registration.credentialID);
        if (registration.hmacSecret)
            return PasskeyResult{std::move(credential), std::move(*registration.hmacSecret)};
        if (!registration.hmacSecretSupported)
            throw Passkeys::Problem::noPRF();
        return signIn(credential, pin, stop);
    }

    PasskeyResult signIn(const std::optional<std::string>& credential, const std::optional<SecureString>& pin,
                         Fido::Stop& stop)
    {
        Fido::AssertionRequest request;
        request.relyingParty = std::string(PasskeyWallet::relyingParty);
        request.clientData = draw(challengeSize);
        if (credential)
            if (auto id = Passkeys::credentialBytes(*credential))
                request.allowList.push_back(std::move(*id));
        request.hmacSalt = Passkeys::hmacSalt(PasskeyWallet::prfSalt());
        request.pin = pin;

        Fido::Assertion assertion = ask(pin, [&] { return key_->getAssertion(request, stop); });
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

    // The key's failures as the app's sentences; a key that wants its PIN (again) is PINWanted.
    template <class Call>
    static auto ask(const std::optional<SecureString>& pin, Call call) -> decltype(call())
    {
        try {
            return call();
        } catch (const Fido::Error& error) {
            if (error.kind() == Fido::Error::Kind::wrongPIN)
                throw PINWanted{wrongPIN(error.triesLeft())};
            if (error.kind() == Fido::Error::Kind::needsPIN && !pin)
                throw PINWanted{};
            throw problemFor(error.kind());
        }
    }

    static Passkeys::Problem problemFor(Fido::Error::Kind kind)
    {
        using Kind = Fido::Error::Kind;
        switch (kind) {
        case Kind::cancelled:
            return Passkeys::Problem::cancelled();
        case Kind::noDevice:
            return Passkeys::Problem::failed("No security key was found. Plug one in, then try again.");
        case Kind::noCredential:
            return Passkeys::Problem::failed("This security key doesn't hold your Tarvel wallet passkey.");
        case Kind::pinBlocked:
            return Passkeys::Problem::failed("This security key's PIN is blocked after too many wrong tries. Only a "
                                             "reset of the key unblocks it, and a reset erases the passkeys on it.");
        case Kind::pinAuthBlocked:
            return Passkeys::Problem::failed(
                "That's three wrong PINs in a row. Unplug the security key and plug it in again, then try again.");
        case Kind::pinNotSet:
            return Passkeys::Problem::failed("This security key has no PIN yet. Set one with its maker's tool or with "
                                             "fido2-token -S, then try again.");
        case Kind::noVerification:
            return Passkeys::Problem::failed("This security key can't check that it's you: it has no PIN and no "
                                             "fingerprint reader. Use another key, or a recovery phrase.");
        case Kind::needsPIN: // with a PIN given: the key contradicts itself
        case Kind::wrongPIN:
        case Kind::failed:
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

// One ceremony from its start to its answer: the PIN question and every go at the key.
struct Passkeys::Run {
    std::function<Attempt()> prepare;
    PasskeyPrompts prompts;
    Done done;
    // Shared with the worker that talks to the key.
    std::shared_ptr<Fido::Stop> stop = std::make_shared<Fido::Stop>();
    bool askingPIN = false;
};

void Passkeys::create(PasskeyPrompts prompts, Done done)
{
    // The registration's challenge and user id, and the challenge of the assertion that may follow.
    start(
        [this] {
            return Attempt([ceremony = Ceremony(key_, random_, {challengeSize, userIDSize, challengeSize}),
                            name = userName()](const std::optional<SecureString>& pin, Fido::Stop& stop) mutable {
                return ceremony.create(name, pin, stop);
            });
        },
        std::move(prompts), std::move(done));
}

void Passkeys::signIn(std::optional<std::string> credential, PasskeyPrompts prompts, Done done)
{
    start(
        [this, credential = std::move(credential)] {
            return Attempt([ceremony = Ceremony(key_, random_, {challengeSize}),
                            credential](const std::optional<SecureString>& pin, Fido::Stop& stop) mutable {
                return ceremony.signIn(credential, pin, stop);
            });
        },
        std::move(prompts), std::move(done));
}

void Passkeys::start(std::function<Attempt()> prepare, PasskeyPrompts prompts, Done done)
{
    if (run_) {
        // A refusal still reaches the caller on a later turn of the event loop, like every answer.
        Async::Completion<PasskeyResult>(this, std::move(done)).settle(cancelledOutcome());
        return;
    }
    run_ = std::make_shared<Run>(Run{std::move(prepare), std::move(prompts), std::move(done)});
    attempt(run_, std::nullopt);
}

void Passkeys::attempt(const std::shared_ptr<Run>& run, std::optional<SecureString> pin)
{
    Attempt work;
    try {
        work = run->prepare();
    } catch (const Problem&) {
        return finish(run, Async::Outcome<PasskeyResult>::failure(std::current_exception()));
    }
    if (pin && run->prompts.touch)
        run->prompts.touch();
    // From here the PIN travels with the worker's job, in wiped buffers, and goes with it.
    Async::run(
        this, [work = std::move(work), pin = std::move(pin), stop = run->stop]() { return work(pin, *stop); },
        [this, run](Async::Outcome<PasskeyResult> outcome) { landed(run, std::move(outcome)); });
}

void Passkeys::landed(const std::shared_ptr<Run>& run, Async::Outcome<PasskeyResult> outcome)
{
    if (run->stop->requested())
        return finish(run, cancelledOutcome());
    if (!outcome.ok()) {
        try {
            std::rethrow_exception(outcome.error());
        } catch (const PINWanted& wanted) {
            return askPIN(run, wanted.problem);
        } catch (...) {
            // Any other failure is the answer.
        }
    }
    finish(run, std::move(outcome));
}

void Passkeys::askPIN(const std::shared_ptr<Run>& run, std::optional<std::string> problem)
{
    if (!run->prompts.askPIN)
        return finish(run, cancelledOutcome());
    run->askingPIN = true;
    run->prompts.askPIN(std::move(problem),
                        [self = QPointer<Passkeys>(this), weak = std::weak_ptr<Run>(run)](std::optional<SecureString> pin) {
                            if (auto run = weak.lock(); run && self)
                                self->answered(run, std::move(pin));
                        });
}

void Passkeys::answered(const std::shared_ptr<Run>& run, std::optional<SecureString> pin)
{
    if (run != run_ || !run->askingPIN)
        return; // a question that has gone: the ceremony was cancelled meanwhile
    run->askingPIN = false;
    if (!pin || pin->empty())
        return finish(run, cancelledOutcome());
    if (!couldBeAPIN(*pin))
        return askPIN(run, "A security key PIN has 4 to 63 characters.");
    attempt(run, std::move(pin));
}

void Passkeys::finish(const std::shared_ptr<Run>& run, Async::Outcome<PasskeyResult> outcome)
{
    if (run != run_)
        return;
    const std::shared_ptr<Run> ended = std::exchange(run_, nullptr); // `run` may be run_ itself
    Async::Completion<PasskeyResult>(this, std::move(ended->done)).settle(std::move(outcome));
}

void Passkeys::cancel()
{
    if (!run_)
        return;
    run_->stop->request();
    if (run_->askingPIN) {
        run_->askingPIN = false;
        finish(run_, cancelledOutcome());
    }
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
