#pragma once
// The vertical stack of rule rows inside the rules card, with the separators its owner puts
// between them. It gives the rows their hover look from where the pointer is: on moves, on
// the wheel and whenever the enclosing scroll area scrolls (the content moves under a still
// pointer), while its window is active; in an inactive window no row is hovered.
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractScrollArea;
class QVBoxLayout;

namespace zeduv {

class ReplacementRowView;

class ReplacementListView : public QWidget {
public:
    explicit ReplacementListView(QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return stack_; }
    // The rows in order (the separators between them are skipped).
    std::vector<ReplacementRowView*> rows() const;
    // Commits every other row that is editing: a saved one closes, a refused one stays open.
    void closeEditors(ReplacementRowView* except);
    // Gives each row that is not editing the hover look when the point (in the window's
    // coordinates) lies in the visible part of it, and takes it away otherwise.
    void sweep(QPointF windowPoint);
    void clearHover();
    // Sweeps with the pointer's current place when the window is active, else clears.
    void refreshHover();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void watchScrollArea();

    QVBoxLayout* stack_;
    QPointer<QAbstractScrollArea> scrollArea_;
};

}  // namespace zeduv
