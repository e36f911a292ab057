#pragma once
// The first onboarding step: the brand row, a two-tone headline whose end is painted with the
// comet gradient, a subtitle that shows the user's push-to-talk key as a key cap, and three
// value statements marked by coloured rules, over a soft glow from the window's top edge.
#include "Zeduv/Contracts/OnboardingStepViewController.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class AppearanceAwareView;
class HeadlineView;

class WelcomeStepVC : public OnboardingStepViewController {
public:
    // `defaults`: where the push-to-talk key is read (null: the standard store).
    explicit WelcomeStepVC(platform::core::Defaults* defaults = nullptr);
    ~WelcomeStepVC() override;

    QWidget* view() override;
    bool canContinue() const override { return true; }
    std::optional<QString> footerHint() const override;

    // The key cap of the push-to-talk key the hot-key manager watches.
    static QString hotkeyCapName(const platform::core::Defaults& defaults);

    struct SubtitlePart {
        QString text;
        bool isCap = false;
        friend bool operator==(const SubtitlePart&, const SubtitlePart&) = default;
    };
    // The subtitle split at every "%@": each piece trimmed of spaces and tabs (left out when
    // blank), a key cap after every piece but the last.
    static std::vector<SubtitlePart> subtitleParts(const QString& format, const QString& cap);

    HeadlineView* headline() const { return headline_; }
    // The glow's frame in the step view's coordinates (after a layout).
    QRectF glowRect() const { return glowRect_; }
    // The key caps' texts, in order.
    std::vector<QString> keyCapTexts() const { return keyCaps_; }

private:
    void buildView();
    void layoutGlow();
    void applyColors();
    QWidget* makeHeroGroup();
    QWidget* makeValuesGroup();
    QWidget* makeBrandRow();
    QWidget* makeSubtitleRow();
    QWidget* makeKeyCap(const QString& text);
    QWidget* makeValueRow(const QString& title, const QString& body, int ruleIndex);

    platform::core::Defaults* defaults_;
    QPointer<AppearanceAwareView> view_;
    QPointer<QWidget> glow_;
    HeadlineView* headline_ = nullptr;
    QRectF glowRect_;
    std::vector<QString> keyCaps_;
    std::vector<std::function<void()>> recoloring_;
};

}  // namespace zeduv
