#pragma once
// The orb's AI-style picker: the user's styles, the built-in ones and "new style", picked by
// pointer or keyboard (Up, Down, Return or keypad Enter, Ctrl+0 to Ctrl+3; Command is Ctrl
// here). It holds no text field but needs the keys, so it takes the keyboard focus while it
// shows and gives it back when it goes. Without a cloud key every style but "none" is dimmed,
// and picking one asks for the key instead. Its rows are rebuilt at every showing.
#include "Zeduv/Interface/VLOrbPopover.h"
#include "Zeduv/Overlay/StylePickerRowView.h"
#include "kit/StylePickerModel.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace zeduv {

class QuickAccessStylePopover : public VLOrbPopover {
public:
    QuickAccessStylePopover();

    std::function<std::vector<kit::StylePickerStyle>()> customs;
    std::function<std::vector<kit::StylePickerStyle>()> builtIns;
    std::function<std::string()> activeStyleID;
    std::function<kit::StyleRowState()> availability;
    std::string noneID = "builtin.none";
    std::function<void(const std::string&)> onSelectStyle;
    std::function<void()> onCreateStyle;
    std::function<void()> onUpgradeRequested;

    void reload();

    const std::vector<kit::StylePickerRow>& rows() const { return rows_; }
    std::optional<int> highlighted() const { return highlighted_; }
    StylePickerRowView* rowView(int index) const;
    // The badge on the built-in header without a cloud key, else null.
    QWidget* noKeyBadge() const { return noKeyBadge_; }

protected:
    void popoverWillShow() override { reload(); }
    std::vector<QWidget*> cascadeViews() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate(const std::string& id, bool dimmed);
    void createStyle();
    void highlightActiveRow();
    void activateHighlightedRow();
    void moveHighlight(kit::StylePickerNavDirection direction);
    bool handleShortcut(QKeyEvent* event);

    QVBoxLayout* stack_ = nullptr;
    std::vector<kit::StylePickerRow> rows_;
    std::map<int, StylePickerRowView*> rowViews_;
    std::optional<int> highlighted_;
    QWidget* noKeyBadge_ = nullptr;
};

}  // namespace zeduv
