/*
 * Filters every key event of the application. Escape goes to the panel's closing chain.
 * Ctrl-letter presses are mapped to an EditAction by editingAction and performed on the focused
 * text field by performEdit. The shortcut-override stage records whether Escape belongs to an open
 * popup before that popup can close, and the press that follows reads the record.
 */
#include "TARVEL/TARVELApp/KeyMonitor.hpp"

#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Panel/PanelController.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <array>
#include <utility>

namespace tarvel {

namespace {

std::optional<char> letterOf(int key, quint32 scanCode)
{
    // Qt's A to Z codes are consecutive, so Key_C gives 'a' + 2 = 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char('a' + (key - Qt::Key_A));
    // X11 key codes (evdev + 8) of the keys where C, V, X, A and Z sit on a US keyboard.
    static constexpr std::array<std::pair<quint32, char>, 5> places = {
        {{54, 'c'}, {55, 'v'}, {53, 'x'}, {38, 'a'}, {52, 'z'}}};
    for (const auto& [code, letter] : places)
        if (code == scanCode)
            return letter;
    return std::nullopt;
}

template <class Field>
bool editField(Field& field, EditAction action, bool writable)
{
    switch (action) {
    case EditAction::copy: field.copy(); return true;
    case EditAction::selectAll: field.selectAll(); return true;
    case EditAction::paste:
        // Copy and select all work on read-only fields; the writing actions return false there, so
        // the key goes on unhandled.
        if (writable)
            field.paste();
        return writable;
    case EditAction::cut:
        if (writable)
            field.cut();
        return writable;
    case EditAction::undo:
        if (writable)
            field.undo();
        return writable;
    case EditAction::redo:
        if (writable)
            field.redo();
        return writable;
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

std::optional<EditAction> editingAction(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode)
{
    // Only these four count; keypad and group-switch flags are dropped before the comparison.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = held.testFlag(Qt::ShiftModifier);
    // Ctrl+Alt+C leaves Ctrl|Alt and is refused here. Ctrl+Shift+C passes this check, but the
    // Shift branch below refuses every letter but z.
    if ((held & ~Qt::ShiftModifier) != Qt::ControlModifier)
        return std::nullopt;
    const auto letter = letterOf(key, scanCode);
    if (!letter)
        return std::nullopt;
    if (shift)
        return *letter == 'z' ? std::optional(EditAction::redo) : std::nullopt;
    switch (*letter) {
    case 'c': return EditAction::copy;
    case 'v': return EditAction::paste;
    case 'x': return EditAction::cut;
    case 'a': return EditAction::selectAll;
    case 'z': return EditAction::undo;
    default: return std::nullopt;
    }
}

bool performEdit(QWidget* widget, EditAction action)
{
    // A null widget fails every cast and ends in false. QTextEdit and QPlainTextEdit share no base
    // with these methods, so each is tried.
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return editField(*line, action, !line->isReadOnly());
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return editField(*text, action, !text->isReadOnly());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return editField(*plain, action, !plain->isReadOnly());
    return false;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::ShortcutOverride) {
        // Only the first override of a press records the flag; later ones may arrive after the
        // popup has already closed.
        if (!overrideStage_) {
            overrideStage_ = true;
            escapeToMenu_ = key.key() == Qt::Key_Escape && QApplication::activePopupWidget() != nullptr;
        }
        // Never takes the override, so the press itself still arrives.
        return false;
    }
    // A press or release ends the override stage, so the next key records anew.
    overrideStage_ = false;
    if (type == QEvent::KeyRelease) {
        // Cleared on release so the flag does not carry into the next Escape.
        if (key.key() == Qt::Key_Escape)
            escapeToMenu_ = false;
        return false;
    }
    if (key.key() == Qt::Key_Escape)
        return escape();
    // True only when the field took the action; a refused paste goes on to other handlers.
    if (const auto action = editingAction(key.key(), key.modifiers(), key.nativeScanCode()))
        return performEdit(QApplication::focusWidget(), *action);
    return false;
}

// An open menu or list (the send form's contacts, the auto-lock choices) takes Escape first, then
// what the panel holds open, then the panel itself.
bool KeyMonitor::escape() const
{
    auto* panel = PanelController::current();
    // Returning false leaves Escape to the popup or widget that has it.
    if (panel == nullptr || !panel->isShown() || escapeToMenu_ || QApplication::activePopupWidget() != nullptr)
        return false;
    // The panel closes only when closeInnermost reports that nothing was open to close.
    if (!Escape::closeInnermost())
        panel->performClose();
    return true;
}

} // namespace tarvel
