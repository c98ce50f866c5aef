#include "TARVEL/Kit/Pasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tarvel {

std::unique_ptr<QMimeData> pasteboardData(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    data->setData(QStringLiteral("org.nspasteboard.TransientType"), QByteArray());
    data->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    return data;
}

Pasteboard::Pasteboard(QClipboard& clipboard, std::shared_ptr<Timers> timers)
    : clipboard_(clipboard), timers_(std::move(timers)), changes_(std::make_shared<long>(0))
{
    watch_ = QObject::connect(&clipboard_, &QClipboard::dataChanged, [changes = changes_] { ++*changes; });
}

Pasteboard::~Pasteboard() { QObject::disconnect(watch_); }

Pasteboard& Pasteboard::general()
{
    // Kept to the end of the process: its pending clearing holds a timer that must not be torn
    // down among the exit handlers, after the application and its clipboard are gone.
    static Pasteboard* pasteboard = new Pasteboard(*QGuiApplication::clipboard(), Timers::qt());
    return *pasteboard;
}

void Pasteboard::copy(const QString& text, bool autoClear)
{
    clipboard_.setMimeData(pasteboardData(text).release(), QClipboard::Clipboard);
    if (!autoClear)
        return;
    const long count = changeCount();
    pendingClear_ = timers_->after(clearDelay, [this, count, text] { clearIfUnchanged(count, text); });
}

void Pasteboard::clearIfUnchanged(long count, const QString& text)
{
    // Not every desktop reports another program's copy; the text check catches what the
    // count misses.
    if (changeCount() != count || clipboard_.text(QClipboard::Clipboard) != text)
        return;
    clipboard_.clear(QClipboard::Clipboard);
}

void copyToPasteboard(const QString& text, bool autoClear) { Pasteboard::general().copy(text, autoClear); }

} // namespace tarvel
