#pragma once
// A selectable row of a single-choice list in a card: a radio mark, a title and an
// optional favourite star. A click reports the row's id; the owner rebuilds the list (the
// row never changes its own selection). The row keeps its hover look true while its scroll
// area moves under a resting pointer.
#include "Zeduv/Interface/ChromaFillView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QScrollBar;

namespace zeduv {

class KitLabel;

// The radio mark: an accent disc with a check when selected, else a ring (#7d76a8 while
// hovered, #4a4380 otherwise).
class RadioCircle : public QWidget {
public:
    explicit RadioCircle(QWidget* parent = nullptr);
    bool selected = false;
    bool hovering = false;

protected:
    void paintEvent(QPaintEvent*) override;
};

class ChromaRadioRow : public QWidget {
public:
    ChromaRadioRow(QString id, const QString& title, bool selected, bool showFavorite = false, bool favorite = false,
                   QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    std::function<void(const QString&)> onSelect;
    std::function<void(const QString&)> onFavorite;

    bool isSelected() const { return selected_; }
    bool isHovering() const { return hovering_; }
    // The corners that take rowRadius (a card sets them by the row's place in it).
    void setRowCorners(RowCorners corners, double radius);
    RowCorners rowCorners() const { return corners_; }
    double rowRadius() const { return radius_; }

    RadioCircle* circle() const { return circle_; }
    KitLabel* label() const { return label_; }
    QAbstractButton* star() const { return star_; }
    // The colour behind the row now (transparent when plain).
    QColor backgroundColor() const;

    // Re-reads the pointer against the bounds (the scroll area moved under it).
    void scrollHoverSync();
    // Where the pointer is, in global coordinates; tests replace it.
    static std::function<QPoint()>& pointerSource();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void watchScrolling();

    QString id_;
    bool selected_;
    bool hovering_ = false;
    RowCorners corners_;
    double radius_ = 14;
    RadioCircle* circle_;
    KitLabel* label_;
    QAbstractButton* star_ = nullptr;
    QPointer<QScrollBar> watched_;
    QMetaObject::Connection watch_;
};

}  // namespace zeduv
