#pragma once
// One row of the quick-access language popover: a favourite language (a check mark when it is
// the current one) or the all-languages entry (a magnifying glass and the number of
// languages). The row draws itself, tracks hover and calls onClick on a release inside it;
// the popover decides what a click does. dividerView() is the thin line between the kinds.
#include "Zeduv/Languages/LanguageAccessibility.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace zeduv {

class LanguagePickerRowView : public QWidget, public AccessibleControl {
public:
    struct Kind {
        enum class Case { language, allLanguages };
        Case kind = Case::language;
        int count = 0;
        static Kind language() { return {}; }
        static Kind allLanguages(int count) { return {Case::allLanguages, count}; }
        friend bool operator==(const Kind&, const Kind&) = default;
    };

    static constexpr int rowHeight = 25;

    LanguagePickerRowView(const QString& name, bool isCurrent, Kind kind, std::function<void()> onClick,
                          QWidget* parent = nullptr);

    static QWidget* dividerView(QWidget* parent = nullptr);

    const Kind& kind() const { return kind_; }
    bool isCurrent() const { return isCurrent_; }
    bool isHovered() const { return isHovered_; }
    const QString& name() const { return name_; }
    QString countText() const;
    bool showsGlyph() const;
    QColor backgroundColor() const;
    QColor nameColor() const;
    QColor glyphColor() const;
    // The name as painted at the current width (cut with "…" before the count).
    QString displayedName() const;

    QAccessible::Role accessibleRole() const override;
    QString accessibleLabel() const override { return name_; }
    std::optional<int> accessibleValue() const override { return isCurrent_ ? 1 : 0; }
    void accessiblePress() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF nameRect() const;

    Kind kind_;
    bool isCurrent_;
    std::function<void()> onClick_;
    QString name_;
    std::shared_ptr<const QImage> glyph_;
    bool isHovered_ = false;
    bool pressed_ = false;
};

}  // namespace zeduv
