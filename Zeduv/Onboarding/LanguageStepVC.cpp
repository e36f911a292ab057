/*
 * Builds the onboarding language step and keeps picked_, the ordered list of ticked codes, as the
 * single source of truth. view() builds the widget tree on first use. toggle() and reorder()
 * change picked_ and then push it to every row through refreshRowStates() and to the strip through
 * refreshStrip(). rebuildList() recreates the rows from the suggestions, the full language list
 * and the search query. Every Qt callback holds a weak copy of alive_ and checks both the lock and
 * the stored pointer, so callbacks that fire after the step is gone do nothing.
 */
#include "Zeduv/Onboarding/LanguageStepVC.h"
#include "Zeduv/Interface/VLScroller.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Languages/LanguageTitle.h"
#include "Zeduv/Lexicon/SystemLanguageProbe.h"
#include "Zeduv/Onboarding/LanguageRowCard.h"
#include "kit/WhisperLanguages.h"

#include <QApplication>
#include <QCollator>
#include <QCursor>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace zeduv {

namespace {

// This is the name used for search matching, next to languageTitle.
QString nameOf(const std::string& code) { return qs(kit::WhisperLanguages::name(code)); }

// The search field's capsule: #26214c, radius 15, clipping what it holds.
class SearchPill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 15, 15);
        p.fillPath(shape, hexColor("#26214c"));
    }
};

}  // namespace

// An empty Suggestions makes suggestions() fall back to SystemLanguageProbe.
LanguageStepVC::LanguageStepVC() : LanguageStepVC(Suggestions{}) {}

LanguageStepVC::LanguageStepVC(Suggestions suggestions)
    : suggest_(std::move(suggestions)), alive_(std::make_shared<LanguageStepVC*>(this)) {}

LanguageStepVC::~LanguageStepVC() {
    *alive_ = nullptr;
    // The host takes the view as its child; a view nobody took goes with the step.
    if (root_ && !root_->parent()) delete root_.data();
}

std::optional<QString> LanguageStepVC::footerCaption() const {
    // A caption appears only while nothing is picked.
    if (picked_.empty()) return Lq("onboarding.language.footer.nothingSelected");
    return std::nullopt;
}

std::function<QPoint()>& LanguageStepVC::pointerSource() {
    // The function is static and returned by reference, so the pointer position can be supplied by
    // replacing it; by default it reads the cursor.
    static std::function<QPoint()> source = [] { return QCursor::pos(); };
    return source;
}

const std::vector<kit::SuggestedLanguages::Suggestion>& LanguageStepVC::suggestions() {
    // The suggestions are fetched once; an empty result is cached as well, because the optional
    // becomes engaged.
    if (!suggestions_) suggestions_ = suggest_ ? suggest_() : SystemLanguageProbe::suggestions(5);
    return *suggestions_;
}

QWidget* LanguageStepVC::view() {
    // The view is built on first request, and later calls return the same root.
    if (!root_) build();
    return root_;
}

