// A caller for the service tests that plays the tricks a program of the user could play on a
// service's connection. Each way of running it prints what the call got back, "closed" when the
// service cut the call, and nothing for the processes that only hold the connection.
//
//   ipc-peer call SOCKET REQUEST              ask as itself
//   ipc-peer send FD REQUEST                  ask on a connection it was handed
//   ipc-peer hold FD                          keep a connection it was handed until stdin closes
//   ipc-peer fork-then-exec SOCKET REQUEST PROGRAM
//        connect; a child asks on the connection while this process becomes PROGRAM holding it
//   ipc-peer exec-then-ask SOCKET REQUEST PROGRAM
//        connect; once the service has taken this caller (its challenge is in), become
//        PROGRAM, which asks on the connection
//   ipc-peer child-asks SOCKET REQUEST
//        connect; a child asks on the connection while this process holds it
//   ipc-peer write-then-exec SOCKET REQUEST PROGRAM
//        while a flood of connections (as below) holds the service up: connect, write the
//        request behind a made-up challenge before the service has accepted the connection,
//        hand the connection to a child inside a message on a socket pair, close it here and
//        become PROGRAM; once PROGRAM runs, the child takes the connection out of the message
//        and prints what the service sends on it
//   ipc-peer forged-writer SOCKET REQUEST
//        in a user and pid namespace of its own: a process connects, and its child writes the
//        challenge back and the request naming that process as their writer; prints "no
//        namespaces" when it can't make them
//   ipc-peer mount-over SOCKET REQUEST PROGRAM
//        in a user and mount namespace of its own, mount this program over PROGRAM and run it
//        from there to ask as itself; prints "no namespaces" when it can't make them
//   ipc-peer call-then-move SOCKET REQUEST
//        ask as itself; once answered, move into a user and mount namespace of its own and ask
//        again; prints what the second call got, "first call failed" when the first wasn't
//        answered, and "no namespaces" when it can't make them
//   ipc-peer flood SOCKET COUNT
//        keep COUNT connections open that each write the challenge back and then send only the
//        header of a request, opening another for each one the service closes, until stdin
//        closes; prints "turned away" once the service has closed COUNT of them
#include "Platform/Ipc/IpcChallenge.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace tarvel;

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

sockaddr_un addressOf(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return address;
}

int connectTo(const char* path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(2);
    }
    return fd;
}

void print(const Ipc::FrameRead& reply)
{
    if (reply.payload)
        std::printf("%.*s\n", static_cast<int>(reply.payload->size()), reinterpret_cast<const char*>(reply.payload->data()));
    else
        std::puts("closed");
    std::fflush(stdout);
}

int ask(int fd, std::string_view request)
{
    print(Ipc::callOn(fd, bytesOf(request)));
    return 0;
}

// What the service sends on a connection someone else wrote on, after its challenge.
void printWhatFollows(int fd)
{
    const auto first = Ipc::readFrame(fd);
    if (first.payload && first.payload->size() == Ipc::challengeSize)
        print(Ipc::readFrame(fd));
    else
        print(first);
}

