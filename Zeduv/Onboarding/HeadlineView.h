#pragma once
// The welcome headline: a first line and a second line whose end is painted with the comet
// gradient through a mask of its glyphs. Sized by HeadlineLayout for its width; right to
// left text is right-aligned.
#include "Zeduv/Onboarding/HeadlineLayout.h"

#include <QSize>
#include <QWidget>

#include <optional>

namespace zeduv {

class HeadlineView : public QWidget {
    Q_OBJECT
public:
    HeadlineView(QString line1, QString plain, QString accent, QWidget* parent = nullptr);

    bool isRTL() const { return isRTL_; }
    const std::optional<HeadlineLayout>& cachedLayout() const { return cachedLayout_; }
    double laidOutWidth() const { return laidOutWidth_; }
    HeadlineLayout computeLayout(double maxWidth) const;

    // The accent mask's pixel size for a segment `w` wide in a view `height` high drawn at
    // `scale` (its own clamp: not positive or not finite → 2; then 1…4).
    static QSize maskPixelSize(double w, double height, double scale);
    // Where a line starts: 0, or right-aligned for right-to-left text.
    double lineStart(const HeadlineLine& line, double size) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void drawAccent(QPainter& p, const QString& text, double x, double baseline, double w, const QFont& font);

    QString line1_;
    QString plain_;
    QString accent_;
    std::optional<HeadlineLayout> cachedLayout_;
    double laidOutWidth_ = -1;
    bool isRTL_ = false;
};

}  // namespace zeduv
