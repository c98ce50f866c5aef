#pragma once

// The indeterminate progress ring: something runs and nobody knows for how long.

#include <QTimer>
#include <QWidget>

namespace tarvel {

class Spinner : public QWidget {
    Q_OBJECT

public:
    // A ring of `size` x `size`; it turns while shown.
    explicit Spinner(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer tick_;
    int size_;
    int angle_ = 0;
};

} // namespace tarvel
