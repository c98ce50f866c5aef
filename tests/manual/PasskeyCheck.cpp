// Runs the passkey ceremonies on a real security key, for the manual check in the README:
// creates a wallet passkey, signs in with it, then signs in with no stored credential, and says
// whether each sign-in gave the same PRF output as the creation. PRF output is never printed.
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/Passkeys.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace {

using tarvel::Async::Outcome;
using tarvel::PasskeyResult;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto passkeys = tarvel::Passkeys::shared();
    std::optional<PasskeyResult> created;

    std::function<void(const char*, std::optional<std::string>, std::function<void()>)> signIn =
        [&](const char* label, std::optional<std::string> credential, std::function<void()> next) {
            say(std::string("Sign in ") + label + ": touch the key (twice if it asks).");
            passkeys->signIn(credential, [&, label, next](Outcome<PasskeyResult> outcome) {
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
    passkeys->create([&](Outcome<PasskeyResult> outcome) {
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
