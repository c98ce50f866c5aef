#pragma once

// The container every page lays its content out in: a column with the panel's margins, in a
// vertical scroll view whose scroll bar lies over the page's edge and takes none of its width; in
// the screenshot mode without scrolling, showing the page's top, clipped.

#include <QWidget>

class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace tarvel {

// A thin thumb laid over the right edge of a scroll view, standing in for its own scroll bar (which
// stays hidden and keeps the range): shown only while there is something to scroll, wider under
// the pointer, and dragged or clicked like a scroll bar.
class OverlayScrollBar : public QWidget {
    Q_OBJECT

public:
    OverlayScrollBar(QScrollBar& bar, QWidget* parent);

    static constexpr int width = 10;
    // Where the thumb is drawn; empty while there is nothing to scroll.
    QRectF thumb() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    void dragTo(qreal y);

    QScrollBar& bar_;
    qreal grip_ = -1; // where in the thumb a drag holds it; negative when not dragging
    bool hovered_ = false;
};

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
    OverlayScrollBar* overlayBar() const { return overlay_; }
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
    OverlayScrollBar* overlay_ = nullptr;
};

} // namespace tarvel
