#pragma once
// The base of every settings pane: a surface with the pane's title (and subtitle) at the
// top and a vertically scrolling column under it, plus the builders panes fill the column
// with: group headers with their gaps, full-width rows, label-and-control rows, cards of
// rows with separators, and a bottom spacer. A pane overrides paneTitle(), paneSubtitle()
// and buildContent(); view() builds the tree on first use.
//
// Gaps: the column's spacing is 8; after a group header 12, before the next group 28.
// Those two are spacer items in the column, and rebuildContent() removes them with the rows.
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zeduv {

class ChromaCardView;
class ChromaSurfaceView;
class VLGroupHeader;

class ChromaPaneViewController {
public:
    ChromaPaneViewController() = default;
    virtual ~ChromaPaneViewController();
    ChromaPaneViewController(const ChromaPaneViewController&) = delete;
    ChromaPaneViewController& operator=(const ChromaPaneViewController&) = delete;

    // The pane's root view; built (with header and content) on the first call. The caller
    // that places it in a window takes it as a child; the controller never deletes a view
    // that has a parent.
    ChromaSurfaceView* view();
    bool isViewLoaded() const { return root_ != nullptr; }

    VLGroupHeader* header() const { return header_; }
    QVBoxLayout* contentStack() const { return contentStack_; }
    QScrollArea* paneScrollView() const { return scrollView_; }

    virtual QString paneTitle() const { return {}; }
    virtual QString paneSubtitle() const { return {}; }
    virtual void buildContent() {}

    // Rebuilds the header and every row (after the interface language changed). Safe to
    // call from a row's own click: the old views are dropped with deleteLater().
    void rebuildContent();

    void addRow(QWidget* view);
    VLGroupHeader* addGroup(const QString& title, const QString& line = {});
    void startUnnamedGroup();
    void addBottomSpacer(int height);
    // A row of a title, an optional subtitle (present even when empty: the two-line layout)
    // and a control on the right; not appended.
    QWidget* labeledRow(const QString& title, QWidget* control, std::optional<QString> subtitle = std::nullopt);
    // A card holding the rows with separators between them (inset from the leading edge);
    // radio rows get their corners by their place. Not appended.
    ChromaCardView* card(const std::vector<QWidget*>& rows, double separatorInset);

    // Every label below `view` may shrink; single-line read-only ones elide.
    static void letTheWindowDecideTheWidth(QWidget* view);

    // The widgets of the column, in order (spacers left out).
    std::vector<QWidget*> arrangedViews() const;
    // The spacing after an arranged view: 8, or its custom gap.
    int spacingAfter(QWidget* view) const;

private:
    void loadView();
    void buildHeader();
    void setCustomSpacing(QWidget* after, int spacing);
    int stretchIndex() const;

    ChromaSurfaceView* root_ = nullptr;
    VLGroupHeader* header_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    QWidget* document_ = nullptr;
    QVBoxLayout* contentStack_ = nullptr;
    QVBoxLayout* rootLayout_ = nullptr;
};

}  // namespace zeduv
