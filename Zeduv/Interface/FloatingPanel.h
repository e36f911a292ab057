#pragma once
// A frameless top-level panel that floats over other windows (status menu, orb, capsule,
// popovers, tooltips, status pill): Qt::Tool, on top, on every desktop, without taking focus
// unless asked. With a compositor it is translucent with rounded corners; without one it is
// opaque and clipped to its rounded shape by a window mask (never black corners); subclasses
// ask isTranslucent() when they paint. An X SHAPE input region lets clicks outside it pass
// through to the windows below.
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace zeduv {

class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // The X11 window type the window manager sees.
    enum class Kind { utility, popupMenu, dropdownMenu, tooltip, notification };

    struct Options {
        Kind kind = Kind::utility;
        bool takesFocus = false;    // a panel with a text field
        bool clickThrough = false;  // every click goes to the windows below
        double cornerRadius = 0;
    };

    explicit FloatingPanel(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return options_.cornerRadius; }
    // Translucent drawing is possible (a compositor runs).
    bool isTranslucent() const { return translucent_; }

    // Only this region (logical pixels) takes clicks; an empty region restores the whole panel.
    void setInputRegion(const QRegion& region);
    const QRegion& inputRegion() const { return inputRegion_; }

    // The shape in the panel's coordinates: shapeOutline() where a panel gives one, else the
    // rounded rectangle (subclasses with a shape of their own, such as a card with a tail
    // inside transparent margins, override it).
    virtual QRegion shapeRegion() const;
    // The same shape as an outline, for panels whose edge is a curve: on X11 it is cut at the
    // screen's own pixels, so a scaled screen (1.5, 2) shows a fine edge, not the logical
    // pixels' steps blown up. Empty (the default): shapeRegion() is used as it is.
    virtual QPainterPath shapeOutline() const;

    // Without a compositor nothing fades a panel: one at alpha 0 is cut away whole (an empty
    // X shape, so it shows nothing and takes no clicks); false gives it its shape back. With a
    // compositor the window's opacity does it and this changes nothing.
    void setCutAway(bool cutAway);
    bool isCutAway() const { return cutAway_; }

    // The _NET_WM_WINDOW_TYPE atom name of a kind.
    static const char* windowTypeName(Kind kind);

protected:
    // Clips the window to shapeRegion() when nothing blends its transparent parts.
    void applyShape();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyX11Properties();
    void applyInputShape();
    bool applyDeviceShape(const QPainterPath& outline);
    void clearDeviceShape();
    void compositorChanged(bool active);

    Options options_;
    bool translucent_ = true;
    QRegion inputRegion_;
    bool deviceShape_ = false;  // the X bounding shape was set here, not through Qt's mask
    bool cutAway_ = false;
};

}  // namespace zeduv
