/*
 * Builds and rebuilds the Transcription pane's style card. Each render discards the previous
 * content widget and builds a new one from StyleCardLook for the current state. buildContent
 * stacks the card, plus the premium banner in noKey. buildCard adds the header row, the hint or
 * error banner and the click cover. buildHeaderRow adds the leading glyph or spinner, the title,
 * the style menu and the trailing piece. The id and title lists are refilled before each build, so
 * the menu's indexes and onChange read the same order. Callbacks hold a QPointer to the view, so
 * calls arriving after it is deleted do nothing.
 */
#include "Zeduv/Styles/StyleRowView.h"

#include "Zeduv/Contracts/WindowRequests.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLCometSpinner.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Styles/ClickCatcher.h"
#include "Zeduv/Styles/StyleCardBackground.h"
#include "Zeduv/Styles/StyleCardLook.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// The same white in both appearances, so the title stays white on the gradient whatever the system
// theme.
const DynamicColor& white() {
    static const DynamicColor c = vlDynamic(Qt::white, Qt::white);
    return c;
}

const DynamicColor& hintInk() {
    static const DynamicColor c = vlDynamic(hexColor("#cbbdf0"), hexColor("#5f5890"));
    return c;
}

// Applies one alpha to both the dark and the light variant, so the result still follows the
// appearance. For example, 0.35 gives both variants 35% opacity.
DynamicColor dynamicWithAlpha(const DynamicColor& color, double alpha) {
    QColor d = color.dark(), l = color.light();
    d.setAlphaF(static_cast<float>(alpha));
    l.setAlphaF(static_cast<float>(alpha));
    return vlDynamic(d, l);
}

// Without a parent the label is reparented when a layout adds it to its widget.
KitLabel* rowLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr) {
    auto* l = new KitLabel(text, parent);
    l->setFont(font);
    l->setColor(color);
    return l;
}

}  // namespace

// The default callbacks are set before the availability check, so a host that renders by itself
// still gets them.
StyleRowView::StyleRowView(AIStylesService& stylesService, CloudAvailability* availability,
                           std::function<void()> getKey, QWidget* parent)
    : QWidget(parent), onGetKey(std::move(getKey)), stylesService_(stylesService), availability_(availability) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    onManageStyles = [] {
        platform::core::NotificationCenter::shared().post(openStylesWindowNotification);
    };
    // Captures the service by address and ignores the result of setActiveStyle; the card changes
    // only through a later render.
    onSelectStyle = [service = &stylesService_](const std::string& id) { (void)service->setActiveStyle(id); };
    // Without availability nothing observes and nothing renders: content_ stays null until the
    // host calls render.
    if (!availability_) return;
    QPointer<StyleRowView> self(this);
    availability_->addObserver([self] {
        // Cloud-state changes ask for the fade. render fades only when the state really differs
        // from the previous one.
        if (self) self->render(self->availability_->styleRowState(), true);
    });
    stylesObserver_ = platform::core::NotificationCenter::shared().addObserver(
        AIStylesService::didChangeNotification, [self](const platform::core::Json&) {
            // A change in the style list never fades; it only rebuilds the menu and the card for
            // the same state.
            if (self) self->render(self->availability_->styleRowState(), false);
        });
    render(availability_->styleRowState(), false);
}

// Read from the service on every call, so a rebuilt menu shows the style active at that moment.
std::string StyleRowView::activeStyleID() const { return stylesService_.activeStyle().id; }

// fade_ is a QPointer. Replacing the finished effect with null deletes it, so the value reads 1
// again once a fade ends.
double StyleRowView::contentOpacity() const { return fade_ ? fade_->opacity() : 1.0; }

// Both lists follow allStyles order, so index i of the menu is styleIDs_[i].
void StyleRowView::rebuildLists() {
    styleIDs_.clear();
    styleTitles_.clear();
    for (const auto& style : stylesService_.allStyles()) {
        styleIDs_.push_back(style.id);
        styleTitles_.push_back(qs(StyleCardLook::menuTitle(style)));
    }
}

