#pragma once
// One row of the orb's style picker: a style (its emoji or symbol, its name, a check mark when
// it is the active one) or the new-style action. Filled while hovered or highlighted by the
// keyboard, tinted when active; a dimmed row (no cloud key) rests at 0.45 after the popover's
// cascade. The static builders make the header and divider views. Fixed colours: the orb's
// popovers are dark in both appearances.
#include "Zeduv/Interface/VLOrbPopoverCascading.h"
#include "kit/StylePickerRow.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class StylePickerRowView : public QWidget, public VLOrbPopoverCascading {
    Q_OBJECT
public:
    StylePickerRowView(kit::StylePickerRow row, std::function<void()> onClick, QWidget* parent = nullptr);

    const kit::StylePickerRow& row() const { return row_; }
    bool isHovered() const { return hovered_; }
    bool isHighlighted() const { return highlighted_; }
    void setHovered(bool hovered);
    void setHighlighted(bool highlighted);

    QColor backgroundColor() const;
    bool showsCheck() const;
    // The accessible name: the style's name, with ", <no key>" when dimmed.
    QString accessibleLabel() const;
    void press();

    double cascadeRestingAlpha() const override { return row_.isDimmed ? 0.45 : 1.0; }

    // A 16-high header: the title upper-cased for the locale, then the badge, else the hint.
    static QWidget* headerView(const QString& title, const std::optional<QString>& hint, QWidget* badge);
    // An 11-high line inset 9 on both sides.
    static QWidget* dividerView();

    QSize sizeHint() const override { return {200, 29}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    kit::StylePickerRow row_;
    std::function<void()> onClick_;
    bool hovered_ = false;
    bool highlighted_ = false;
};

}  // namespace zeduv
