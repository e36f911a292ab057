#pragma once
// Whether a compositing manager runs on the X display (_NET_WM_CM_S<screen> has an owner):
// then windows can be translucent. Checked now and every two seconds while watched; other
// platforms (offscreen, Wayland) count as composited.
#include <QObject>
#include <QTimer>

namespace zeduv {

class CompositorWatch : public QObject {
    Q_OBJECT
public:
    static CompositorWatch& shared();
    bool isActive() const { return active_; }
    // Checks at once (a test that just started or stopped a compositor).
    void refresh();
    static bool queryDisplay();

Q_SIGNALS:
    void changed(bool active);

private:
    CompositorWatch();
    QTimer timer_;
    bool active_ = false;
};

}  // namespace zeduv
