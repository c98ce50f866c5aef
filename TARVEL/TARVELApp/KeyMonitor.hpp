#pragma once

// The app's keys: Escape closes the innermost open thing of a shown panel (an open menu or list,
// then what the panel marked open: a list or a row opened in place, a card that asks for
// something), and the panel once nothing is open; Ctrl-C, -V, -X, -A, -Z and Shift-Ctrl-Z reach
// the focused field as copy, paste, cut, select all, undo and redo.

#include <QObject>
#include <Qt>

#include <optional>

class QWidget;

namespace tarvel {

enum class EditAction { copy, paste, cut, selectAll, undo, redo };

// The editing action of a key press: Ctrl down, Alt and Meta up, Shift only with Z (redo). The
// letter is the one the layout types; where that is not a Latin letter, the key's place on the
// keyboard (X11 key codes of C, V, X, A and Z) decides.
std::optional<EditAction> editingAction(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode);

// Hands the action to a text field; false when `widget` is none, not a field, or cannot take it
// (paste into a read-only field).
bool performEdit(QWidget* widget, EditAction action);

// Installed on the application for the whole run.
class KeyMonitor : public QObject {
    Q_OBJECT

public:
    explicit KeyMonitor(QObject* parent = nullptr) : QObject(parent) {}

    // True when the key press was taken (and so goes no further).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool escape() const;

    // A press is first seen as a shortcut override, passed from widget to widget, then as the
    // press itself. An open list (the auto-lock choices) may close at the first sight of Escape, so
    // by the time the press comes nothing is open any more: the press is still the list's.
    bool overrideStage_ = false;
    bool escapeToMenu_ = false;
};

} // namespace tarvel
