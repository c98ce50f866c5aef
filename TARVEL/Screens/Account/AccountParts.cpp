/*
 * Keeps the whole text aside and, on each resize, shows it cut in the middle to fit the label's
 * width.
 */
#include "TARVEL/Screens/Account/AccountParts.hpp"


namespace tarvel {

MiddleCutText::MiddleCutText(QString whole, const QFont& font, QColor color, QWidget* parent)
    : QLabel(parent), whole_(std::move(whole))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    // An ignored width lets layouts squeeze the label narrower than its text, which gives the
    // eliding room to act.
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
