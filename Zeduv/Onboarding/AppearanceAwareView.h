#pragma once
// A plain view that tells its owner when its effective appearance changes.
#include <QWidget>

#include <functional>

namespace zeduv {

class AppearanceAwareView : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceAwareView(QWidget* parent = nullptr);
    std::function<void()> onAppearanceChange;
    // Shown, hidden, moved, resized or given another parent.
    std::function<void()> onPlacementChange;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool lastDark_ = true;
    void checkAppearance();
};

}  // namespace zeduv
