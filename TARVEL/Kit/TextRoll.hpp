#pragma once

// A one-line text that changes as a counter does: the characters that differ from the text before
// (at the same place) rise out upwards and fade while the new ones rise in from below; the others
// stand still. The widget showing the text paints through it, with no graphics effect, so it rolls
// inside a page that fades as well; once the roll has ended (at once with motion off) only the new
// text is drawn, whole and opaque. A title that is not a figure cross-fades instead, and a symbol
// is replaced: the same way of painting, for the other things that change in place.

#include "TARVEL/Kit/Motion.hpp"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace tarvel {

// What the text roll and the symbol replacement share: the owner's content has just changed from
// something before, and it is painted part of the way from it until the spring has run; with
// motion off, off screen or from nothing, the new content at once.
class InPlaceChange : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    bool changing() const { return progress_ < 1.0; }
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);

protected:
    // Repaints `owner` as it changes; lives as long as it.
    explicit InPlaceChange(QWidget& owner);
    void begin(const QString& before, const Motion::Spring& spring);
    virtual void ended() {}

    QWidget& owner_;
    QString before_;
    qreal progress_ = 1.0;
};

class TextRoll final : public InPlaceChange {
    Q_OBJECT

public:
    explicit TextRoll(QWidget& owner) : InPlaceChange(owner) {}

    // The owner's text has just changed from `before`: roll from it with the spring.
    void roll(const QString& before, const Motion::Spring& spring);
    // Or cross-fade from it: the whole text before fades out in place as the new one fades in.
    void fade(const QString& before, const Motion::Spring& spring);
    bool rolling() const { return changing(); }
    // The text it changes from, while it changes.
    QString before() const { return rolling() ? before_ : QString(); }

    // Draws `text` on one line in `rect`, placed by the horizontal part of `alignment` and
    // centred vertically, in the painter's font and pen, part of the way from the text before.
    void paint(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;

private:
    void ended() override;

    bool fading_ = false;
};

// How far a symbol being replaced has gone: the one leaving shrinks to half its size as it fades,
// the one arriving grows from half its size as it comes in.
struct SymbolStep {
    qreal opacity;
    qreal scale;
};
SymbolStep symbolStep(qreal progress, bool arriving);

// A symbol that changes with that replacement. The widget showing it paints through it, with no
// graphics effect; once the change has ended (at once with motion off) only the new symbol is
// drawn.
class SymbolReplace final : public InPlaceChange {
    Q_OBJECT

public:
    explicit SymbolReplace(QWidget& owner) : InPlaceChange(owner) {}

    // The owner's symbol has just changed from `before`.
    void replace(const QString& before, const Motion::Spring& spring) { begin(before, spring); }
    bool replacing() const { return changing(); }

    // Draws the symbol `name` in `color` fitted into `square`, part of the way from the one before.
    void paint(QPainter& painter, const QRectF& square, const QString& name, const QColor& color) const;
};

} // namespace tarvel