int hold()
{
    char buffer[16];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

[[noreturn]] void become(const char* program, const char* mode, int fd, const char* request = nullptr)
{
    const std::string number = std::to_string(fd);
    if (request)
        ::execl(program, program, mode, number.c_str(), request, nullptr);
    else
        ::execl(program, program, mode, number.c_str(), nullptr);
    std::perror("exec");
    std::_Exit(3);
}

// Waits until the process runs `program`.
void waitUntilRunning(pid_t pid, const char* program)
{
    const auto exe = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 2000; ++i) {
        std::error_code error;
        if (std::filesystem::read_symlink(exe, error) == std::filesystem::path(program))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fputs("the program never started\n", stderr);
    std::exit(4);
}

bool inputClosed()
{
    pollfd input{0, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0)
        return false;
    char buffer[16];
    return ::read(0, buffer, sizeof buffer) <= 0;
}

// One connection of the flood: it takes the challenge, writes it back and then sends only the
// header of a request, so the service waits for the rest of it.
struct Stalled {
    int fd;
    std::string received;
    bool stalling = false;

    // Reads what the service sent; false once the service has closed the connection.
    bool takeWhatCame()
    {
        char piece[256];
        for (;;) {
            const ssize_t got = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
            if (got > 0) {
                received.append(piece, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            break;
        }
        const std::size_t challengeFrame = 4 + Ipc::challengeSize;
        if (!stalling && received.size() >= challengeFrame) {
            stalling = true;
            const std::string answer = received.substr(0, challengeFrame) + std::string("\0\0\1\0", 4);
            [[maybe_unused]] const auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        return true;
    }
};

// The flood: `count` stalled connections at a time. Calls `turnedAway` once, when the service has
// closed `count` of them; ends when stdin closes or the service is gone.
void flood(const char* path, std::size_t count, const std::function<void()>& turnedAway)
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const sockaddr_un address = addressOf(path);
    std::vector<Stalled> open;
    std::vector<pollfd> waits;
    std::size_t closed = 0;
    bool told = false;
    while (!inputClosed()) {
        while (open.size() < count) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                const int error = errno;
                ::close(fd);
                // A full queue of connections waiting to be accepted takes more once it moves.
                if (error == EAGAIN || error == EINTR)
                    break;
                return;
            }
            open.push_back({fd, {}, false});
        }
        waits.clear();
        for (const auto& call : open)
            waits.push_back({call.fd, POLLIN, 0});
        if (::poll(waits.data(), waits.size(), 10) < 0 && errno != EINTR)
            return;
        std::vector<Stalled> still;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (waits[i].revents == 0 || open[i].takeWhatCame()) {
                still.push_back(std::move(open[i]));
                continue;
            }
            ::close(open[i].fd);
            ++closed;
        }
        open = std::move(still);
        if (!told && closed >= count) {
            told = true;
            turnedAway();
        }
    }
}

// A message of one byte with room for one descriptor beside it.
struct DescriptorMessage {
    char byte = 0;
    iovec piece{&byte, 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};

    DescriptorMessage()
    {
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

void sendDescriptor(int channel, int fd)
{
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    if (::sendmsg(channel, &sent.message, 0) != 1) {
        std::perror("sendmsg");
        std::exit(5);
    }
}

int receiveDescriptor(int channel)
{
    DescriptorMessage received;
    const cmsghdr* header =
        ::recvmsg(channel, &received.message, 0) == 1 ? CMSG_FIRSTHDR(&received.message) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        std::fputs("no connection came\n", stderr);
        std::exit(5);
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

[[noreturn]] void writeThenExec(const char* socket, std::string_view request, const char* program)
{
    // The flood comes from a process of its own, which goes on through the exec below.
    int ready[2];
    if (::pipe(ready) != 0)
        std::exit(2);
    if (::fork() == 0) {
        ::close(ready[0]);
        flood(socket, 1000, [&] { [[maybe_unused]] const auto told = ::write(ready[1], "", 1); });
        std::_Exit(0);
    }
    ::close(ready[1]);
    char told;
    if (::read(ready[0], &told, 1) != 1)
        std::exit(2);

    const int fd = connectTo(socket);
    const Ipc::Challenge guessed{};
    Ipc::writeFrames(fd, {guessed, bytesOf(request)});
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, channel) != 0)
        std::exit(2);
    const pid_t caller = ::getpid();
    if (::fork() == 0) {
        ::close(channel[0]);
        ::close(fd);
        waitUntilRunning(caller, program);
        const int handed = receiveDescriptor(channel[1]);
        printWhatFollows(handed);
        std::_Exit(0);
    }
    ::close(channel[1]);
    sendDescriptor(channel[0], fd);
    // The connection is now only inside the message, where no process holds it.
    ::close(fd);
    ::close(channel[0]);
    become(program, "hold", fd);
}

bool writeFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Enters a user namespace of its own, and the other namespaces asked for, as its root: the same
// user and group outside.
bool ownNamespaces(int others)
{
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | others) != 0)
        return false;
    return writeFile("/proc/self/setgroups", "deny") &&
           writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
           writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

