#pragma once
// The round dashed "+" chip at the end of the history window's folder bar (26 x 26: a
// dashed circle of diameter 24). Selecting it starts adding a folder (the host's part).
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <memory>

namespace zeduv {

class FolderAddChipView : public QWidget {
public:
    static constexpr const char* identifier = "FolderAddChipView";

    explicit FolderAddChipView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }

    // The dashed capsule: the bounds inset by 1, corner radii half its height.
    QPainterPath borderPath() const;
    QRectF iconRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const QImage> plus_;
};

}  // namespace zeduv
