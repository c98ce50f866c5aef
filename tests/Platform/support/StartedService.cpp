// A service for the tests of starting services on demand. It notes each start of its own (its
// process id, one line appended to RECORD), then answers every request on SOCKET with
// "up <pid>" until SIGTERM. With --end-at-start it ends right after noting its start, as a
// service that cannot come up does.
//
//     StartedService SOCKET RECORD [--end-at-start]
#include "Platform/Ipc/IpcServer.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

namespace {

void noteStart(const char* record)
{
    const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = std::to_string(::getpid()) + "\n";
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    noteStart(argv[2]);
    if (argc > 3 && std::strcmp(argv[3], "--end-at-start") == 0)
        return 1;
    try {
        const std::string answer = "up " + std::to_string(::getpid());
        tarvel::Ipc::Server server(argv[1], [&answer](tarvel::SecureBytes, tarvel::Ipc::Server::Responder responder) {
            responder.answer({reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()});
        });
        int received = 0;
        sigwait(&stops, &received);
        server.stop();
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
