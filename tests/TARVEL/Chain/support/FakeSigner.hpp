#pragma once

#include "Platform/Ipc/IpcServer.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "support/HangLimit.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvel::testing {

// A stand-in Signer on a real socket in a private folder. By default it answers every request
// at once with a canned reply (or one made from the request); hold() makes it keep requests
// unanswered so a test can answer, drop or outlive them in any order.
class FakeSigner {
public:
    using Answer = std::function<std::string(const nlohmann::json& request)>;

    FakeSigner() { start(); }
    ~FakeSigner() { server_.reset(); }

    // The endpoint a client uses: this socket, served by this very test program.
    Ipc::Endpoint endpoint() const { return {socket(), thisProgram()}; }
    std::filesystem::path socket() const { return folder_.path() / "signer"; }

    void reply(std::string raw)
    {
        answerWith([raw](const nlohmann::json&) { return raw; });
    }
    void answerWith(Answer answer)
    {
        std::lock_guard guard(lock_);
        answer_ = std::move(answer);
        holding_ = false;
    }
    void hold()
    {
        std::lock_guard guard(lock_);
        holding_ = true;
    }

    // Waits (generously) until `count` requests are held; false if they never come.
    bool waitForHeld(std::size_t count)
    {
        std::unique_lock guard(lock_);
        return arrived_.wait_for(guard, hangLimit, [&] { return held_.size() >= count; });
    }
    void answerHeld(std::size_t index, const std::string& raw)
    {
        auto responder = takeHeld(index);
        responder->answer({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    }
    // The Signer goes away in the middle of this request.
    void dropHeld(std::size_t index) { takeHeld(index).reset(); }

    // Stops listening (the Signer is not there); start() brings a new one up on the same socket.
    void stop() { server_.reset(); }
    void start()
    {
        server_ = std::make_unique<Ipc::Server>(socket(), [this](SecureBytes request, Ipc::Server::Responder responder) {
            serve(std::move(request), std::move(responder));
        });
    }

    std::vector<nlohmann::json> requests() const
    {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void serve(SecureBytes bytes, Ipc::Server::Responder responder)
    {
        auto request = nlohmann::json::parse(bytes.begin(), bytes.end());
        Answer answer;
        {
            std::lock_guard guard(lock_);
            requests_.push_back(request);
            if (holding_) {
                held_.push_back(std::make_unique<Ipc::Server::Responder>(std::move(responder)));
                arrived_.notify_all();
                return;
            }
            answer = answer_;
        }
        std::string raw = answer ? answer(request) : R"({"v":1,"ok":false})";
        responder.answer({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    }

    std::unique_ptr<Ipc::Server::Responder> takeHeld(std::size_t index)
    {
        std::lock_guard guard(lock_);
        return std::move(held_.at(index));
    }

    PrivateFolder folder_;
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    Answer answer_;
    bool holding_ = false;
    std::vector<std::unique_ptr<Ipc::Server::Responder>> held_;
    std::vector<nlohmann::json> requests_;
    std::unique_ptr<Ipc::Server> server_;
};

} // namespace tarvel::testing
