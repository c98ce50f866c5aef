// Round trips to the Signer through the real socket transport: a stand-in service that checks
// its callers as the Signer does (by the program that made the connection) and answers every
// request at once; one caller and then 8 callers at the same time. Prints the median and 99th
// percentile of one call's time; the goal is a median of 2 ms or less. Each is also a ratio to
// an open socket pair. The two take turns over several rounds, so both see the same machine, and
// the median round's ratio is printed: one run of the reference alone varies by half on a busy
// machine. Then one caller again while other processes of the user hold thousands of
// descriptors each, as a ratio to the calm case: a round trip must not cost more for what the
// user's other programs have open.

#include "Platform/Ipc/IpcServer.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvel;
using Clock = std::chrono::steady_clock;

constexpr int callsPerCaller = 2000;

std::vector<double> run(SignerClient& client, int callers)
{
    std::vector<std::vector<double>> times(static_cast<std::size_t>(callers));
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&client, &mine = times[static_cast<std::size_t>(c)]] {
            mine.reserve(callsPerCaller);
            for (int i = 0; i < callsPerCaller; ++i) {
                auto start = Clock::now();
                client.request(SignerRequest(1, "status"));
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<double> all;
    for (auto& mine : times)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    return all;
}

// The reference: the same frames bounced between two threads over one socket pair that stays
// open, so the only costs are two wake-ups and the copies. On a busy machine both numbers grow
// together; their ratio shows what the transport itself adds.
std::vector<double> reference(const std::string& reply)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::exit(1);
    std::thread echo([&] {
        while (auto read = Ipc::readFrame(ends[1]).payload)
            Ipc::writeFrame(ends[1], *read);
    });
    SecureBytes request(reply.begin(), reply.end());
    std::vector<double> times;
    for (int i = 0; i < callsPerCaller; ++i) {
        auto start = Clock::now();
        Ipc::writeFrame(ends[0], request);
        Ipc::readFrame(ends[0]);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ::shutdown(ends[0], SHUT_RDWR);
    echo.join();
    ::close(ends[0]);
    ::close(ends[1]);
    std::sort(times.begin(), times.end());
    return times;
}

double percentile(const std::vector<double>& sorted, double p)
{
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr int rounds = 7;

// One measure taken once a round: its percentiles as the median of the rounds', and its ratio to
// another measure as the median of the two's ratios round by round.
class Rounds {
public:
    void add(const std::vector<double>& sorted)
    {
        callsPerRound_ = sorted.size();
        p50_.push_back(percentile(sorted, 0.50));
        p99_.push_back(percentile(sorted, 0.99));
    }
    double median(double p) const { return ::median(p == 0.50 ? p50_ : p99_); }
    double medianRatio(const Rounds& reference) const
    {
        std::vector<double> ratios;
        for (std::size_t round = 0; round < p50_.size(); ++round)
            ratios.push_back(p50_[round] / reference.p50_[round]);
        return ::median(ratios);
    }
    std::size_t callsPerRound() const { return callsPerRound_; }

private:
    std::vector<double> p50_, p99_;
    std::size_t callsPerRound_ = 0;
};

// Processes of this user that each hold many open descriptors until dropped.
class BusyProcesses {
public:
    BusyProcesses(int count, int descriptors) : descriptors_(descriptors)
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_max != RLIM_INFINITY)
            descriptors_ = std::min(descriptors_, static_cast<int>(files.rlim_max) - 16);
        int release[2];
        if (::pipe(release) != 0)
            std::exit(1);
        for (int i = 0; i < count; ++i) {
            int ready[2];
            if (::pipe(ready) != 0)
                std::exit(1);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(ready[0]);
                ::close(release[1]);
                files.rlim_cur = files.rlim_max;
                ::setrlimit(RLIMIT_NOFILE, &files);
                for (int held = 0; held < descriptors_; ++held)
                    if (::dup(release[0]) < 0)
                        ::_exit(1);
                char c = 0;
                if (::write(ready[1], &c, 1) != 1)
                    ::_exit(1);
                // Until the parent closes its end.
                while (::read(release[0], &c, 1) > 0) {
                }
                ::_exit(0);
            }
            ::close(ready[1]);
            char c = 0;
            if (child < 0 || ::read(ready[0], &c, 1) != 1)
                std::exit(1);
            ::close(ready[0]);
            children_.push_back(child);
        }
        ::close(release[0]);
        release_ = release[1];
    }
    ~BusyProcesses()
    {
        ::close(release_);
        for (pid_t child : children_) {
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    int count() const { return static_cast<int>(children_.size()); }
    int descriptors() const { return descriptors_; }

private:
    int descriptors_;
    int release_ = -1;
    std::vector<pid_t> children_;
};

} // namespace

int main()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    std::filesystem::path folder = pattern;
    const std::string reply = R"({"v":1,"ok":true,"status":{"locked":false,"evm":"0x0000000000000000000000000000000000000001"}})";
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    bool met = true;
    {
        Ipc::ServerRules rules;
        rules.callers = [&self](const Ipc::Peer& peer) { return peer.program == self; };
        Ipc::Server signer(
            folder / "signer",
            [&](SecureBytes, Ipc::Server::Responder responder) {
                responder.answer({reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()});
            },
            rules);
        SignerClient client(Ipc::Endpoint{folder / "signer", self});
        run(client, 1); // warm-up
        Rounds bounce, one, eight;
        for (int round = 0; round < rounds; ++round) {
            bounce.add(reference(reply));
            one.add(run(client, 1));
            eight.add(run(client, 8));
        }
        std::printf("reference, open socket pair: p50 %.3f ms, p99 %.3f ms\n", bounce.median(0.50),
                    bounce.median(0.99));
        const double calm = one.median(0.50);
        for (const auto& [callers, measured] : {std::pair{1, &one}, std::pair{8, &eight}}) {
            const double p50 = measured->median(0.50);
            std::printf("%d caller%s: p50 %.3f ms, p99 %.3f ms over %d x %zu calls (p50 %.1fx the reference)\n",
                        callers, callers == 1 ? " " : "s", p50, measured->median(0.99), rounds,
                        measured->callsPerRound(), measured->medianRatio(bounce));
            met = met && p50 <= 2.0;
        }
        const BusyProcesses busy(8, 10000);
        run(client, 1); // warm-up: the forks left this process's memory to be copied on its next writes
        auto times = run(client, 1);
        double p50 = percentile(times, 0.50);
        std::printf("1 caller beside %d processes holding %d descriptors each: p50 %.3f ms, p99 %.3f ms "
                    "(p50 %.2fx the calm case)\n",
                    busy.count(), busy.descriptors(), p50, percentile(times, 0.99), p50 / calm);
        met = met && p50 <= 2.0;
    }
    std::filesystem::remove_all(folder);
    std::printf("goal p50 <= 2 ms: %s\n", met ? "met" : "missed");
    return 0;
}
