#pragma once
// The one push button of every window: a pill with a centred title in one of seven looks and
// four sizes, an optional arrow, an optional inline ring spinner while working. A click calls
// onClick, then emits clicked() (when the button still exists).
#include "Zeduv/Interface/DynamicColor.h"
#include "kit/ControlMetrics.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class ShadowCompanion;
class VLSpinnerRing;

class VLButton : public QWidget {
    Q_OBJECT
public:
    enum class Style { primary, secondary, destructive, upgrade, comet, link, outline };
    using Size = kit::ButtonSize;
    enum class Arrow { none, leading, trailing };

    VLButton(const QString& title, Style style, Size size, QWidget* parent = nullptr);
    ~VLButton() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    Style style() const { return style_; }
    void setStyle(Style style);
    Arrow arrow() const { return arrow_; }
    void setArrow(Arrow arrow);
    Size buttonSize() const { return size_; }
    bool isWorking() const { return working_; }
    // Shows and turns the inline ring while working; hover, press and click are off.
    void setWorking(bool working);

    std::function<void()> onClick;

    const std::optional<DynamicColor>& titleColorOverride() const { return titleColorOverride_; }
    void setTitleColorOverride(std::optional<DynamicColor> color);
    const std::optional<DynamicColor>& fillOverride() const { return fillOverride_; }
    void setFillOverride(std::optional<DynamicColor> color);
    std::optional<double> cornerRadiusOverride() const { return cornerRadiusOverride_; }
    void setCornerRadiusOverride(std::optional<double> radius);

    // Where the glow is painted from: an ancestor with room around the button, for a button
    // whose parent ends at its edge (the glow would be cut there). The parent when unset.
    void setGlowHost(QWidget* host);
    ShadowCompanion* glowPainter() const;

    // Recomputes the title colour (and the inline spinner's) from the state.
    void updateLabelColor();

    // What the paint code draws, readable for owners and tests.
    bool isHovering() const { return hovering_; }
    bool isPressed() const { return pressed_; }
    QString displayedTitle() const;  // with the arrow and the "✦ " prefix
    // The title as drawn at the current width: a title too long for it ends in "…".
    QString paintedTitle() const;
    QFont titleFont() const;
    double cornerRadius() const;
    // The solid fill; nullopt for the comet gradient of the upgrade and comet styles.
    std::optional<QColor> fillColor() const;
    double cometOpacity() const;  // of the gradient fill
    QColor titleColor() const;
    struct Glow {
        double radius = 0;
        double opacity = 0;  // 0: no glow
    };
    Glow glow() const;
    QSizeF titleSize() const;  // the measured title, arrow included
    VLSpinnerRing* spinner() const { return spinner_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Run {
        QString text;
        QFont font;
    };
    std::vector<Run> titleRuns() const;
    // The runs fitted to `width`: the title run elided, the arrows kept.
    std::vector<Run> fittedRuns(double width) const;
    double titleFrameWidth() const;
    bool interactive() const;
    void titleChanged();
    void layoutContents();
    void updateGlow();
    DynamicColor baseTitleColor() const;

    Size size_;
    Style style_;
    QString title_;
    Arrow arrow_ = Arrow::none;
    bool working_ = false;
    std::optional<DynamicColor> titleColorOverride_;
    std::optional<DynamicColor> fillOverride_;
    std::optional<double> cornerRadiusOverride_;
    VLSpinnerRing* spinner_ = nullptr;
    bool hovering_ = false;
    bool pressed_ = false;
    QPointer<ShadowCompanion> glowPainter_;  // behind the button, in its parent or glow host
    QPointer<QWidget> glowHost_;
};

}  // namespace zeduv
