#pragma once
// A slider of labelled steps: an optional title on the left, the chosen step's text on the
// right, the slider under them and the step labels under its track. It reports every step
// it passes (onChange) and the step it comes to rest on when the mouse button or the key
// that moved it is released (onSettle), so an owner can act once per gesture.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zeduv {

class KitLabel;
class VLSlider;

class ChromaDiscreteSlider : public QWidget {
public:
    ChromaDiscreteSlider(QStringList labels, int selectedIndex, std::optional<QString> title = std::nullopt,
                         QWidget* parent = nullptr);

    std::function<void(int)> onChange;
    std::function<void(int)> onSettle;

    const QStringList& labels() const { return labels_; }
    VLSlider* slider() const { return slider_; }
    KitLabel* valueBadge() const { return valueBadge_; }
    KitLabel* titleLabel() const { return titleLabel_; }
    const std::vector<KitLabel*>& stepLabels() const { return stepLabels_; }

    // The step the slider is on.
    int selectedIndex() const;
    // Moves the slider from code (nothing is reported) and shows the step's text.
    void setSelectedIndex(int index);
    // Shows other text in the badge until the slider next moves.
    void setBadgeText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString labelAt(int index) const;
    void reported(double value);
    void layoutContents();
    int lastStep() const;

    QStringList labels_;
    VLSlider* slider_;
    KitLabel* valueBadge_;
    KitLabel* titleLabel_ = nullptr;
    std::vector<KitLabel*> stepLabels_;
    bool movedSinceSettle_ = false;
};

}  // namespace zeduv
