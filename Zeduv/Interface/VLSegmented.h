#pragma once
// A row of text segments with a pill sliding behind the selected one. A click on another
// segment selects it, slides the pill (0.18 s ease-out, a jump under Reduce Motion) and calls
// onChange, then emits selectionChanged(). An index outside the segments shows no pill.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class VLSegmented : public QWidget {
    Q_OBJECT
public:
    explicit VLSegmented(const QStringList& items, int selectedIndex = 0, QWidget* parent = nullptr);

    std::function<void(int)> onChange;

    int selectedIndex() const { return selectedIndex_; }
    // From code: moves the pill without animation and calls nothing.
    void setSelectedIndex(int index);
    const QStringList& titles() const { return titles_; }

    // Each segment's frame and its preferred width (title plus padding).
    QRectF segmentRect(int index) const;
    double preferredWidth(int index) const;
    // The pill as drawn now; none when no segment is selected.
    std::optional<QRectF> pillRect() const;
    const KeyedAnimations& animations() const { return animations_; }

    static constexpr const char* pillKey = "pill";

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;
    void layoutPill(bool animated);
    void segmentClicked(int index);

    QStringList titles_;
    int selectedIndex_ = 0;
    std::optional<QRectF> pill_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
