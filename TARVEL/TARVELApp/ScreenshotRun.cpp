#include "TARVEL/TARVELApp/ScreenshotRun.hpp"

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "TARVEL/Model/Screenshot.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TarvelKit/Signing/PrivateFile.hpp"

#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <exception>
#include <ostream>

namespace tarvel {

ScreenshotOptions ScreenshotOptions::from(const QStringList& arguments)
{
    ScreenshotOptions options;
    options.dark = arguments.contains(QStringLiteral("--dark"));
    options.demo = arguments.contains(QStringLiteral("--demo"));
    const QString prefix = QStringLiteral("--page=");
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix)) {
            options.page = argument.mid(prefix.size()).toStdString();
            break;
        }
    }
    return options;
}

std::optional<std::filesystem::path> screenshotFolder()
{
    // Qt hands out the runtime folder only once it is ours and closed to others.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        const std::filesystem::path folder = std::filesystem::path(runtime.toStdString()) / "tarvel";
        ::mkdir(folder.c_str(), S_IRWXU); // fails harmlessly when it is there already
        // Checked without following links: a link or someone else's folder here is not used.
        if (Ipc::isPrivateDirectory(folder))
            return folder;
    }
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tarvel-shot-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data()) != nullptr) // a new folder, mode 0700
        return std::filesystem::path(pattern);
    return std::nullopt;
}

ScreenshotRun::ScreenshotRun(WalletModel& model, Setup setup, QObject* parent)
    : QObject(parent), model_(model), setup_(std::move(setup))
{
}

void ScreenshotRun::start()
{
    model_.pollStatus([this] { statusRead(); });
}

void ScreenshotRun::statusRead()
{
    if (!setup_.options.demo) {
        walletReady();
        return;
    }
    // The test wallet only on the word of a Signer that answered that there is none: a Signer out
    // of reach, or one that can't read its wallet file, may well hold the user's own wallet.
    if (model_.errorMessage()) {
        demoFailed();
        return;
    }
    if (model_.status().evm) {
        walletReady();
        return;
    }
    model_.createDemoWallet([this] {
        if (model_.errorMessage())
            demoFailed();
        else
            walletReady();
    });
}

void ScreenshotRun::demoFailed()
{
    writeText();
    setup_.finish(1);
}

void ScreenshotRun::writeText()
{
    const std::string text = Screenshot::textLines(model_.status(), model_.errorMessage());
    write(textName, QByteArray::fromStdString(text));
}

void ScreenshotRun::walletReady()
{
    writeText(); // a failed text file does not stop the picture

    // Without a wallet there is nothing to fill and nothing to wait for.
    if (!setup_.options.page || !model_.status().evm) {
        picture();
        return;
    }
    model_.openForScreenshot(*setup_.options.page, [this] { waitForRefresh(setup_.waits.polls); });
}

void ScreenshotRun::waitForRefresh(int passesLeft)
{
    // The refresh that opening the panel started may still run; the page waits for it, then for
    // one of its own, then for the page to draw what came in.
    if (passesLeft > 0 && model_.refreshing()) {
        QTimer::singleShot(setup_.waits.poll, this, [this, passesLeft] { waitForRefresh(passesLeft - 1); });
        return;
    }
    model_.refresh([this] { QTimer::singleShot(setup_.waits.settle, this, [this] { picture(); }); });
}

void ScreenshotRun::picture()
{
    const auto data = snapshotPNG(model_, setup_.options.dark);
    setup_.finish(data && write(pictureName, *data) ? 0 : 1);
}

bool ScreenshotRun::write(const char* name, const QByteArray& bytes)
{
    if (!setup_.folder)
        return false;
    const std::filesystem::path path = *setup_.folder / name;
    try {
        // A temporary file renamed into place: whole or not at all, and a link at the name is
        // replaced, never followed.
        PrivateFile::write(path, asBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    } catch (const std::exception&) {
        return false;
    }
    if (setup_.out != nullptr)
        *setup_.out << path.string() << std::endl;
    return true;
}

} // namespace tarvel
