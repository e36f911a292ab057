#pragma once
// A row's place in a column of its parent: the row itself reaches `room` further right and
// down than its place (a sibling laid over it), so the glow of its primary button is not cut
// at the row's edge. The slot owns the row.
#include <QPointer>
#include <QWidget>

namespace zeduv {

class GlowRoomSlot : public QWidget {
public:
    explicit GlowRoomSlot(QWidget* row);
    ~GlowRoomSlot() override;
    QSize sizeHint() const override;
    QWidget* row() const { return row_; }
    static constexpr int room = 14;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();
    QPointer<QWidget> row_;
};

}  // namespace zeduv
