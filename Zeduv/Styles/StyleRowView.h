#pragma once
// The style card of the Transcription pane: the active AI style in a menu, with the look of
// the cloud state (no key, enabled, a rewrite running, the last rewrite failed). Without a
// usable key the card is flat, shows "builtin.none" whatever is active, and a click anywhere
// on it (or on the banner under it) asks for a key.
//
// Built with the style store, the cloud state and the get-key action, the card renders
// itself: at construction, on every change of the cloud state (with the fade when the state
// changes) and on every "Zeduv.aiStylesDidChange". By default "Manage styles" posts
// "Zeduv.openStylesWindow" and a pick in the menu makes that style active; a host may replace
// either callback. Main thread only.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "kit/StyleRowState.h"
#include "platform/core/Notifications.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;

namespace zeduv {

class AIStylesService;
class CloudAvailability;
class StyleCardBackground;
class VLBanner;
class VLSelect;

class StyleRowView : public QWidget {
    Q_OBJECT
public:
    // availability may be null: the host then calls render itself.
    StyleRowView(AIStylesService& stylesService, CloudAvailability* availability, std::function<void()> onGetKey,
                 QWidget* parent = nullptr);

    std::function<void()> onGetKey;
    std::function<void()> onManageStyles;
    std::function<void(const std::string&)> onSelectStyle;

    // Rebuilds the card for the state; fades the new content in over 0.18 s when animated,
    // the state changed and Reduce Motion is off.
    void render(kit::StyleRowState state, bool animated);

    kit::StyleRowState state() const { return state_; }
    const std::vector<std::string>& styleIDs() const { return styleIDs_; }
    const QStringList& styleTitles() const { return styleTitles_; }
    // The pieces of the content now shown (null when the state has none).
    QWidget* content() const { return content_; }
    StyleCardBackground* card() const { return card_; }
    VLSelect* menu() const { return menu_; }
    VLBanner* noKeyBanner() const { return noKeyBanner_; }
    VLBanner* errorBanner() const { return errorBanner_; }
    // The content's opacity as drawn now (1 when no fade runs).
    double contentOpacity() const;
    const KeyedAnimations& animations() const { return animations_; }
    static constexpr const char* fadeKey = "fade";
    static constexpr int fadeMs = 180;

private:
    void rebuildLists();
    QWidget* buildContent();
    QWidget* buildCard();
    QWidget* buildHeaderRow();
    std::string activeStyleID() const;

    AIStylesService& stylesService_;
    CloudAvailability* availability_;
    kit::StyleRowState state_ = kit::StyleRowState::noKey;
    QStringList styleTitles_;
    std::vector<std::string> styleIDs_;
    QPointer<QWidget> content_;
    StyleCardBackground* card_ = nullptr;
    VLSelect* menu_ = nullptr;
    VLBanner* noKeyBanner_ = nullptr;
    VLBanner* errorBanner_ = nullptr;
    QPointer<QGraphicsOpacityEffect> fade_;
    KeyedAnimations animations_;
    platform::core::NotificationCenter::Observer stylesObserver_;
};

}  // namespace zeduv
