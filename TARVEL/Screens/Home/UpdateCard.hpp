#pragma once

// The update client's face on the home page: an update on offer with its "Update" button, the
// install running, or why it failed with a button that closes it. Idle, it is hidden and takes no
// room. It keeps nothing of its own: each change of the client's state draws it anew.

#include "TARVEL/Model/Updates.hpp"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace tarvel {

class UpdateCard : public QWidget {
    Q_OBJECT

public:
    UpdateCard(Updates& updates, QWidget* parent = nullptr);

    // The state drawn now, and the card's one button (none while installing or idle).
    Updates::State::Kind shownKind() const { return shown_; }
    QAbstractButton* button() const { return button_; }

private:
    void redraw();
    QWidget* offer(const Updates::State& state);
    QWidget* progress(const Updates::State& state);
    QWidget* failure(const QString& message);
    void slideOut();

    Updates& updates_;
    QVBoxLayout* layout_;
    QPointer<QWidget> card_;
    QPointer<QWidget> leaving_;
    QAbstractButton* button_ = nullptr;
    Updates::State::Kind shown_ = Updates::State::Kind::idle;
};

// Text cut after at most `lines` lines, the last one ending in "…" when more was left.
QString clampedText(const QString& text, const QFont& font, int width, int lines);

} // namespace tarvel
