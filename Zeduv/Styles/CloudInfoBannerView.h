#pragma once
// The rounded note under a style's prompt that says styles run in the cloud: a premium tint
// at 10 %, its border at 28 %, corners of 11. It grows with its text and is at least 30 high.
#include <QWidget>

namespace zeduv {

class KitLabel;

class CloudInfoBannerView : public QWidget {
    Q_OBJECT
public:
    explicit CloudInfoBannerView(const QString& text, QWidget* parent = nullptr);
    KitLabel* star() const { return star_; }
    KitLabel* textLabel() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int textWidthFor(int width) const;
    KitLabel* star_;
    KitLabel* text_;
};

}  // namespace zeduv
