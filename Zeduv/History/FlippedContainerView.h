#pragma once
// The document of a card's text area: the text label 15 points below its top and above its
// bottom, as wide as the scroll area, as tall as the wrapped text needs. (Qt's y already
// grows downwards, so the text starts at the top of the document.)
#include <QWidget>

namespace zeduv {

class CardTextLabel;

class FlippedContainerView : public QWidget {
public:
    explicit FlippedContainerView(QWidget* parent = nullptr);

    static constexpr int inset = 15;
    CardTextLabel* label() const { return label_; }
    // Width to fill; the height follows the label.
    void fitToWidth(int width);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    CardTextLabel* label_;
};

}  // namespace zeduv
