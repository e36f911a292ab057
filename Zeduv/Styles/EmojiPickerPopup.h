#pragma once
// The emoji picker of the emoji tile, standing in for a character palette (which the Linux
// desktops do not offer to applications): a popup with a grid of common emoji and a field
// for any other text (typed, pasted, or from the input method). Choosing a cell or pressing
// Return in the field hands the text to onPick and closes the popup; the tile's sink rule
// decides what is kept.
#include <QFrame>
#include <QStringList>

#include <functional>
#include <vector>

namespace zeduv {

class VLPillField;

class EmojiPickerPopup : public QFrame {
    Q_OBJECT
public:
    explicit EmojiPickerPopup(QWidget* parent = nullptr);

    std::function<void(const QString&)> onPick;

    static const QStringList& commonEmoji();
    VLPillField* field() const { return field_; }
    // The cell's text, as a click on it.
    void pickCell(int index);
    // Places the popup under `anchor` (kept on its screen) and shows it.
    void popUp(QWidget* anchor);

    static constexpr int columns = 8;
    static constexpr int cell = 32;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect cellRect(int index) const;
    int cellAt(const QPoint& point) const;
    void deliver(const QString& text);

    VLPillField* field_;
    int hovered_ = -1;
};

}  // namespace zeduv
