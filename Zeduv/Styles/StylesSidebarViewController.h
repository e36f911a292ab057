#pragma once
// The styles window's sidebar: a heading, the built-in and custom styles under two captions,
// and the add button. A click on a row asks canSwitchAway first (unless the row is already
// highlighted) and then reports the selection through onSelect. The selection lives here
// only; it is not the active style of dictation. Main thread only.
#include "Zeduv/Styles/StylesSelection.h"
#include "kit/AIStyle.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace zeduv {

class AIStylesService;
class StyleSidebarRow;
class VLButton;

class StylesSidebarViewController {
public:
    StylesSidebarViewController(AIStylesService& stylesService, std::function<void(const StylesSelection&)> onSelect,
                                std::function<void()> onAddCustom);
    ~StylesSidebarViewController();
    StylesSidebarViewController(const StylesSidebarViewController&) = delete;
    StylesSidebarViewController& operator=(const StylesSidebarViewController&) = delete;

    // The pane, built on first use.
    QWidget* view();

    std::function<bool()> canSwitchAway = [] { return true; };
    // Where selections are looked up; owners refresh it before each rebuild.
    std::vector<kit::AIStyle> styles;
    const std::optional<std::string>& selectedStyleID() const { return selectedStyleID_; }

    // The built-in styles followed by the custom styles, in `styles`.
    void reloadStyles();
    void rebuildRows();
    void selectFirstAvailable();
    void selectAfterDeletion();
    void reselectCurrentForRefresh();
    void select(const std::string& styleID);

    const std::map<std::string, StyleSidebarRow*>& rowsByStyleID() const { return rowsByStyleID_; }
    VLButton* ctaButton() const { return ctaButton_; }
    // The captions now shown, in order.
    std::vector<QString> captions() const;

private:
    void loadView();
    void addCaption(const QString& text, int topGap);
    void rowClicked(const kit::AIStyle& style);
    void choose(const kit::AIStyle& style);
    void applyHighlight();
    const kit::AIStyle* find(const std::string& id) const;

    AIStylesService& stylesService_;
    std::function<void(const StylesSelection&)> onSelect_;
    std::function<void()> onAddCustom_;
    std::optional<std::string> selectedStyleID_;
    QPointer<QWidget> view_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listStack_ = nullptr;
    VLButton* ctaButton_ = nullptr;
    std::map<std::string, StyleSidebarRow*> rowsByStyleID_;
    std::vector<QWidget*> captionViews_;
    std::shared_ptr<StylesSidebarViewController*> self_ = std::make_shared<StylesSidebarViewController*>(this);
};

}  // namespace zeduv
