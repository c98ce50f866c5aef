#pragma once

// The container every page lays its content out in: a column with the panel's margins, in a
// vertical scroll view; in the screenshot mode without scrolling, showing the page's top, clipped.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tarvel {

class PageScroll : public QWidget {
    Q_OBJECT

public:
    enum class Mode { scrolling, still };

    // The mode follows the screenshot mode unless given.
    explicit PageScroll(QWidget* parent = nullptr);
    PageScroll(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void add(QWidget* widget);
    QVBoxLayout& column() const { return *column_; }
    QWidget& body() const { return *body_; }
    // None in the still mode.
    QScrollArea* scrollArea() const { return scroll_; }
    // Scrolls, once the column has made room for it, until `widget` (in the column) is in view.
    void reveal(QWidget& widget);

    static Mode processMode();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeStillBody();

    Mode mode_;
    QWidget* body_;
    QVBoxLayout* column_;
    QScrollArea* scroll_ = nullptr;
};

} // namespace tarvel
