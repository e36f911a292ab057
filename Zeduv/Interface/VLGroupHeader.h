#pragma once
// A pane title (screen level) or a group heading (group level), with an optional caption
// of at most two lines under it. Titles wrap; their line height is 1.35 times the size.
#include <QFont>
#include <QWidget>

namespace zeduv {

class KitLabel;

class VLGroupHeader : public QWidget {
public:
    enum class Level { screen, group };
    static QFont font(Level level);
    static double lineHeight(Level level);

    // An empty caption gives no caption label.
    VLGroupHeader(Level level, const QString& title, const QString& line = {}, QWidget* parent = nullptr);

    Level level() const { return level_; }
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* lineLabel() const { return lineLabel_; }

private:
    Level level_;
    KitLabel* titleLabel_;
    KitLabel* lineLabel_ = nullptr;
};

}  // namespace zeduv
