#pragma once

// The app's one way to put text on the clipboard. Every copy carries the markers that clipboard
// managers honour to keep it out of their history; recovery words are cleared again after a
// minute, unless something else has been copied since.

#include "TARVEL/Model/Timers.hpp"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QClipboard;
class QMimeData;

namespace tarvel {

// The formats of every copy: the text, then the empty transient and concealed markers and the
// desktop's password-manager hint.
std::unique_ptr<QMimeData> pasteboardData(const QString& text);

class Pasteboard {
public:
    static constexpr std::chrono::seconds clearDelay{60};

    Pasteboard(QClipboard& clipboard, std::shared_ptr<Timers> timers);
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The application's clipboard on real timers.
    static Pasteboard& general();

    void copy(const QString& text, bool autoClear);
    // How many times the clipboard has changed since this object started watching it.
    long changeCount() const { return *changes_; }
    // Clears the clipboard when it has not changed since `count` and still holds `text`.
    void clearIfUnchanged(long count, const QString& text);

private:
    QClipboard& clipboard_;
    std::shared_ptr<Timers> timers_;
    std::shared_ptr<long> changes_;
    QMetaObject::Connection watch_;
    // Only the latest auto-clearing copy can still clear: any later copy changes the clipboard,
    // so an earlier job would find it changed and do nothing.
    std::unique_ptr<Timers::Pending> pendingClear_;
};

void copyToPasteboard(const QString& text, bool autoClear);

} // namespace tarvel
