#pragma once
// The one-line text entry of the kit: a capsule around a borderless QLineEdit (`textField`),
// with an optional leading symbol, an accent border while focused and an optional warning
// border that wins over focus. onChange follows the user's edits only, onSubmit follows
// Return, onFocusChange follows focus in and out. onCommit gives the text once it is whole:
// on a paste (any edit that inserts more than one character at once), on Return, and on
// leaving the field after an edit; never per typed character. A click on the margin focuses
// the field.
#include "Zeduv/Interface/DynamicColor.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class VLPillField : public QWidget {
    Q_OBJECT
public:
    explicit VLPillField(const QString& placeholder, std::optional<QString> symbol = std::nullopt,
                         QWidget* parent = nullptr);

    std::function<void()> onSubmit;
    std::function<void(const QString&)> onChange;
    std::function<void(bool)> onFocusChange;
    std::function<void(const QString&)> onCommit;

    // Owners read and set its text and may replace its font.
    QLineEdit* const textField;

    const QString& placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& text);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    QFont::Weight fontWeight() const { return fontWeight_; }
    void setFontWeight(QFont::Weight weight);
    QFont placeholderFont() const;  // always regular weight
    const std::optional<DynamicColor>& focusedBackground() const { return focusedBackground_; }
    void setFocusedBackground(std::optional<DynamicColor> color);
    std::optional<double> cornerRadiusOverride() const { return cornerRadiusOverride_; }
    void setCornerRadiusOverride(std::optional<double> radius);
    bool showsRestingBorder() const { return showsRestingBorder_; }
    void setShowsRestingBorder(bool shows);
    const std::optional<DynamicColor>& warningTint() const { return warningTint_; }
    void setWarningTint(std::optional<DynamicColor> color);
    // The whole field drawn at this opacity (a locked field is dimmed), painted by the field
    // itself: a graphics effect would draw it elsewhere in pictures of the window.
    double contentOpacity() const { return contentOpacity_; }
    void setContentOpacity(double opacity);
    // Bullets in place of the characters, for secrets (an API key); copying is refused.
    void setSecret(bool secret);

    // Recomputes the focus look from `window`'s focus widget (none: not focused); reports a
    // change once through onFocusChange.
    void refreshFocus(QWidget* window);
    bool isFocused() const { return focused_; }

    // What the paint code draws.
    double cornerRadius() const;
    QColor fillColor() const;
    struct Border {
        double width = 0;
        QColor color;
    };
    Border border() const;
    QWidget* iconView() const { return icon_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFont();
    void layoutContents();
    void setFocused(bool focused, bool always);
    void commit();

    QString placeholder_;
    double fontSize_ = 12;
    QFont::Weight fontWeight_ = QFont::Normal;
    std::optional<DynamicColor> focusedBackground_;
    std::optional<double> cornerRadiusOverride_;
    bool showsRestingBorder_ = false;
    std::optional<DynamicColor> warningTint_;
    bool focused_ = false;
    double contentOpacity_ = 1;
    QWidget* icon_ = nullptr;
    // For onCommit: the text before the event being handled, whether that event pastes, and
    // whether the user edited since the last commit.
    QString textBeforeEvent_;
    bool pasting_ = false;
    bool editedSinceCommit_ = false;
};

}  // namespace zeduv