// Writes the challenge back and the request, naming `writer` in the credentials they carry.
void askAs(int fd, std::string_view request, pid_t writer)
{
    const auto challenge = Ipc::readFrame(fd, Ipc::challengeSize);
    if (!challenge.payload) {
        print(challenge);
        return;
    }
    const auto framed = [](std::string_view payload) {
        const auto size = static_cast<std::uint32_t>(payload.size());
        return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                           static_cast<char>(size >> 8), static_cast<char>(size)} +
               std::string(payload);
    };
    std::string bytes = framed({reinterpret_cast<const char*>(challenge.payload->data()), challenge.payload->size()}) +
                        framed(request);
    iovec piece{bytes.data(), bytes.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred credentials{writer, ::getuid(), ::getgid()};
    std::memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
    if (::sendmsg(fd, &message, MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        std::perror("sendmsg");
        std::exit(6);
    }
    print(Ipc::readFrame(fd));
}

int forgedWriter(const char* socket, std::string_view request)
{
    if (!ownNamespaces(CLONE_NEWPID)) {
        std::puts("no namespaces");
        return 0;
    }
    // The first process of the new pid namespace connects; its child writes as it.
    const pid_t caller = ::fork();
    if (caller == 0) {
        const int fd = connectTo(socket);
        const pid_t writer = ::fork();
        if (writer == 0) {
            askAs(fd, request, ::getppid());
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(writer, &status, 0);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(caller, &status, 0);
    // Left at once: nothing at exit may look at the processes of namespaces it doesn't own.
    std::fflush(stdout);
    std::_Exit(0);
}

int callThenMove(const char* socket, std::string_view request)
{
    if (!Ipc::callOn(connectTo(socket), bytesOf(request)).payload) {
        std::puts("first call failed");
        return 0;
    }
    if (!ownNamespaces(CLONE_NEWNS)) {
        std::puts("no namespaces");
        return 0;
    }
    return ask(connectTo(socket), request);
}

int mountOver(const char* socket, const char* request, const char* program)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !ownNamespaces(CLONE_NEWNS) || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(self.c_str(), program, nullptr, MS_BIND, nullptr) != 0) {
        std::puts("no namespaces");
        return 0;
    }
    ::execl(program, program, "call", socket, request, nullptr);
    std::perror("exec");
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "call" && argc == 4)
        return ask(connectTo(argv[2]), argv[3]);
    if (mode == "send" && argc == 4)
        return ask(std::atoi(argv[2]), argv[3]);
    if (mode == "hold" && argc == 3)
        return hold();
    if (mode == "fork-then-exec" && argc == 5) {
        const int fd = connectTo(argv[2]);
        if (::fork() == 0)
            return ask(fd, argv[3]);
        become(argv[4], "hold", fd);
    }
    if (mode == "exec-then-ask" && argc == 5) {
        const int fd = connectTo(argv[2]);
        pollfd challenge{fd, POLLIN, 0};
        while (::poll(&challenge, 1, -1) < 0 && errno == EINTR) {
        }
        become(argv[4], "send", fd, argv[3]);
    }
    if (mode == "child-asks" && argc == 4) {
        const int fd = connectTo(argv[2]);
        const pid_t child = ::fork();
        if (child == 0)
            return ask(fd, argv[3]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return 0;
    }
    if (mode == "write-then-exec" && argc == 5)
        writeThenExec(argv[2], argv[3], argv[4]);
    if (mode == "forged-writer" && argc == 4)
        return forgedWriter(argv[2], argv[3]);
    if (mode == "call-then-move" && argc == 4)
        return callThenMove(argv[2], argv[3]);
    if (mode == "mount-over" && argc == 5)
        return mountOver(argv[2], argv[3], argv[4]);
    if (mode == "flood" && argc == 4) {
        flood(argv[2], static_cast<std::size_t>(std::atoi(argv[3])), [] {
            std::puts("turned away");
            std::fflush(stdout);
        });
        return 0;
    }
    std::fputs("usage: see the top of IpcPeer.cpp\n", stderr);
    return 2;
}
