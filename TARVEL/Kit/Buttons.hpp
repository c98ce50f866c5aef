#pragma once

// The panel's buttons: the round action button of the home page, the full-width primary and
// secondary buttons every form ends with, and the stand-alone prominent button.
// All of them are QAbstractButtons: connect to clicked().

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>

#include <optional>

class QVariantAnimation;

namespace tarvel {

enum class ButtonRole { none, cancel, destructive };

// What every button of the panel shares: a click, Space or Enter (the main keyboard's or the
// keypad's) presses it, and while the keyboard has brought focus to it, a ring is drawn over what
// it paints, along focusShape().
class Button : public QAbstractButton {
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);

protected:
    // Where the ring goes, 1 px inside the rectangle: its outline with rounded corners unless the
    // button's own shape says otherwise; nothing for a button whose ring is drawn around it.
    virtual QPainterPath focusShape() const;
    // The kit's focus colour, unless the ring lies on a face of that colour.
    virtual QColor focusColor() const;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A symbol on the round background above a caption; the whole rectangle takes the click.
class ActionButton : public Button {
    Q_OBJECT

public:
    ActionButton(const QString& title, QString symbol, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPainterPath focusShape() const override;

private:
    QRectF circle() const;

    QString symbol_;
};

// A button drawn as a filled or tinted face with an optional symbol or spinner before its title.
class FaceButton : public Button {
    Q_OBJECT

public:
    enum class Face { prominent, bordered };

    FaceButton(Face face, const QString& title, std::optional<QString> symbol, bool fullWidth, QWidget* parent);

    Face face() const { return face_; }
    std::optional<QString> symbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPainterPath focusShape() const override;
    QColor focusColor() const override;
    void setTint(QColor tint);
    void setSpinning(bool spinning);
    bool spinning() const { return spinner_ != nullptr; }
    QFont titleFont() const;
    // The small control size: a smaller title and less padding.
    void setSmall();

private:
    QColor faceColor() const;
    QColor labelColor() const;
    QColor activeText(qreal opacity) const;
    void paintSpinner(QPainter& painter, const QRectF& square, const QColor& color) const;

    Face face_;
    std::optional<QString> symbol_;
    bool fullWidth_;
    bool small_ = false;
    QColor tint_;
    QVariantAnimation* spinner_ = nullptr;
};

// The form's main action, full width. While busy it shows a spinner and takes no clicks; it is
// disabled while busy or while its action is not allowed, and by any disabled ancestor too.
class PrimaryButton : public FaceButton {
    Q_OBJECT

public:
    PrimaryButton(const QString& title, ButtonRole role = ButtonRole::none, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    void setBusy(bool busy);
    bool actionEnabled() const { return actionEnabled_; }
    void setActionEnabled(bool enabled);
    ButtonRole role() const { return role_; }
    bool showsSpinner() const { return spinning(); }

private:
    void refresh();

    ButtonRole role_;
    bool busy_ = false;
    bool actionEnabled_ = true;
};

// The quieter full-width button, with an optional symbol before its title.
class SecondaryButton : public FaceButton {
    Q_OBJECT

public:
    SecondaryButton(const QString& title, std::optional<QString> symbol = std::nullopt, QWidget* parent = nullptr);
};

// A filled button as wide as its label, in the accent colour.
class ProminentButton : public FaceButton {
    Q_OBJECT

public:
    ProminentButton(const QString& title, std::optional<QString> symbol = std::nullopt, QWidget* parent = nullptr);
};

// A quiet bordered button of the small size, as wide as its label: the tools beside a field
// ("Paste", "Max") and the lesser actions of a card.
class SmallButton : public FaceButton {
    Q_OBJECT

public:
    explicit SmallButton(const QString& title, QWidget* parent = nullptr);
};

// An on/off switch with its label: the label at the leading edge, the switch at the trailing one;
// a click anywhere on it flips it (toggled()). The knob slides between its ends.
class Switch : public Button {
    Q_OBJECT
    Q_PROPERTY(qreal knob READ knob WRITE setKnob)

public:
    explicit Switch(const QString& title, QWidget* parent = nullptr);

    // Where the knob stands: 0 off, 1 on, between while it slides.
    qreal knob() const { return knob_; }
    void setKnob(qreal knob);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPainterPath focusShape() const override;

private:
    QRectF track() const;

    qreal knob_ = 0;
};

// A bare symbol in a 26 x 26 frame that takes clicks anywhere inside it (the header's buttons,
// a card's close button).
class SymbolButton : public Button {
    Q_OBJECT

public:
    SymbolButton(QString symbol, int pixelSize, bool secondary, const QString& tip, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int pixelSize_;
    bool secondary_;
};

// A text that acts as a link: no face, its text in the link colour unless given another, the
// pointing hand over it; dimmed while pressed or disabled. A narrow margin around the text keeps
// room for the focus ring.
class LinkButton : public Button {
    Q_OBJECT

public:
    LinkButton(const QString& title, const QFont& font, QColor color = QColor(), QWidget* parent = nullptr);

    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// Whether a primary button takes clicks.
bool primaryButtonTakesClicks(bool busy, bool enabled);

} // namespace tarvel
