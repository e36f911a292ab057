#pragma once
// The user's picked languages as numbered chips in cycle order, "→" between them and "↩"
// after the last, with the starting chip highlighted, a caption under them and an optional
// notice row above; a dashed empty state when nothing is picked. Chips are reordered by
// dragging, removed with their "✕" and (where the owner allows it) activated by a click.
//
// The strip knows nothing of the store: the owner passes the languages with setPicked and
// answers the callbacks by calling setPicked again. Rows run downwards (y grows down): the
// second row of chips lies below the first. Colours are fixed sRGB values.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Languages/StyledText.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace zeduv {

class BorderlessTextButton;
class InvitationChip;
class KitLabel;
class KitTimer;
class LanguageCycleChip;
class VLScrollView;

class LanguageCycleStripView : public QWidget {
public:
    struct Language {
        std::string code;
        QString name;
    };

    explicit LanguageCycleStripView(QWidget* parent = nullptr);
    ~LanguageCycleStripView() override;

    std::function<void(const std::string&)> onRemove;
    // When absent, chips have no activate action.
    std::function<void(const std::string&)> onActivate;
    bool showsHandles = false;
    bool showsInvitation = false;
    std::optional<QString> migrationNotice;
    std::function<void()> onMigrationDismissed;
    // The highlighted chip's code; none highlights the first chip.
    std::optional<std::string> activeCode;
    std::function<void(const std::vector<std::string>&)> onReorder;
    // Builds the caption from the active language's name; none gives the default caption.
    std::function<StyledText(const QString&)> captionProvider;

    void setPicked(std::vector<Language> picked, bool animated);
    // The caption becomes a dot and the text for `seconds`; a new flash replaces a running one.
    void flashCaption(const QString& text, const QColor& dotColor, const QColor& textColor, double seconds);
    static std::size_t insertionIndex(QPointF draggedCenter, const std::vector<QPointF>& otherCenters);

    // What is shown.
    const std::vector<Language>& picked() const { return picked_; }
    const std::vector<LanguageCycleChip*>& chips() const { return chips_; }
    const std::vector<QLabel*>& separators() const { return separators_; }
    InvitationChip* invitation() const { return invitation_; }
    const std::vector<std::string>& visualOrder() const { return visualOrder_; }
    LanguageCycleChip* chip(const std::string& code) const;
    bool isEmptyState() const { return empty_; }
    bool isNoticeShown() const { return noticeShown_; }
    QString noticeText() const;
    BorderlessTextButton* noticeButton() const { return noticeButton_; }
    StyledTextLabel* captionLabel() const { return captionLabel_; }
    bool isCaptionVisible() const;
    KitLabel* emptyTitle() const { return emptyTitle_; }
    KitLabel* emptyDetail() const { return emptyDetail_; }
    QColor borderColor() const;
    bool showsDashedBorder() const { return empty_; }
    // The viewport's height constraint: none in the empty state.
    std::optional<int> chipHostHeight() const;
    QWidget* chipHost() const { return chipHost_; }
    VLScrollView* chipScroll() const { return chipScroll_; }
    bool hasEdgeFade() const;
    KeyedAnimations& animations() { return animations_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild(bool animated);
    void rebuildNotice();
    void setCaption();
    StyledText defaultCaption(const QString& activeName) const;
    void dismissNotice();
    void layoutChips();
    void layoutCard();
    void place(QWidget* view, const QRect& target);
    void fadeOutGhost(LanguageCycleChip* chip);
    void beginDrag(LanguageCycleChip* chip);
    void dragChip(LanguageCycleChip* chip, QPointF translation);
    void endDrag();
    bool isFirstCode(const std::string& code) const;
    int hostHeightFor(int width) const;
    int noticeHeightFor(int width) const;
    std::vector<std::string> pickedCodes() const;

    std::vector<Language> picked_;
    std::vector<LanguageCycleChip*> chips_;
    std::vector<QLabel*> separators_;
    InvitationChip* invitation_ = nullptr;
    std::vector<std::string> visualOrder_;
    bool animatesLayout_ = false;
    bool empty_ = true;
    bool noticeShown_ = false;
    int hostHeight_ = 26;

    QWidget* noticeRow_;
    KitLabel* noticeLabel_ = nullptr;
    BorderlessTextButton* noticeButton_ = nullptr;
    VLScrollView* chipScroll_;
    QWidget* chipHost_;
    StyledTextLabel* captionLabel_;
    KitLabel* emptyTitle_;
    KitLabel* emptyDetail_;

    std::shared_ptr<KitTimer> captionFlash_;
    QPointer<LanguageCycleChip> dragging_;
    QPoint dragOrigin_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
