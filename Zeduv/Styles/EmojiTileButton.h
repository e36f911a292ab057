#pragma once
// The square tile of the style editor that shows a style's emoji. On an editable tile a
// click focuses the tile's invisible input (`sink`) and opens the emoji picker; text typed
// while the tile has the focus, or chosen in the picker, goes through the sink rule (first
// character, plain ASCII dropped). The ✕ badge, shown while the pointer is over an editable
// tile with an emoji, removes it. onChange follows the user's changes only: setting `emoji`
// from code calls nothing. An accessible button valued by its emoji.
#include "Zeduv/Styles/EmojiPickerPopup.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QImage;

namespace zeduv {

class CaretlessTextField;
class ClearBadgeView;
class KitLabel;

class EmojiTileButton : public QWidget {
    Q_OBJECT
public:
    explicit EmojiTileButton(QWidget* parent = nullptr);
    ~EmojiTileButton() override;

    std::function<void(const std::optional<std::string>&)> onChange;

    const std::optional<std::string>& emoji() const { return emoji_; }
    // Clears the sink and refreshes the tile; calls nothing.
    void setEmoji(std::optional<std::string> emoji);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    KitLabel* glyphLabel() const { return glyphLabel_; }
    bool placeholderShown() const { return !emoji_; }
    ClearBadgeView* clearButton() const { return clearButton_; }
    CaretlessTextField* sink() const { return sink_; }
    bool isHovering() const { return hovering_; }
    // The picker opened by the last click while it is open.
    EmojiPickerPopup* picker() const { return picker_; }
    QColor backgroundColor() const;

    // A click: the sink takes the focus and, on the next turn of the event loop, the picker
    // opens. Nothing on a tile that is not editable.
    void press();
    // Runs the sink rule on the sink's text (called on every change of it).
    void sinkTextChanged();
    // Hover, as the pointer entering or leaving would set it.
    void setHovering(bool hovering);

    static constexpr int side = 46;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void updateGlyph();
    void updateBadge();
    void clearTapped();
    void openPicker();

    std::optional<std::string> emoji_;
    bool editable_ = true;
    KitLabel* glyphLabel_;
    ClearBadgeView* clearButton_;
    CaretlessTextField* sink_;
    std::shared_ptr<const QImage> placeholderImage_;
    bool hovering_ = false;
    bool pressed_ = false;
    QPointer<EmojiPickerPopup> picker_;
};

}  // namespace zeduv
