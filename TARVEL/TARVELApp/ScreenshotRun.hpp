#pragma once

// The screenshot mode's run: a picture of a panel page made by a script, no user involved. It
// reads the Signer's status, creates the public test wallet when asked and the Signer says there
// is no wallet, writes the wallet's addresses and any error to a text file, opens the named page
// with sample activity, lets the refresh settle, renders the panel to a PNG file and ends with the
// exit status. Asked for the test wallet, any error of the status read or of the creation ends the
// run at once with status 1: the text file holds the error, and nothing else is made.
//
// Both files go to a folder only this user can enter, written whole or not at all, and their
// paths are printed on standard output.

#include "TARVEL/Model/WalletModel.hpp"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace tarvel {

// The command line of the screenshot mode ("--shot" itself turns the mode on).
struct ScreenshotOptions {
    bool dark = false; // "--dark": the picture is dark
    bool demo = false; // "--demo": make the public test wallet when the Signer says there is no wallet
    // The rest of the first argument that begins with "--page="; later ones are ignored.
    std::optional<std::string> page;

    static ScreenshotOptions from(const QStringList& arguments);
    friend bool operator==(const ScreenshotOptions&, const ScreenshotOptions&) = default;
};

// The pauses before the picture, so that what the page shows has arrived: up to `polls` waits
// of `poll` while a refresh runs, then one more refresh, then `settle`.
struct ScreenshotWaits {
    std::chrono::milliseconds poll{250};
    int polls = 40;
    std::chrono::milliseconds settle{3000};
};

// The folder the run writes to: "tarvel" in the user's runtime folder, made private to the user;
// where there is none, a fresh private folder in the temporary directory. None when neither can
// be had.
std::optional<std::filesystem::path> screenshotFolder();

class ScreenshotRun : public QObject {
    Q_OBJECT

public:
    static constexpr const char* textName = "tarvel-shot.txt";
    static constexpr const char* pictureName = "tarvel-shot.png";

    struct Setup {
        ScreenshotOptions options;
        std::optional<std::filesystem::path> folder;
        ScreenshotWaits waits;
        // Where the written files' paths go, one a line.
        std::ostream* out = nullptr;
        // Ends the process with this status: 0 when the picture was written, else 1.
        std::function<void(int)> finish;
    };

    ScreenshotRun(WalletModel& model, Setup setup, QObject* parent = nullptr);

    void start();

private:
    void statusRead();
    void demoFailed();
    void writeText();
    void walletReady();
    void waitForRefresh(int passesLeft);
    void picture();
    bool write(const char* name, const QByteArray& bytes);

    WalletModel& model_;
    Setup setup_;
};

} // namespace tarvel
