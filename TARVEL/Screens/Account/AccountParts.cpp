#include "TARVEL/Screens/Account/AccountParts.hpp"

#include "TARVEL/Panel/Kit/Look.hpp"
#include "TARVEL/Panel/Kit/Pictures.hpp"

#include <QPainter>

namespace tarvel {

LinkButton::LinkButton(const QString& title, const QFont& font, QColor color, QWidget* parent)
    : QAbstractButton(parent), color_(color)
{
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize LinkButton::sizeHint() const { return {Look::textWidth(font(), text()), fontMetrics().height()}; }

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = color_;
    if (isDown() || !isEnabled())
        color.setAlphaF(color.alphaF() * 0.5);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

MiddleCutText::MiddleCutText(QString whole, const QFont& font, QColor color, QWidget* parent)
    : QLabel(parent), whole_(std::move(whole))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setText(whole_);
}

void MiddleCutText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(whole_, Qt::ElideMiddle, width()));
}

} // namespace tarvel
