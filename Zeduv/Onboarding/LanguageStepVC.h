#pragma once
// The onboarding step where the user ticks the languages they dictate in. The order of
// ticking is the cycle order, and the first pick is the language dictation starts in. A
// strip shows the picks as numbered chips (remove, reorder); suggested languages (system,
// then keyboard) come first, then all others by title; a search field filters both. The
// picks stay in memory: the onboarding window stores them when onboarding completes.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "kit/SuggestedLanguages.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zeduv {

class LanguageCycleStripView;
class LanguageRowCard;

class LanguageStepVC : public OnboardingStepViewController {
public:
    using Suggestions = std::function<std::vector<kit::SuggestedLanguages::Suggestion>()>;

    // The suggestions come from SystemLanguageProbe (limit 5) unless a test passes its own.
    LanguageStepVC();
    explicit LanguageStepVC(Suggestions suggestions);
    ~LanguageStepVC() override;

    QWidget* view() override;
    bool canContinue() const override { return !picked_.empty(); }
    std::optional<QString> footerCaption() const override;

    // The ticked languages in pick order (= cycle order).
    const std::vector<std::string>& picked() const { return picked_; }

    // What is shown.
    LanguageCycleStripView* strip() const { return strip_; }
    QLineEdit* searchTextField() const { return searchTextField_; }
    QScrollArea* scrollView() const { return scrollView_; }
    const std::map<std::string, LanguageRowCard*>& rowViews() const { return rowViews_; }
    // The list from top to bottom: section headers as "# TITLE", rows by code, the empty
    // result as its text.
    std::vector<std::string> listOutline() const;

    void toggle(const std::string& code);
    // Rows under the pointer (global coordinates) take the hover look.
    void applyHover(QPoint globalPoint);
    static std::function<QPoint()>& pointerSource();

private:
    void build();
    QWidget* makeSearchPill();
    QWidget* makeSectionHeader(const QString& text);
    void rebuildList();
    void addRow(const std::string& code, const QString& title, std::optional<QString> sourceText);
    void reorder(const std::vector<std::string>& codes);
    void refreshRowStates();
    void refreshStrip(bool animated);
    bool matchesSearch(const std::string& code) const;
    const std::vector<kit::SuggestedLanguages::Suggestion>& suggestions();

    Suggestions suggest_;
    std::optional<std::vector<kit::SuggestedLanguages::Suggestion>> suggestions_;
    std::vector<std::string> picked_;
    QString searchQuery_;
    QPointer<QWidget> root_;
    QPointer<LanguageCycleStripView> strip_;
    QPointer<QLineEdit> searchTextField_;
    QPointer<QScrollArea> scrollView_;
    QPointer<QWidget> document_;
    QVBoxLayout* contentStack_ = nullptr;
    std::map<std::string, LanguageRowCard*> rowViews_;
    std::vector<QPointer<QWidget>> listItems_;
    std::shared_ptr<LanguageStepVC*> alive_;
};

}  // namespace zeduv
