#pragma once

// The panel's texts. Everything they show may come from outside (a server's error, an address,
// a contact's name), so every one of them shows plain text, never rich text.

#include <QLabel>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <optional>

namespace tarvel {

class SymbolView;
class TextRoll;

namespace Motion {
struct Spring;
}

// One line of text cut with an ellipsis when it does not fit.
class LineText : public QWidget {
    Q_OBJECT

public:
    LineText(QString text, QFont font, QColor color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(QString text);
    // From now on a new text rolls in over the old one with the spring, as a counter's does.
    void rollChanges(const Motion::Spring& spring);
    // Or cross-fades with the old one, the whole line at once.
    void fadeChanges(const Motion::Spring& spring);
    // From now on a text too wide for the line gives up type size before characters: a figure such
    // as a total is drawn whole, only smaller, down to `smallestScale` of its size; only past that
    // is it cut.
    void shrinkToFit(qreal smallestScale);
    // The text as drawn at the current width, and the type it is drawn in.
    QString shownText() const;
    QFont shownFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changeBy(const Motion::Spring& spring, bool fading);
    // The text cut to the current width in `font`.
    QString elidedIn(const QFont& font) const;

    QString text_;
    QColor color_;
    TextRoll* roll_ = nullptr;
    const Motion::Spring* rollSpring_ = nullptr;
    bool fades_ = false;
    qreal smallestScale_ = 1.0;
};

// A red message with its symbol, wrapping to as many lines as it needs; no text takes no space.
// It comes down out of its own top edge as it fades in, and goes back up as it fades out, through
// its own colour and place, never through a graphics effect: the page around it may be fading
// itself, and an effect inside another is not repainted.
class ErrorLine : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit ErrorLine(QWidget* parent = nullptr);

    std::optional<QString> text() const { return text_; }
    void setText(std::optional<QString> text);

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::optional<QString> text_;
    // The symbol and the text, on a body that slides within the line's own rectangle.
    QWidget* body_;
    SymbolView* symbol_;
    QLabel* label_;
    qreal opacity_ = 1.0;
};

// Small secondary print under a form, wrapping.
class FinePrint : public QLabel {
    Q_OBJECT

public:
    explicit FinePrint(const QString& text, QWidget* parent = nullptr);
};

// Text that breaks inside a word when the word is wider than its line (an address, a note typed
// without blanks), so it never asks for more width than it is given. Selectable and copyable; on
// at most `lines` lines, or as many as it needs when `lines` is 0.
class BreakingText : public QTextEdit {
    Q_OBJECT

public:
    struct Style {
        QFont font;
        Qt::Alignment alignment = Qt::AlignLeft;
        int lines = 0;
        // The text's colour from the widget's palette; the primary text colour when none.
        QColor (*color)(const QWidget&) = nullptr;
    };

    BreakingText(const QString& text, Style style, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int lines_;
};

// An address in monospaced type, centred on at most two lines, selectable and copyable.
class AddressText : public BreakingText {
    Q_OBJECT

public:
    explicit AddressText(const QString& address, QWidget* parent = nullptr);

    QString address() const { return text(); }
    void setAddress(const QString& address) { setText(address); }
};

// The caption above a group, in capitals.
class SectionTitle : public QLabel {
    Q_OBJECT

public:
    explicit SectionTitle(const QString& text, QWidget* parent = nullptr);
};

QString sectionTitleText(const QString& text);

// The product's emblem in the text colour, 9 : 16, fitted into the widget.
class Mark : public QWidget {
    Q_OBJECT

public:
    explicit Mark(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

inline constexpr qreal emblemAspect = 0.5625;

} // namespace tarvel
