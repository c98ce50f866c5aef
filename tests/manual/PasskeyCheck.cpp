// Runs the passkey ceremonies on a real security key, for the manual check in the README:
// creates a wallet passkey, signs in with it, then signs in with no stored credential, and says
// whether each sign-in gave the same PRF output as the creation. PRF output is never printed.
// A key that verifies by PIN is asked for it here, as the panel asks: typed without echo, and
// asked again after a wrong one; an empty answer cancels.
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/Passkeys.hpp"

#include <QCoreApplication>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace {

using tarvel::Async::Outcome;
using tarvel::PasskeyPrompts;
using tarvel::PasskeyResult;
using tarvel::SecureString;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Echo off on the terminal while it lives, when standard input is one.
class NoEcho {
public:
    NoEcho() : terminal_(tcgetattr(STDIN_FILENO, &saved_) == 0)
    {
        if (!terminal_)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho()
    {
        if (terminal_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    bool terminal_;
};

// One line of standard input in a wiped buffer, without its line break.
SecureString readSecretLine()
{
    NoEcho quiet;
    SecureString line;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    c = 0;
    std::printf("\n");
    return line;
}

PasskeyPrompts terminalPrompts()
{
    PasskeyPrompts prompts;
    prompts.askPIN = [](std::optional<std::string> problem, PasskeyPrompts::PINAnswer answer) {
        if (problem)
            say("  " + *problem);
        std::printf("  Security key PIN (empty to cancel): ");
        std::fflush(stdout);
        answer(readSecretLine());
    };
    prompts.touch = [] { say("  Touch your security key."); };
    return prompts;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto passkeys = tarvel::Passkeys::shared();
    std::optional<PasskeyResult> created;

    std::function<void(const char*, std::optional<std::string>, std::function<void()>)> signIn =
        [&](const char* label, std::optional<std::string> credential, std::function<void()> next) {
            say(std::string("Sign in ") + label + ": touch the key when it blinks (twice if it asks).");
            passkeys->signIn(credential, terminalPrompts(), [&, label, next](Outcome<PasskeyResult> outcome) {
                if (!outcome.ok()) {
                    say("Sign-in failed: " + tarvel::userMessage(outcome.error()).toStdString());
                    return app.exit(1);
                }
                const bool same = outcome.get().prf == created->prf;
                say(std::string("  ") + label + ": credential " + outcome.get().credential +
                    (same ? ", same PRF output" : ", DIFFERENT PRF output"));
                if (!same)
                    return app.exit(1);
                next();
            });
        };

    say("Create: touch the key when it blinks (twice if it asks).");
    passkeys->create(terminalPrompts(), [&](Outcome<PasskeyResult> outcome) {
        if (!outcome.ok()) {
            say("Create failed: " + tarvel::userMessage(outcome.error()).toStdString());
            return app.exit(1);
        }
        created = std::move(outcome.get());
        say("  created credential " + created->credential + ", PRF output of " + std::to_string(created->prf.size()) +
            " bytes");
        signIn("with the stored credential", created->credential, [&] {
            signIn("with any passkey", std::nullopt, [&] { app.exit(0); });
        });
    });
    return app.exec();
}
