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
//        connect, then become PROGRAM, which asks on the connection
//   ipc-peer child-asks SOCKET REQUEST
//        connect; a child asks on the connection while this process holds it
//   ipc-peer held-by SOCKET REQUEST PROGRAM
//        hand the socket to a child that becomes PROGRAM and holds it, then connect and ask
#include "Platform/Ipc/IpcFrame.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace tarvel;

int connectTo(const char* path, int fd = -1)
{
    if (fd < 0)
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(2);
    }
    return fd;
}

int ask(int fd, std::string_view request)
{
    Ipc::writeFrame(fd, std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    const auto reply = Ipc::readFrame(fd);
    if (reply.payload)
        std::printf("%.*s\n", static_cast<int>(reply.payload->size()), reinterpret_cast<const char*>(reply.payload->data()));
    else
        std::puts("closed");
    return 0;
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

// Waits until the process runs `program`: then it holds what it was handed.
void waitUntilRunning(pid_t pid, const char* program)
{
    const auto exe = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 2000; ++i) {
        std::error_code error;
        if (std::filesystem::read_symlink(exe, error) == std::filesystem::path(program))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fputs("the holder never started\n", stderr);
    std::exit(4);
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
        // Long enough for the service to have taken this caller's identity; were it later, this
        // program's own would be refused all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
    if (mode == "held-by" && argc == 5) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const pid_t child = ::fork();
        if (child == 0)
            become(argv[4], "hold", fd);
        waitUntilRunning(child, argv[4]);
        ask(connectTo(argv[2], fd), argv[3]);
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        return 0;
    }
    std::fputs("usage: see the top of IpcPeer.cpp\n", stderr);
    return 2;
}