void LanguageStepVC::build() {
    auto* root = new QWidget;
    root_ = root;
    std::weak_ptr<LanguageStepVC*> weak = alive_;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 18, 0, 8);
    column->setSpacing(0);

    auto* title = new KitLabel(Lq("onboarding.language.title"), root);
    title->setFont(VLFont::displayFontAvailable() ? VLFont::display(26, 800) : VLFont::system(26, QFont::Black));
    title->setColor(VLColor::textPrimary());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(4);
    auto* subtitle = new KitLabel(Lq("onboarding.language.subtitle"), root);
    subtitle->setFont(VLFont::system(12.5));
    subtitle->setColor(VLColor::textSecondary());
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(14);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(60, 0, 60, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto* strip = new LanguageCycleStripView(root);
    strip->showsHandles = false;
    // Removing a chip goes through toggle(), which unticks that code because it is picked.
    strip->onRemove = [weak](const std::string& code) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->toggle(code);
    };
    strip->onReorder = [weak](const std::vector<std::string>& codes) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->reorder(codes);
    };
    strip_ = strip;
    body->addWidget(strip);
    body->addSpacing(14);
    body->addWidget(makeSearchPill());
    body->addSpacing(10);

    auto* scroll = new QScrollArea(root);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VLScroller::install(scroll);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    contentStack_ = new QVBoxLayout(document);
    contentStack_->setContentsMargins(0, 2, 0, 8);
    contentStack_->setSpacing(6);
    // Items are always inserted at count() − 1, so this stretch stays last and the rows stack from
    // the top.
    contentStack_->addStretch(1);  // the list starts at the top
    scroll->setWidget(document);
    document->setAutoFillBackground(false);  // setWidget turns it on
    scrollView_ = scroll;
    document_ = document;
    body->addWidget(scroll, 1);
    // Rows move under a still pointer while the list scrolls.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, [weak](int) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        LanguageStepVC& step = **alive;
        // Hover is recomputed only while the root is visible in a window. pointerSource()() calls
        // the stored function.
        if (step.root_ && step.root_->window() && step.root_->isVisible()) step.applyHover(pointerSource()());
    });

    // The rows are made before the strip, and the strip's first fill is not animated.
    rebuildList();
    refreshStrip(false);
}

QWidget* LanguageStepVC::makeSearchPill() {
    auto* pill = new SearchPill(root_);
    pill->setFixedHeight(30);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(15, 0, 12, 0);
    row->setSpacing(8);
    auto* glyph = new KitLabel(QStringLiteral("\u2315"), pill);
    glyph->setFont(VLFont::system(17));
    glyph->setColor(vlDynamic(hexColor("#8f87bd"), hexColor("#8f87bd")));
    // An empty accessible name keeps the glyph from being announced.
    glyph->setAccessibleName({});
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setContentsMargins(0, 0, 0, 1);  // its centre half a point above the field's
    row->addWidget(glyph);
    auto* field = new QLineEdit(pill);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setFont(VLFont::system(12.5));
    field->setPlaceholderText(Lq("onboarding.language.searchPlaceholder", {"99"}));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // The palette takes the dark variants of the kit colours.
    palette.setColor(QPalette::Text, VLColor::textPrimary().dark());
    palette.setColor(QPalette::PlaceholderText, VLColor::textTertiary().dark());
    field->setPalette(palette);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    std::weak_ptr<LanguageStepVC*> weak = alive_;
    // textEdited fires only for user edits, not for setText. Each edit rebuilds the whole list.
    QObject::connect(field, &QLineEdit::textEdited, field, [weak](const QString& text) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        (*alive)->searchQuery_ = text;
        (*alive)->rebuildList();
    });
    row->addWidget(field, 1);
    searchTextField_ = field;
    return pill;
}

QWidget* LanguageStepVC::makeSectionHeader(const QString& text) {
    auto* header = new QWidget;
    header->setFixedHeight(28);
    auto* label = new KitLabel(text.toUpper(), header);
    QFont font = VLFont::displayFontAvailable() ? VLFont::display(10, 700) : VLFont::system(10, QFont::Bold);
    // A letter spacing of 1.4 is set in absolute units on top of the uppercase text.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    label->setFont(font);
    // Small text on the always-dark window: the card meta colour reads there.
    label->setColor(vlDynamic(VLColor::cardMetaText().dark(), VLColor::cardMetaText().dark()));
    const QSize size = label->sizeHint();
    // The label sits 4 px above the bottom of the 28 px header; for a 13 px high label, y = 28 − 4
    // − 13 = 11.
    label->setGeometry(2, 28 - 4 - size.height(), size.width(), size.height());
    // The header is a plain QWidget, and listOutline reports it by this "# TITLE" name.
    header->setObjectName(QStringLiteral("# ") + text.toUpper());
    return header;
}