void StyleRowView::render(kit::StyleRowState state, bool animated) {
    // The previous state is kept for the fade test below, because state_ is overwritten at once.
    const kit::StyleRowState previous = state_;
    state_ = state;
    rebuildLists();
    // Stops a fade still running on the old content before that content goes away.
    animations_.remove(fadeKey);
    if (content_) {
        // The old content may hold the control whose callback led here.
        content_->hide();
        // Taken out of the layout now so the new content takes its place; deleteLater defers the
        // deletion until control returns to the event loop.
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = buildContent();
    layout()->addWidget(content_);
    // For example, noKey then enabled, reported by the availability observer, fades in; a
    // didChange render (animated false) or a repeat of the same state does not.
    if (animated && state != previous && !MotionPreference::reduceMotion()) {
        auto* effect = new QGraphicsOpacityEffect(content_);
        // Starts fully transparent so the first frame of new content does not flash before the
        // animation's first step.
        effect->setOpacity(0);
        content_->setGraphicsEffect(effect);
        fade_ = effect;
        // Held weakly because another render may replace and delete this content before the fade
        // ends.
        QPointer<QWidget> faded = content_.data();
        auto* animation = animations_.animate(
            fadeKey, 0.0, 1.0, fadeMs, TimingCurve::standard(), [effect = QPointer<QGraphicsOpacityEffect>(effect)](const QVariant& v) {
                if (effect) effect->setOpacity(v.toDouble());
            });
        // A finished fade leaves the content without an effect (it draws directly again).
        QObject::connect(animation, &QVariantAnimation::finished, content_, [faded] {
            if (faded) faded->setGraphicsEffect(nullptr);
        });
    } else {
        // No effect is installed, so contentOpacity reports 1.
        fade_ = nullptr;
    }
}

QWidget* StyleRowView::buildContent() {
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(buildCard());
    // Reset on every build so the accessor never returns a banner from discarded content.
    noKeyBanner_ = nullptr;
    if (state_ == kit::StyleRowState::noKey) {
        noKeyBanner_ = new VLBanner(VLBanner::Kind::premium, Lq("styles.noKey.banner"), Lq("styles.noKey.detail"),
                                    Lq("engine.key.get"), std::nullopt, content);
        QPointer<StyleRowView> self(this);
        noKeyBanner_->onUpgrade = [self] {
            if (self && self->onGetKey) self->onGetKey();
        };
        stack->addWidget(noKeyBanner_);
    }
    // Height the host gives beyond what the card needs stays below it.
    stack->addStretch(1);
    return content;
}

QWidget* StyleRowView::buildCard() {
    // The card's look depends only on the state and the active id, both read fresh for this build.
    const StyleCardLook look = StyleCardLook::make(state_, activeStyleID());
    // Created without a parent; it becomes the content's child when buildContent adds it to its
    // layout.
    card_ = new StyleCardBackground();
    card_->setMode(look.background == StyleCardLook::Background::gradient ? StyleCardBackground::Mode::gradient
                                                                           : StyleCardBackground::Mode::flat);
    auto* stack = new QVBoxLayout(card_);
    // verticalInset is a double and is truncated to whole pixels here.
    const int inset = static_cast<int>(look.verticalInset);
    stack->setContentsMargins(16, inset, 16, inset);
    stack->setSpacing(9);
    stack->addWidget(buildHeaderRow());
    // Cleared first so the accessor stays null in states without an error banner.
    errorBanner_ = nullptr;
    if (look.extra == StyleCardLook::Extra::enabledHint) {
        auto* hint = rowLabel(Lq("styles.enabledHint"), VLFont::system(11, QFont::Normal), hintInk(), card_);
        hint->setWordWrap(true);
        auto* privacy = rowLabel(Lq("styles.privacyMeta"), VLFont::system(10.5, QFont::Normal), hintInk(), card_);
        privacy->setWordWrap(true);
        stack->addWidget(hint);
        stack->addWidget(privacy);
    } else if (look.extra == StyleCardLook::Extra::errorBanner) {
        errorBanner_ = new VLBanner(VLBanner::Kind::warning, std::nullopt, Lq("styles.errorFallback"), std::nullopt,
                                    std::nullopt, card_);
        stack->addWidget(errorBanner_);
    }
    // With clickAnywhereGetsKey, a ClickCatcher on the card calls onGetKey on click, through the
    // same QPointer guard as the banner.
    if (look.clickAnywhereGetsKey) {
        auto* catcher = new ClickCatcher();
        QPointer<StyleRowView> self(this);
        catcher->onClick = [self] {
            if (self && self->onGetKey) self->onGetKey();
        };
        card_->setCover(catcher);
    }
    return card_;
}

QWidget* StyleRowView::buildHeaderRow() {
    const std::string active = activeStyleID();
    // Recomputes the look from the same inputs as buildCard, so the header agrees with its card.
    const StyleCardLook look = StyleCardLook::make(state_, active);
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    if (look.leading == StyleCardLook::Leading::spark) {
        h->addWidget(rowLabel(QStringLiteral("✦"), VLFont::system(13, QFont::Normal), VLColor::accentSoft()));
    } else if (look.leading == StyleCardLook::Leading::spinner) {
        auto* spinner = new VLCometSpinner();
        spinner->setFixedSize(14, 14);
        spinner->setHoleRatio(0.62);
        // The hole colour is resolved against this view at build time and passed as one fixed
        // colour.
        spinner->setHoleColor(vlDynamic(hexColor("#2a2148"), hexColor("#efe6fb")).resolve(this));
        spinner->start();
        h->addWidget(spinner);
    }
    // Picks the title ink: white for the gradient look, primary or secondary otherwise.
    const DynamicColor& titleInk = look.titleColor == StyleCardLook::TitleColor::white       ? white()
                                   : look.titleColor == StyleCardLook::TitleColor::textPrimary ? VLColor::textPrimary()
                                                                                                : VLColor::textSecondary();
    auto* title = rowLabel(Lq("transcription.style"), VLFont::system(13, QFont::DemiBold), titleInk);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    h->addWidget(title);

    menu_ = new VLSelect(styleTitles_, VLSelect::Size::inlined);
    // In noKey, menuIndex selects "builtin.none" whatever is active; an id missing from the list
    // gives index 0.
    menu_->setSelectedIndex(StyleCardLook::menuIndex(state_, active, styleIDs_));
    menu_->setEnabled(look.menuEnabled);
    if (look.menuTinted) {
        menu_->setFillOverride(dynamicWithAlpha(vlDynamic(hexColor("#0d0b20"), hexColor("#2a2545")), 0.35));
        menu_->setBorderOverride(VLSelect::BorderOverride{dynamicWithAlpha(VLColor::accentSoft(), 0.35), 1});
        menu_->setChevronTintOverride(VLColor::accentSoft());
    }
    QPointer<StyleRowView> self(this);
    menu_->onChange = [self](int index) {
        // Guards against a deleted view and against indexes outside the list.
        if (!self || index < 0 || index >= static_cast<int>(self->styleIDs_.size())) return;
        // The id is copied before the callback runs, because a pick may lead to a render that
        // clears styleIDs_.
        const std::string id = self->styleIDs_[static_cast<std::size_t>(index)];
        // Copies the callback first, so replacing onSelectStyle during the call cannot destroy the
        // function while it runs.
        if (auto select = self->onSelectStyle) select(id);
    };
    h->addWidget(menu_);
    h->addStretch(1);
    h->addSpacing(4);

    switch (look.trailing) {
    case StyleCardLook::Trailing::manageLink: {
        auto* manage = new VLButton(Lq("transcription.manageStyles"), VLButton::Style::link, VLButton::Size::compact);
        manage->onClick = [self] {
            if (self && self->onManageStyles) self->onManageStyles();
        };
        h->addWidget(manage);
        break;
    }
    // Without a key the trailing side shows the no-key badge and a tertiary, non-clickable "Manage
    // styles" label.
    case StyleCardLook::Trailing::noKeyBadge: {
        auto* box = new QWidget();
        auto* b = new QHBoxLayout(box);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(10);
        b->addWidget(new VLBadge(Lq("engine.badge.noKey"), VLBadge::Style::aiStyle(), VLBadge::Size::tag));
        b->addWidget(rowLabel(Lq("transcription.manageStyles"), VLFont::system(12, QFont::DemiBold), VLColor::textTertiary()));
        h->addWidget(box);
        break;
    }
    case StyleCardLook::Trailing::applyingHint: {
        auto* hint = rowLabel(Lq("styles.applying"), VLFont::system(11, QFont::Normal), VLColor::accentSoft());
        // The applying hint elides on the right when the row is too narrow.
        hint->setElideMode(Qt::ElideRight);
        h->addWidget(hint);
        break;
    }
    case StyleCardLook::Trailing::none: break;
    }
    return row;
}

}  // namespace zeduv
