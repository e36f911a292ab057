#pragma once
// The vertical scroller of a card's text: no scroll bars, no background, and a fade of 15
// points at the top and bottom edges (at most 45 % of the height each). The top of the area
// lies beside the card's meta row: once the text scrolls up under it, that strip is left clear
// and the top fade begins below it. When the text fits, wheel events go on to the card row
// instead of scrolling nothing.
#include <QScrollArea>

#include <array>

namespace zeduv {

class TextScrollView : public QScrollArea {
public:
    explicit TextScrollView(QWidget* parent = nullptr);

    struct FadeMask {
        bool applied = false;
        QRectF frame;
        std::array<float, 4> locations{0, 0, 1, 1};
    };
    const FadeMask& fadeMask() const { return fadeMask_; }
    // Sets the mask for the current height; false when nothing changed.
    bool updateFadeMask(double fadeHeight);
    // How many points at the area's top lie beside the meta row.
    void setCoveredTop(double points);
    double coveredTop() const { return coveredTop_; }
    // The fade as it stands at the current scroll position, as fractions of the height: clear
    // down to [0], opaque from [1] to [2], clear again at [3]. Unscrolled it is the mask's own.
    std::array<float, 4> fadeStops() const;

    // Whether the document fits (its height at most the viewport's + 0.5).
    bool textFits() const;
    // The scroll area around a view inside it, if any.
    static TextScrollView* enclosing(const QWidget* view);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    FadeMask fadeMask_;
    double coveredTop_ = 0;
};

}  // namespace zeduv
