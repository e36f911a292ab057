#pragma once
// What the history window shows in place of the card row when there is nothing to show: an
// icon, a title and a subtitle, centred, for one of four states (no search results, an empty
// folder, the first run, an empty trash). Each configure fully replaces the previous icon and
// texts. Its colours are fixed and do not follow the appearance.
#include <QWidget>

#include <string>
#include <variant>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class KitLabel;

class HistoryEmptyStateView : public QWidget {
public:
    struct NoResults {
        std::string query;
    };
    struct EmptyFolder {
        std::string name;
        double hue = 0;
    };
    struct FirstRun {};
    struct EmptyTrash {};
    using State = std::variant<NoResults, EmptyFolder, FirstRun, EmptyTrash>;

    explicit HistoryEmptyStateView(QWidget* parent = nullptr);

    void configure(const State& state);

    // Where the trash retention days are read (the user's settings unless a test sets one).
    const platform::core::Defaults* defaults = nullptr;

    // The stack's views, top to bottom: icon, title, subtitle.
    const std::vector<QWidget*>& arrangedViews() const { return arranged_; }
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* subtitleLabel() const { return subtitleLabel_; }
    QWidget* icon() const { return arranged_.empty() ? nullptr : arranged_.front(); }

    static constexpr int spacing = 9;
    static constexpr int iconSpacing = 11;
    static constexpr int subtitleMaxWidth = 360;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutStack();

    std::vector<QWidget*> arranged_;
    KitLabel* titleLabel_;
    KitLabel* subtitleLabel_;
};

// The first run's icon: the application icon in a ring of the comet colours (a conic
// gradient, clear for the first 35 % of the turn), 52 x 52.
class CometIconView : public QWidget {
public:
    explicit CometIconView(QWidget* parent = nullptr);
    bool hasAppIcon() const { return !icon_.isNull(); }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage icon_;
};

// An empty folder's pill: the folder's name on its chip colour, 22 high, at most 280 wide.
class FolderPillView : public QWidget {
public:
    FolderPillView(const std::string& name, double hue, QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    QColor fillColor() const { return fill_; }
    QSize sizeHint() const override;
    // The name as painted: cut with "…" once the pill is at its widest.
    QString shownName() const;
    static constexpr int maxWidth = 280;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString name_;
    QColor fill_;
    QColor textColor_;
};

}  // namespace zeduv
