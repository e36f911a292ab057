#pragma once
// A split view whose halves meet without a line: the divider is 0 wide, clear, and draws
// nothing. Panes are added with a minimum and an optional maximum thickness; none collapses.
// "Vertical" is the design's sense: a vertical divider, the panes side by side.
#include <QColor>
#include <QSplitter>

#include <optional>

namespace zeduv {

class ChromaSplitView : public QSplitter {
public:
    explicit ChromaSplitView(QWidget* parent = nullptr);

    int dividerThickness() const { return 0; }
    QColor dividerColor() const { return Qt::transparent; }

    void setVertical(bool vertical);
    bool isVertical() const { return orientation() == Qt::Horizontal; }

    // Appends a pane that is at least `minimumThickness` (and at most `maximumThickness`)
    // along the split and never collapses.
    void addPane(QWidget* pane, int minimumThickness, std::optional<int> maximumThickness = std::nullopt);

protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace zeduv