bool LanguageStepVC::matchesSearch(const std::string& code) const {
    // An empty query matches every language.
    if (searchQuery_.isEmpty()) return true;
    const QString q = searchQuery_.toLower();
    // The test is a lowercase substring match against the code, the name and the title. The code
    // itself is not lowercased, so it matches only if it is already lowercase.
    return qs(code).contains(q) || nameOf(code).toLower().contains(q) || languageTitle(code).toLower().contains(q);
}

void LanguageStepVC::rebuildList() {
    if (!contentStack_) return;
    // The map holds raw row pointers that are about to be discarded, so it is cleared first.
    rowViews_.clear();
    // Dropped later: a row may have started this rebuild.
    for (auto& item : listItems_) {
        // Entries whose widget Qt has already deleted read null through QPointer.
        if (!item) continue;
        contentStack_->removeWidget(item);
        // removeWidget and hide take the item out of the list at once; deleteLater frees it once
        // control returns to the event loop.
        item->hide();
        item->deleteLater();
    }
    listItems_.clear();
    const auto add = [this](QWidget* item) {
        // Inserting before the trailing stretch keeps the list top-aligned.
        contentStack_->insertWidget(contentStack_->count() - 1, item);
        listItems_.emplace_back(item);
    };

    std::vector<const kit::SuggestedLanguages::Suggestion*> suggested;
    std::set<std::string> suggestedCodes;
    // suggestedCodes collects every suggestion, whether or not it matches the search, so a
    // suggested language never appears again under all languages.
    for (const auto& s : suggestions()) {
        suggestedCodes.insert(s.code);
        if (matchesSearch(s.code)) suggested.push_back(&s);
    }
    if (!suggested.empty()) {
        add(makeSectionHeader(Lq("onboarding.language.suggested")));
        for (const auto* s : suggested) {
            const char* key = s->source == kit::SuggestedLanguages::Source::keyboard ? "onboarding.language.source.keyboard"
                                                                                      : "onboarding.language.source.system";
            addRow(s->code, languageTitle(s->code), Lq(key));
        }
    }
    std::vector<std::pair<std::string, QString>> others;
    for (const auto& language : kit::WhisperLanguages::all()) {
        // Codes that are suggested or do not match the search are skipped.
        if (suggestedCodes.count(language.code) || !matchesSearch(language.code)) continue;
        others.emplace_back(language.code, languageTitle(language.code));
    }
    QCollator collator;  // the user's locale: case-insensitive, digits by value
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the WhisperLanguages order for titles that compare equal, and numeric mode
    // compares runs of digits by value.
    std::stable_sort(others.begin(), others.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.second, b.second) < 0; });
    if (!others.empty()) {
        add(makeSectionHeader(Lq("onboarding.language.allLanguages")));
        for (const auto& [code, title] : others) addRow(code, title, std::nullopt);
    }
    // The new rows take their tick, number and badge state from picked_.
    refreshRowStates();
    // The empty-result label appears only for a non-empty query that matched nothing.
    if (suggested.empty() && others.empty() && !searchQuery_.isEmpty()) {
        // The label has no parent yet; inserting it into the layout gives it one.
        auto* label = new KitLabel(Lq("language.noResults"));
        label->setObjectName(QStringLiteral("noResults"));
        label->setFont(VLFont::system(12.5));
        // Small text on the always-dark window: the card meta colour reads there.
    label->setColor(vlDynamic(VLColor::cardMetaText().dark(), VLColor::cardMetaText().dark()));
        label->setAlignment(Qt::AlignCenter);
        add(label);
    }
}

void LanguageStepVC::addRow(const std::string& code, const QString& title, std::optional<QString> sourceText) {
    auto* row = new LanguageRowCard(code, title, std::move(sourceText));
    std::weak_ptr<LanguageStepVC*> weak = alive_;
    // The code is captured by value, so the callback does not depend on the caller's string.
    row->onClick = [weak, code] {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->toggle(code);
    };
    contentStack_->insertWidget(contentStack_->count() - 1, row);
    listItems_.emplace_back(row);
    rowViews_[code] = row;
}

