#pragma once
// A scroll area meant to sit inside another one (a settings pane). A trackpad swipe
// (pixel deltas) moves it sideways and vertically as far as its content allows and hands the
// rest of a vertical swipe to the enclosing scroll area; wheel notches (angle deltas only)
// that it cannot use go to the enclosing one too, so the pane keeps scrolling under the
// pointer. The enclosing scroll area is the nearest one among the parents.
#include <QScrollArea>

namespace zeduv {

class VLScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit VLScrollView(QWidget* parent = nullptr);

    // The nearest scroll area around this one, or nullptr.
    QAbstractScrollArea* enclosingScrollArea() const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void preciseScroll(QWheelEvent* event, QAbstractScrollArea* outer);
    void notchScroll(QWheelEvent* event, QAbstractScrollArea* outer);
};

}  // namespace zeduv
