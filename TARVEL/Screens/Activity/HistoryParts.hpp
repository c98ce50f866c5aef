#pragma once

// The pieces both history screens are built of: filter pills, the search field, the history row
// and the note of an empty list. They keep no state of their own and read no model: the page
// hands them what to show and hears back through their signals.

#include "TARVEL/Screens/Activity/HistoryRules.hpp"

#include "TARVEL/Kit/Buttons.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <utility>
#include <vector>

class QLineEdit;
class QHBoxLayout;

namespace tarvel {

class Highlight;
class SymbolView;

// A row of pills, one per option; the pill whose value is the selection is highlighted, and the
// highlight moves to a pill the user chooses with the quick spring.
class FilterPills : public QWidget {
    Q_OBJECT

public:
    FilterPills(std::vector<std::pair<int, QString>> options, int selection, QWidget* parent = nullptr);

    int selection() const { return selection_; }
    void setSelection(int value);
    QAbstractButton* pill(int value) const;

signals:
    void selected(int value);

private:
    std::vector<std::pair<int, QString>> options_;
    std::vector<QAbstractButton*> pills_;
    Highlight* mark_;
    int selection_;
};

// A magnifying glass, the field, and a clear button while there is text. Every keystroke goes
// out as it is: nothing is trimmed or checked.
class SearchField : public QWidget {
    Q_OBJECT

public:
    SearchField(const QString& placeholder, QWidget* parent = nullptr);

    QLineEdit& edit() const { return *edit_; }
    QAbstractButton& clearButton() const { return *clear_; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
    QAbstractButton* clear_;
};

// One history line: the direction or failure icon, title and detail, amount and time. The whole
// row takes the click.
class TxRow : public Button {
    Q_OBJECT

public:
    TxRow(const TxRowTexts& texts, QWidget* parent = nullptr);

    const TxRowTexts& texts() const { return texts_; }
    QString iconSymbol() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    // Drawn around the row instead, as a list row's is, clear of its icon.
    QPainterPath focusShape() const override { return {}; }

private:
    TxRowTexts texts_;
};

// A clock over a centred note.
class EmptyNote : public QWidget {
    Q_OBJECT

public:
    explicit EmptyNote(const QString& text, QWidget* parent = nullptr);
};

} // namespace tarvel
