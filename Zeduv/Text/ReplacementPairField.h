#pragma once
// The two-sided entry of a replacement rule: heard text on the left, write text on the right,
// an arrow between them and a character counter behind each side. Three looks: `pill` (the
// add row of the rules section), `inline` (a rule row's editor) and `orb` (the orb's add
// popover). It validates nothing: it caps each side at 120 characters (grapheme clusters),
// shows the counters, colours arrow and outline, turns Return, Tab and Escape into callbacks
// and reports focus changes. Its owner checks the pair and sets `warningTint`.
//
// "Focus" is the window's own focus widget: another application taking the keyboard leaves
// it as it is, so switching away neither commits an inline edit nor reports a loss.
#include "Zeduv/Interface/DynamicColor.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class KitLabel;

class ReplacementPairField : public QWidget {
public:
    enum class Style { pill, inline_, orb };

    explicit ReplacementPairField(Style style, QWidget* parent = nullptr);

    std::function<void()> onSubmit;
    std::function<void()> onChange;
    std::function<void()> onCancel;
    std::function<void()> onFocusLost;  // inline style only
    std::function<void(bool)> onFocusChanged;

    QLineEdit* const heardField;
    QLineEdit* const writeField;
    KitLabel* const arrow;
    KitLabel* const heardCounter;
    KitLabel* const writeCounter;
    QWidget* heardPlate() const { return heardPlate_; }
    QWidget* writePlate() const { return writePlate_; }

    Style style() const { return style_; }
    bool isFocused() const { return focused_; }
    const std::optional<DynamicColor>& warningTint() const { return warningTint_; }
    void setWarningTint(std::optional<DynamicColor> tint);

    // Both sides hold something after trimming.
    bool isComplete() const;
    // The heard field is the window's focus widget.
    bool heardHasFocus() const;
    // Brings both counters up to date; owners call it after setting the texts themselves.
    void refreshCounter();
    // Recomputes isFocused and reports a change; owners call it after moving the focus.
    void focusChanged();
    // Focuses the heard side for a point left of the arrow's centre, else the write side.
    void focusSide(QPointF at);
    // Accessibility help of both fields (nullopt clears it).
    void setSideHelp(const std::optional<QString>& help);

    // What the paint code and the arrow use, readable for owners and tests.
    DynamicColor arrowColor() const;
    double lineWidth() const;
    QColor fillColor() const;
    QColor borderColor() const;
    static int sideLimit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited(QLineEdit* field);
    bool handleKey(QLineEdit* field, int key);
    void recolorArrow();
    void layoutContents();
    bool fieldHasFocus(const QLineEdit* field) const;

    Style style_;
    QWidget* heardPlate_ = nullptr;
    QWidget* writePlate_ = nullptr;
    bool focused_ = false;
    std::optional<DynamicColor> warningTint_;
};

}  // namespace zeduv
