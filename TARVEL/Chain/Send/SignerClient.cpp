#include "TARVEL/Chain/Send/SignerClient.hpp"

#include "Platform/Folders/UserFolders.hpp"
#include "Platform/Ipc/IpcConnection.hpp"
#include "Platform/ResumeOnce.hpp"
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "TarvelKit/Signing/SignerXPC.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace tarvel {
namespace {

using Once = ResumeOnce<SignerReply>;

// The Signer's interface served over its socket. A call that cannot reach the Signer, or that
// the Signer drops, is answered with "The Signer isn't running."; the connection-wide loss is
// reported separately through the connection's handlers.
class SocketSignerXPC final : public SignerXPC {
public:
    SocketSignerXPC(Ipc::Endpoint endpoint, Ipc::Connection::Handlers handlers,
                    std::optional<Ipc::ServiceLaunch> launch)
        : connection_(std::move(endpoint), std::move(handlers), std::move(launch))
    {
    }

    void call(SecureBytes request, Reply reply) override
    {
        connection_.send(
            std::move(request), [reply](std::optional<SecureBytes> bytes) { reply(std::move(bytes), nullptr); },
            [reply] { reply(std::nullopt, std::make_exception_ptr(SignerClient::SignerClientError::interrupted())); });
    }

private:
    Ipc::Connection connection_;
};

SecureBytes encode(const SignerRequest& request)
{
    SecureString text = request.wireText();
    return SecureBytes(text.view().begin(), text.view().end());
}

std::optional<SignerReply> decode(const std::optional<SecureBytes>& bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return SignerReply::fromWireText({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

SignerClient::SignerClientError refusal(const SignerReply& reply, const char* fallback = "The Signer refused.")
{
    return SignerClient::SignerClientError::refused(reply.error.value_or(fallback));
}

SignerStatus statusOf(const SignerReply& reply)
{
    if (!reply.ok || !reply.status)
        throw refusal(reply);
    return *reply.status;
}

} // namespace

// The one lock guards the connection and the table of calls in flight. It is held only to read
// or replace those two, never while a caller is resumed, a proof is asked for or a message goes
// out.
struct SignerClient::State : std::enable_shared_from_this<State> {
    Ipc::Endpoint endpoint;
    std::optional<Ipc::ServiceLaunch> launch;
    std::mutex lock;
    Prove prove;
    std::shared_ptr<SignerXPC> connection;
    std::map<std::uint64_t, std::shared_ptr<Once>> waiting;
    std::uint64_t nextID = 0;
    // The app's own Signer is found on the first call, which runs off the GUI thread: its socket
    // is named by a hash, the process's first, which sets up the whole crypto library.
    bool findOwnSigner = false;

    std::uint64_t enter(std::shared_ptr<Once> once)
    {
        std::lock_guard guard(lock);
        auto id = nextID++;
        waiting.emplace(id, std::move(once));
        return id;
    }

    void leave(std::uint64_t id)
    {
        std::lock_guard guard(lock);
        waiting.erase(id);
    }

    std::shared_ptr<SignerXPC> connect()
    {
        std::lock_guard guard(lock);
        if (std::exchange(findOwnSigner, false))
            useOwnSigner();
        if (!connection) {
            std::weak_ptr<State> weak = weak_from_this();
            Ipc::Connection::Handlers handlers{
                [weak] {
                    if (auto self = weak.lock())
                        self->failAll(false);
                },
                [weak] {
                    if (auto self = weak.lock())
                        self->failAll(true);
                }};
            connection = std::make_shared<SocketSignerXPC>(endpoint, std::move(handlers), launch);
        }
        return connection;
    }

    // The bundle's Signer, serving the user's wallet. Without the user's runtime folder there is
    // no socket to serve, so nothing is started either; nor without a home folder to keep the
    // wallet in: the endpoint stays empty and every call finds no Signer.
    void useOwnSigner()
    {
        const auto program = mainBundle() / "tarvel-signer";
        std::string service;
        try {
            service = SignerXPC::serviceFor(SignerXPC::walletFile(UserFolders::data()));
        } catch (const std::runtime_error&) {
            return;
        }
        if (auto found = Ipc::Endpoint::forService(service, program)) {
            endpoint = std::move(*found);
            endpoint.answerWithin = answerWithin;
            launch = Ipc::ServiceLaunch{program, {}};
        }
    }

    // The connection was lost (invalidated) or the Signer went away mid-call (interrupted):
    // every call in flight ends with "The Signer isn't running.". After an invalidation the next
    // call makes a new connection.
    void failAll(bool keepConnection)
    {
        std::map<std::uint64_t, std::shared_ptr<Once>> taken;
        std::shared_ptr<SignerXPC> dropped;
        {
            std::lock_guard guard(lock);
            taken.swap(waiting);
            if (!keepConnection)
                dropped = std::exchange(connection, nullptr);
        }
        auto error = std::make_exception_ptr(SignerClientError::interrupted());
        for (auto& [id, once] : taken)
            once->fail(error);
    }
};

SignerClient::SignerClient()
    : SignerClient(Ipc::Endpoint{})
{
    state_->findOwnSigner = true;
}

SignerClient::SignerClient(Ipc::Endpoint endpoint, std::optional<Ipc::ServiceLaunch> launch)
    : state_(std::make_shared<State>())
{
    state_->endpoint = std::move(endpoint);
    if (!state_->endpoint.answerWithin)
        state_->endpoint.answerWithin = answerWithin;
    state_->launch = std::move(launch);
}

SignerClient::~SignerClient() = default;

void SignerClient::setProve(Prove prove)
{
    std::lock_guard guard(state_->lock);
    state_->prove = std::move(prove);
}

SignerReply SignerClient::call(const SignerRequest& request)
{
    SecureBytes bytes = encode(request);
    auto once = std::make_shared<Once>();
    auto id = state_->enter(once);
    auto finish = [weak = std::weak_ptr<State>(state_), id, once](std::optional<SignerReply> reply,
                                                                  std::exception_ptr error) {
        if (auto self = weak.lock())
            self->leave(id);
        if (reply)
            once->resume(std::move(*reply));
        else
            once->fail(std::move(error));
    };
    state_->connect()->call(std::move(bytes), [finish](std::optional<SecureBytes> bytes, std::exception_ptr error) {
        if (error) {
            finish(std::nullopt, std::move(error));
            return;
        }
        auto reply = decode(bytes);
        finish(std::move(reply), reply ? nullptr : std::make_exception_ptr(SignerClientError::badReply()));
    });
    return once->wait();
}

SignerStatus SignerClient::request(const SignerRequest& request)
{
    return statusOf(call(request));
}

void SignerClient::attachProof(SignerRequest& request, const std::string& reason)
{
    Prove prove;
    {
        std::lock_guard guard(state_->lock);
        prove = state_->prove;
    }
    if (!prove)
        return;
    auto proof = prove(reason);
    if (!proof)
        return;
    request.password = std::move(proof->password);
    request.prf = std::move(proof->prf);
    if (proof->credential)
        request.credential = std::move(proof->credential);
}

SignerStatus SignerClient::unlock(const std::string& reason, std::optional<SecureString> password)
{
    SignerRequest request(1, "unlock");
    request.reason = reason;
    if (password)
        request.password = std::move(password);
    else
        attachProof(request, reason);
    return statusOf(call(request));
}

SignerClient::Created SignerClient::createNew(SecureString password)
{
    SignerRequest request(1, "createNew");
    request.password = std::move(password);
    auto reply = call(request);
    if (!reply.ok || !reply.status || !reply.words)
        throw refusal(reply);
    return {std::move(*reply.status), std::move(*reply.words)};
}

std::vector<SecureString> SignerClient::revealPhrase()
{
    SignerRequest request(1, "revealPhrase");
    attachProof(request, "show your recovery phrase");
    auto reply = call(request);
    // A refusal without a sentence is the user's own cancellation, which is shown as nothing.
    if (!reply.ok || !reply.words)
        throw refusal(reply, "Cancelled.");
    return std::move(*reply.words);
}

SignerStatus SignerClient::erase()
{
    SignerRequest request(1, "erase");
    attachProof(request, "remove this wallet from this computer");
    return statusOf(call(request));
}

std::string SignerClient::transferReason(const SignIntent& intent)
{
    return "send " + intent.amount.value_or("") + " USD₮ to " + TarvelPolicy::shortForm(intent.to.value_or(""));
}

std::string SignerClient::sign(std::string message, SignIntent intent)
{
    bool isTransfer = intent.kind == "tarvel-transfer";
    std::string reason = isTransfer ? transferReason(intent) : std::string();
    SignerRequest request(1, "sign");
    request.message = std::move(message);
    request.intent = std::move(intent);
    if (isTransfer)
        attachProof(request, reason);
    auto reply = call(request);
    if (!reply.ok || !reply.signature)
        throw refusal(reply);
    return std::move(*reply.signature);
}

SignerReply SignerClient::signChain(const ChainSign& sign)
{
    SignerRequest request(1, "signChain");
    request.chainTx = sign;
    attachProof(request, ChainPolicy::summary(sign));
    auto reply = call(request);
    if (!reply.ok)
        throw refusal(reply);
    return reply;
}

} // namespace tarvel
