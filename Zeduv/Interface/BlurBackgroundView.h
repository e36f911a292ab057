#pragma once
// A rounded background that darkens what lies behind its window with a violet-black tint
// (#171432). X11 has no portable behind-window blur: where the compositor offers one
// (KWin's _KDE_NET_WM_BLUR_BEHIND_REGION) the window asks for it and the tint keeps the
// design's 0.94; elsewhere a denser tint stands in (opaque without a compositor).
#include <QWidget>

namespace zeduv {

class BlurBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit BlurBackgroundView(QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // The tint's alpha for what the desktop offers.
    static double tintAlpha(bool blurBehind, bool composited);
    // Whether the running compositor blurs behind windows that ask for it.
    static bool blurBehindAvailable();
    bool isBlurringBehind() const { return blurring_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void requestBlurBehind();
    double cornerRadius_ = 28;
    bool blurring_ = false;
};

}  // namespace zeduv
