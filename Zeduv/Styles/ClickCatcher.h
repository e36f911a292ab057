#pragma once
// A transparent cover that turns the pointer into a pointing hand and calls onClick when a
// press on it is released inside it (released outside: nothing).
#include <QWidget>

#include <functional>

namespace zeduv {

class ClickCatcher : public QWidget {
    Q_OBJECT
public:
    explicit ClickCatcher(QWidget* parent = nullptr);
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace zeduv