std::vector<std::string> LanguageStepVC::listOutline() const {
    std::vector<std::string> out;
    for (const auto& item : listItems_) {
        if (!item) continue;
        // Rows are reported by code and the no-results label by its text; anything else, such as a
        // section header, by its object name.
        if (auto* row = dynamic_cast<LanguageRowCard*>(item.data())) out.push_back(row->code());
        else if (auto* label = dynamic_cast<KitLabel*>(item.data())) out.push_back(label->text().toStdString());
        else out.push_back(item->objectName().toStdString());
    }
    return out;
}

void LanguageStepVC::toggle(const std::string& code) {
    const bool wasEmpty = picked_.empty();
    // Removing a code keeps the others in order, so later picks move up one place. Toggling de in
    // [en, de, fr] gives [en, fr], and fr becomes stop 2. Any other code is appended as the last
    // stop.
    if (auto at = std::find(picked_.begin(), picked_.end(), code); at != picked_.end())
        picked_.erase(at);
    else
        picked_.push_back(code);
    refreshRowStates();
    refreshStrip(true);
    // onCanContinueChanged fires only when picked_ switches between empty and not empty.
    if (wasEmpty != picked_.empty()) {
        if (auto callback = onCanContinueChanged) callback();
    }
    if (auto callback = onFooterChanged) callback();
    // Any focused widget inside the step, such as the search field, loses focus after a toggle.
    if (QWidget* focused = QApplication::focusWidget(); focused && root_ && root_->isAncestorOf(focused))
        focused->clearFocus();
}

void LanguageStepVC::reorder(const std::vector<std::string>& codes) {
    // A new order is accepted only if it holds the same codes: the set check compares membership,
    // the size check rejects duplicates, and an order equal to the current one is ignored.
    if (std::set<std::string>(codes.begin(), codes.end()) != std::set<std::string>(picked_.begin(), picked_.end()) ||
        codes.size() != picked_.size() || codes == picked_)
        return;
    picked_ = codes;
    refreshRowStates();
    refreshStrip(true);
}

void LanguageStepVC::refreshRowStates() {
    const int n = static_cast<int>(picked_.size());
    for (auto& [code, row] : rowViews_) {
        const auto at = std::find(picked_.begin(), picked_.end(), code);
        const std::optional<int> number =
            at == picked_.end() ? std::nullopt : std::optional<int>(static_cast<int>(at - picked_.begin()) + 1);
        row->isChecked = number.has_value();
        row->isFirstPick = !picked_.empty() && picked_.front() == code;
        // Every row gets the same nextPosition and stopCount, so hover hints and accessibility
        // read the current count.
        row->nextPosition = n + 1;
        row->stop = number;
        row->stopCount = n;
        row->apply();
    }
}

void LanguageStepVC::refreshStrip(bool animated) {
    if (!strip_) return;
    // The strip's active code is the first pick, or none when nothing is picked.
    strip_->activeCode = picked_.empty() ? std::nullopt : std::optional<std::string>(picked_.front());
    std::vector<LanguageCycleStripView::Language> picks;
    for (const auto& code : picked_) picks.push_back({code, languageTitle(code)});
    // The strip animates for toggle() and reorder(), but not for its first fill in build().
    strip_->setPicked(std::move(picks), animated);
}

void LanguageStepVC::applyHover(QPoint globalPoint) {
    for (auto& [code, row] : rowViews_) {
        // The global point is mapped into each row's own coordinates before the hit test.
        const bool hovered = row->rect().contains(row->mapFromGlobal(globalPoint));
        // Only rows whose hover state changes call apply() again.
        if (hovered == row->isHovering) continue;
        row->isHovering = hovered;
        row->apply();
    }
}

}  // namespace zeduv
