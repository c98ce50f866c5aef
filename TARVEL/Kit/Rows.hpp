#pragma once

// A list row and a labelled text field, the two building blocks of the panel's lists and forms.

#include "TARVEL/Kit/Buttons.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace tarvel {

class LineText;
class SymbolView;

struct RowTexts {
    QString title;
    std::optional<QString> detail;
    std::optional<QString> trailing;
    std::optional<QString> trailingDetail;
    bool chevron = false;
};

// Whether a row draws its chevron: only when asked for and the row does something.
bool rowShowsChevron(bool chevron, bool hasAction);

// Leading view, title and detail, trailing texts with steady digits, and a chevron when the row
// opens something. A row with an action takes clicks over its whole rectangle (clicked());
// one without never reacts.
class Row : public Button {
    Q_OBJECT

public:
    Row(RowTexts texts, bool hasAction, QWidget* leading = nullptr, QWidget* parent = nullptr);

    bool hasAction() const { return hasAction_; }
    bool showsChevron() const { return chevron_ != nullptr; }
    LineText& title() const { return *title_; }
    LineText* detail() const { return detail_; }
    LineText* trailing() const { return trailing_; }
    LineText* trailingDetail() const { return trailingDetail_; }
    // A view at the row's trailing end, after its texts: a menu's "chevron.down", for one.
    void addAccessory(QWidget* view);
    // For a row that heads its card with no padding of its own: its focus ring goes all around it,
    // in the card's padding, instead of out at its sides through its text.
    void ringAsHeader();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    // Drawn around the row instead, clear of its leading view and title.
    QPainterPath focusShape() const override { return {}; }

private:
    bool hasAction_;
    LineText* title_;
    LineText* detail_ = nullptr;
    LineText* trailing_ = nullptr;
    LineText* trailingDetail_ = nullptr;
    SymbolView* chevron_ = nullptr;
    QPointer<QWidget> ring_;
};

// The rounded box of the panel's fields around a one-line text field (frameless, on the box's
// fill) and an optional trailing view.
class FieldBox : public QWidget {
    Q_OBJECT

public:
    explicit FieldBox(QLineEdit* edit, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QLineEdit& edit() const { return *edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
};

// A caption above a field box. What the user types is never corrected or completed.
class Field : public QWidget {
    Q_OBJECT

public:
    Field(const QString& label, const QString& placeholder, bool mono = false, QWidget* trailing = nullptr,
          QWidget* parent = nullptr);

    QLineEdit& edit() const { return *edit_; }
    QString text() const;
    void setText(const QString& text);

signals:
    void textEdited(const QString& text);

private:
    QLineEdit* edit_;
};

} // namespace tarvel
