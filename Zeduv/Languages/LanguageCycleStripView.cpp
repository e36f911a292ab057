/*
 * Shows the picked languages as a card. It holds an optional migration notice with a dismiss
 * button, a scrolling host of numbered chips joined by separator labels, and a caption, or an
 * empty-state title and detail when nothing is picked. In setPicked, the same set of codes in a
 * new order keeps the chips and slides them, while any other change goes through rebuild, which
 * replaces every chip and separator and fades a snapshot of each removed chip. visualOrder_ is the
 * order on screen. Dragging rearranges it live, layoutChips places chips in that order through
 * kit::LanguageStripLayout with keyed slides, and endDrag reports it through onReorder.
 */
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLScrollView.h"
#include "Zeduv/Languages/BorderlessTextButton.h"
#include "Zeduv/Languages/InvitationChip.h"
#include "Zeduv/Languages/LanguageCycleChip.h"
#include "kit/LanguageStripLayout.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <set>

namespace zeduv {

using Layout = kit::LanguageStripLayout;

namespace {


// Uses the same colour in both appearances.
DynamicColor fixed(const QColor& c) { return vlDynamic(c, c); }

// The key is built from the widget's address, so each chip and separator slides under its own key.
// beginDrag uses it to stop the dragged chip's slide.
QString slideKey(const QWidget* view) { return QStringLiteral("slide:%1").arg(reinterpret_cast<quintptr>(view), 0, 16); }

// A fading picture of a removed chip: drawn at 0.9 of its size around its centre.
class GhostView : public QWidget {
public:
    GhostView(QPixmap pixmap, QWidget* parent) : QWidget(parent), pixmap_(std::move(pixmap)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r(rect());
        const QSizeF s = r.size() * 0.9;
        // A 100x26 frame, for example, draws the picture at 90x23.4 around (50, 13), leaving 5 at
        // each side and 1.3 above and below.
        p.drawPixmap(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), pixmap_, QRectF(pixmap_.rect()));
    }

private:
    QPixmap pixmap_;
};

const char* const cardFill = "#211c46";
const char* const cardFillLight = "#f7f5ff";
// The arrows between the chips read on the strip: the kit's secondary text (#a99ee0), and
// the quieter card meta text (#8f87bd) for the wrap-around arrow.
const char* const arrowColor = "#a99ee0";
const char* const wrapColor = "#8f87bd";

}  // namespace

LanguageCycleStripView::LanguageCycleStripView(QWidget* parent)
    : QWidget(parent), noticeRow_(new QWidget(this)), chipScroll_(new VLScrollView(this)), chipHost_(new QWidget),
      captionLabel_(new StyledTextLabel(this)),
      emptyTitle_(new KitLabel(Lq("onboarding.language.strip.emptyTitle"), this)),
      emptyDetail_(new KitLabel(Lq("onboarding.language.strip.emptyDetail"), this)) {
    // Height-for-width makes parent layouts call heightForWidth, because a wrapped notice or a
    // second row of chips changes the card's height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    noticeRow_->hide();
    chipScroll_->setFrameShape(QFrame::NoFrame);
    // No scroll bars are shown; when the chips overflow, layoutChips fades both edges of the
    // scroll view instead.
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutChips sizes the host from the computed placement; the scroll view does not resize it.
    chipScroll_->setWidgetResizable(false);
    chipScroll_->setAutoFillBackground(false);
    chipScroll_->viewport()->setAutoFillBackground(false);
    chipHost_->setAutoFillBackground(false);
    chipScroll_->setWidget(chipHost_);
    chipHost_->setAutoFillBackground(false);
    captionLabel_->setFont(VLFont::system(11));
    emptyTitle_->setFont(VLFont::system(12, QFont::DemiBold));
    emptyTitle_->setColor(vlDynamic(hexColor("#8f87bd"), hexColor("#6f688f")));
    emptyDetail_->setFont(VLFont::system(11));
    emptyDetail_->setColor(vlDynamic(hexColor("#5a538c"), hexColor("#8b84b5")));
    emptyDetail_->setWordWrap(true);
    // Runs rebuild with an empty list, which shows the empty title and detail and hides the chips
    // and caption.
    setPicked({}, false);
}

LanguageCycleStripView::~LanguageCycleStripView() {
    // Stops a pending caption restore; its callback also checks its QPointer.
    if (captionFlash_) captionFlash_->cancel();
}

// Converts the Qt points to the layout's own point type and leaves the choice of slot to the
// layout.
std::size_t LanguageCycleStripView::insertionIndex(QPointF draggedCenter, const std::vector<QPointF>& otherCenters) {
    std::vector<Layout::Point> others;
    for (const auto& c : otherCenters) others.push_back({c.x(), c.y()});
    return Layout::insertionIndex({draggedCenter.x(), draggedCenter.y()}, others);
}

LanguageCycleChip* LanguageCycleStripView::chip(const std::string& code) const {
    for (auto* c : chips_)
        if (c->code() == code) return c;
    return nullptr;
}

std::vector<std::string> LanguageCycleStripView::pickedCodes() const {
    std::vector<std::string> out;
    for (const auto& p : picked_) out.push_back(p.code);
    return out;
}

bool LanguageCycleStripView::isFirstCode(const std::string& code) const {
    // When activeCode is set it alone decides the highlighted chip, even if that language is not
    // first; otherwise the first code on screen is highlighted.
    if (activeCode) return code == *activeCode;
    return !visualOrder_.empty() && code == visualOrder_.front();
}

void LanguageCycleStripView::setPicked(std::vector<Language> picked, bool animated) {
    std::set<std::string> pickedSet, chipSet;
    for (const auto& p : picked) pickedSet.insert(p.code);
    for (auto* c : chips_) chipSet.insert(c->code());
    // The sets ignore order, so a pure reorder takes this path. An empty list always goes to
    // rebuild so the empty state is shown.
    if (!picked.empty() && !chips_.empty() && pickedSet == chipSet) {
        // The same languages in a new order: keep the chips and slide them.
        picked_ = std::move(picked);
        const auto codes = pickedCodes();
        // The slide is armed only if the order on screen actually changes.
        if (codes != visualOrder_) {
            visualOrder_ = codes;
            animatesLayout_ = true;
        }
        // Numbers and the highlight follow the new order, for example [B, A, C] gives B 1, A 2 and
        // C 3.
        for (std::size_t k = 0; k < visualOrder_.size(); ++k) {
            if (auto* c = chip(visualOrder_[k])) {
                c->setNumber(static_cast<int>(k) + 1);
                c->setFirst(isFirstCode(visualOrder_[k]));
                c->apply();
            }
        }
        rebuildNotice();
        setCaption();
        layoutChips();
        layoutCard();
        update();
        return;
    }
    picked_ = std::move(picked);
    rebuild(animated);
}

void LanguageCycleStripView::rebuild(bool animated) {
    // Animating needs existing chips to fade or slide from. Reduce Motion and a first build place
    // everything directly.
    const bool animating = animated && !MotionPreference::reduceMotion() && !chips_.empty();
    // The frames and numbers are recorded by code before the old chips go, so the new chips can
    // start where the old ones stood.
    std::map<std::string, QRect> oldFrames;
    std::map<std::string, int> oldNumbers;
    for (auto* c : chips_) {
        oldFrames.emplace(c->code(), c->geometry());
        oldNumbers.emplace(c->code(), c->number());
    }
    std::set<std::string> codes;
    for (const auto& p : picked_) codes.insert(p.code);
    bool removedAny = false;
    for (auto* c : chips_) {
        if (codes.count(c->code())) continue;
        removedAny = true;
        // The ghost is taken from the live chip before it is hidden below.
        if (animating) fadeOutGhost(c);
    }
    // Chips may be removed from inside their own click (the owner unticks at once): they go
    // later, never under their own mouse handler.
    for (auto* c : chips_) {
        c->hide();
        c->deleteLater();
    }
    for (auto* s : separators_) {
        s->hide();
        s->deleteLater();
    }
    if (invitation_) {
        invitation_->hide();
        invitation_->deleteLater();
        invitation_ = nullptr;
    }
    chips_.clear();
    separators_.clear();
    // The dragged chip is among those being deleted, so any drag in progress ends without a
    // reorder.
    dragging_ = nullptr;

    rebuildNotice();
    empty_ = picked_.empty();
    emptyTitle_->setVisible(empty_);
    emptyDetail_->setVisible(empty_);
    captionLabel_->setVisible(!empty_);
    chipScroll_->setVisible(!empty_);
    if (empty_) {
        visualOrder_.clear();
        // The empty state never shows the edge fade.
        chipScroll_->setGraphicsEffect(nullptr);
        layoutCard();
        updateGeometry();
        update();
        return;
    }
    // Until a drag starts, the order on screen is the picked order.
    visualOrder_ = pickedCodes();
    for (std::size_t k = 0; k < picked_.size(); ++k) {
        const auto& entry = picked_[k];
        // This mirrors isFirstCode: visualOrder_ equals the picked order here, so index 0 is its
        // front.
        const bool first = activeCode ? entry.code == *activeCode : k == 0;
        auto* c = new LanguageCycleChip(entry.code, entry.name, static_cast<int>(k) + 1, first, showsHandles, chipHost_);
        const std::string code = entry.code;
        // Callbacks hold the strip through a QPointer and the code by value, and read the strip's
        // callback when they fire.
        QPointer<LanguageCycleStripView> self(this);
        c->onRemove = [self, code] {
            if (!self) return;
            if (auto callback = self->onRemove) callback(code);
        };
        // A chip gets an activate handler only if onActivate is set when the strip builds; setting
        // it later reaches chips at the next rebuild.
        if (onActivate) {
            c->onActivate = [self, code] {
                if (!self) return;
                if (auto callback = self->onActivate) callback(code);
            };
        }
        c->onDragBegan = [self, c] {
            if (self) self->beginDrag(c);
        };
        c->onDragChanged = [self, c](QPointF t) {
            if (self) self->dragChip(c, t);
        };
        c->onDragEnded = [self] {
            if (self) self->endDrag();
        };
        const auto old = oldFrames.find(code);
        // In an animated rebuild a surviving chip starts at its old frame, so place() slides it to
        // its new spot. New chips, and all chips otherwise, start with an empty rect, which
        // place() sets without a slide.
        c->setGeometry(animating && old != oldFrames.end() ? old->second : QRect());
        c->show();
        chips_.push_back(c);
        const bool last = k + 1 == picked_.size();
        // The separator text comes from the layout for slot k of n. The last separator is the
        // wrap-around one and takes the quieter colour.
        auto* separator = new QLabel(QString::fromUtf8(Layout::separator(k, picked_.size())), chipHost_);
        separator->setTextFormat(Qt::PlainText);
        separator->setFont(VLFont::system(11, QFont::Medium));
        QPalette palette = separator->palette();
        palette.setColor(QPalette::WindowText, hexColor(last ? wrapColor : arrowColor));
        separator->setPalette(palette);
        separator->setAccessibleName({});
        separator->setAttribute(Qt::WA_TransparentForMouseEvents);
        separator->show();
        separators_.push_back(separator);
    }
    // The invitation chip only appears beside exactly one language, and only when showsInvitation
    // is set.
    if (picked_.size() == 1 && showsInvitation) {
        invitation_ = new InvitationChip(Lq("settings.language.invite"), chipHost_);
        invitation_->show();
    }
    setCaption();
    // layoutChips reads animatesLayout_ and clears it, so only this pass slides.
    animatesLayout_ = animating;
    layoutCard();
    layoutChips();
    updateGeometry();
    update();
    // Only after a removal, a surviving chip that is not first and whose number changed flashes
    // its number. With A, B and C picked and A removed, B becomes 1 and first, so it does not
    // flash, while C goes from 3 to 2 and flashes.
    if (animating && removedAny) {
        for (auto* c : chips_) {
            const auto old = oldNumbers.find(c->code());
            if (c->isFirst() || old == oldNumbers.end() || old->second == c->number()) continue;
            c->flashNumber();
        }
    }
}

void LanguageCycleStripView::fadeOutGhost(LanguageCycleChip* chip) {
    QPixmap picture = chip->snapshot();
    // A chip that was never sized leaves no ghost.
    if (picture.isNull()) return;
    auto* ghost = new GhostView(std::move(picture), chipHost_);
    ghost->setGeometry(chip->geometry());
    ghost->show();
    QPointer<GhostView> g(ghost);
    // Each ghost gets its own key from its address, fades over 120 ms, and is deleted once the
    // animation finishes.
    auto* animation = animations_.animate(QStringLiteral("ghost:%1").arg(reinterpret_cast<quintptr>(ghost), 0, 16), 1.0,
                                          0.0, 120, TimingCurve::standard(), [g](const QVariant& v) {
                                              if (!g) return;
                                              g->opacity = v.toDouble();
                                              g->update();
                                          });
    // The ghost is the connection's context, so the connection ends with the ghost.
    QObject::connect(animation, &QVariantAnimation::finished, ghost, [g] {
        if (g) g->deleteLater();
    });
}

void LanguageCycleStripView::rebuildNotice() {
    // Old notice widgets go through deleteLater because this can run inside the notice button's
    // own click, through dismissNotice.
    for (auto* child : noticeRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    noticeLabel_ = nullptr;
    noticeButton_ = nullptr;
    noticeShown_ = migrationNotice.has_value();
    // noticeShown_ stays true with no languages picked, though the row is hidden; borderColor
    // passes both facts to the layout.
    noticeRow_->setVisible(noticeShown_ && !picked_.empty());
    if (!noticeShown_) return;
    noticeLabel_ = new KitLabel(*migrationNotice, noticeRow_);
    noticeLabel_->setFont(VLFont::system(11));
    noticeLabel_->setColor(fixed(hexColor("#cfe4ff")));
    noticeLabel_->setWordWrap(true);
    noticeLabel_->show();
    noticeButton_ = new BorderlessTextButton(Lq("settings.language.migration.gotIt"),
                                             VLFont::system(11, QFont::DemiBold), hexColor("#c9a6ff"), noticeRow_);
    QPointer<LanguageCycleStripView> self(this);
    noticeButton_->onClick = [self] {
        if (self) self->dismissNotice();
    };
    noticeButton_->show();
}

QString LanguageCycleStripView::noticeText() const { return noticeLabel_ ? noticeLabel_->text() : QString(); }

bool LanguageCycleStripView::isCaptionVisible() const { return !captionLabel_->isHidden(); }

void LanguageCycleStripView::dismissNotice() {
    // Clears the notice, tells the owner, then re-runs setPicked with the same list so the notice
    // row is rebuilt empty and the card laid out again.
    migrationNotice.reset();
    if (auto callback = onMigrationDismissed) callback();
    setPicked(picked_, false);
}

StyledText LanguageCycleStripView::defaultCaption(const QString& activeName) const {
    const QString text =
        Lq("onboarding.language.strip.caption", {activeName.toStdString(), KeyNames::languageHotKey()});
    // The active language's name is drawn in the highlight colour within the grey caption.
    return highlighted(text, VLFont::system(11), hexColor("#7d76a8"), {activeName}, hexColor("#c9a6ff"));
}

void LanguageCycleStripView::setCaption() {
    // A pending flash is cancelled so its timer cannot later overwrite this caption.
    if (captionFlash_) {
        captionFlash_->cancel();
        captionFlash_.reset();
    }
    const auto index = Layout::captionIndex(pickedCodes(), activeCode);
    // With no caption index the label is emptied but stays visible.
    if (!index) {
        captionLabel_->setText({});
        return;
    }
    const QString name = picked_[*index].name;
    // A captionProvider, when set, replaces the default caption wholesale.
    captionLabel_->setText(captionProvider ? captionProvider(name) : defaultCaption(name));
}

void LanguageCycleStripView::flashCaption(const QString& text, const QColor& dotColor, const QColor& textColor,
                                          double seconds) {
    if (captionFlash_) captionFlash_->cancel();
    captionLabel_->setText({{QStringLiteral("●  "), VLFont::system(10), dotColor}, {text, VLFont::system(11), textColor}});
    QPointer<LanguageCycleStripView> self(this);
    // The delay is the seconds rounded to milliseconds, so 1.5 gives 1500. The timer then re-runs
    // setPicked with the current list, and its setCaption brings back the normal caption.
    captionFlash_ = KitTimers::current().singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), this, [self] {
        if (!self) return;
        self->captionFlash_.reset();
        self->setPicked(self->picked_, false);
    });
}

QColor LanguageCycleStripView::borderColor() const {
    switch (Layout::border(picked_.empty(), noticeShown_)) {
    case Layout::Border::notice: return ControlPaint::withAlpha(hexColor("#5ea8ff"), Layout::noticeBorderAlpha);
    case Layout::Border::on: return ControlPaint::withAlpha(hexColor("#a76cff"), 0.3);
    case Layout::Border::clear: break;
    }
    // The transparent colour makes paintEvent skip the border entirely.
    return Qt::transparent;
}

std::optional<int> LanguageCycleStripView::chipHostHeight() const {
    // The empty state has no chip host.
    if (empty_) return std::nullopt;
    return hostHeight_;
}

bool LanguageCycleStripView::hasEdgeFade() const { return chipScroll_->graphicsEffect() != nullptr; }

int LanguageCycleStripView::hostHeightFor(int width) const {
    std::vector<Layout::Item> items;
    // Only the row count is used: exactly two rows give maxHostHeight, anything else gives a
    // single chip height.
    for (std::size_t k = 0; k < chips_.size() && k < separators_.size(); ++k) {
        const QSize s = separators_[k]->sizeHint();
        items.push_back({static_cast<double>(chips_[k]->sizeHint().width()), {double(s.width()), double(s.height())}});
    }
    // The 28 is the 14 inset on each side, the same width layoutChips wraps at.
    const int rows = Layout::rowsNeeded(items, width - 28);
    return rows == 2 ? static_cast<int>(Layout::maxHostHeight) : static_cast<int>(Layout::chipHeight);
}

int LanguageCycleStripView::noticeHeightFor(int width) const {
    if (!noticeLabel_ || !noticeButton_) return 0;
    // The label gets the inner width less the button and an 8 gap, and at least 1 so
    // heightForWidth is never asked about a zero or negative width.
    const int labelWidth = std::max(1, width - 28 - noticeButton_->sizeHint().width() - 8);
    return std::max(noticeLabel_->heightForWidth(labelWidth), noticeButton_->sizeHint().height());
}

int LanguageCycleStripView::heightForWidth(int width) const {
    if (empty_) {
        const int detail = emptyDetail_->heightForWidth(std::max(1, width - 30));
        // The empty state is a 13 top margin, the title, a 6 gap, the detail wrapped at width - 30
        // and a 13 bottom margin: a 16-high title and a 28-high detail give 76.
        return 13 + emptyTitle_->sizeHint().height() + 6 + detail + 13;
    }
    const int top = noticeShown_ ? 12 + noticeHeightFor(width) + 12 : 12;
    // Without a notice, a 26-high host and a 14-high caption give 12 + 26 + 9 + 14 + 12 = 73.
    return top + hostHeightFor(width) + 9 + captionLabel_->sizeHint().height() + 12;
}

QSize LanguageCycleStripView::sizeHint() const {
    // Before the first layout the width is 0, so 480 stands in for the hint.
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize LanguageCycleStripView::minimumSizeHint() const { return {120, heightForWidth(width() > 0 ? width() : 480)}; }

void LanguageCycleStripView::resizeEvent(QResizeEvent*) {
    layoutCard();
    layoutChips();
    // The height follows the width (wrapped texts, rows of chips): ask the layout again.
    if (height() != heightForWidth(width())) updateGeometry();
}

void LanguageCycleStripView::layoutCard() {
    const int w = width();
    const int inner = std::max(0, w - 28);
    if (empty_) {
        const int titleHeight = emptyTitle_->sizeHint().height();
        emptyTitle_->setGeometry(15, 13, std::max(0, w - 30), titleHeight);
        emptyDetail_->setGeometry(15, 13 + titleHeight + 6, std::max(0, w - 30),
                                  emptyDetail_->heightForWidth(std::max(1, w - 30)));
        return;
    }
    int y = 12;
    // The notice is laid out only once its label and button exist.
    if (noticeShown_ && noticeLabel_ && noticeButton_) {
        const int h = noticeHeightFor(w);
        noticeRow_->setGeometry(14, 12, inner, h);
        const QSize button = noticeButton_->sizeHint();
        const int labelWidth = std::max(0, inner - button.width() - 8);
        noticeLabel_->setGeometry(0, 0, labelWidth, noticeLabel_->heightForWidth(std::max(1, labelWidth)));
        // On the first line's baseline: the button sits level with the label's first line.
        noticeButton_->setGeometry(labelWidth + 8, 0, button.width(), button.height());
        y = 12 + h + 12;
    }
    // hostHeight_ is the height from the last layoutChips. When it changes, layoutChips calls
    // layoutCard again.
    chipScroll_->setGeometry(14, y, inner, hostHeight_);
    const int captionHeight = captionLabel_->sizeHint().height();
    captionLabel_->setGeometry(14, y + hostHeight_ + 9, inner, captionHeight);
}

void LanguageCycleStripView::place(QWidget* view, const QRect& target) {
    const QString key = slideKey(view);
    const QRect current = view->geometry();
    // A slide runs only when layout animation is armed, motion is allowed, the target differs, and
    // the view already has a non-empty frame.
    if (animatesLayout_ && !MotionPreference::reduceMotion() && current != target && !current.isEmpty()) {
        QPointer<QWidget> v(view);
        animations_.animate(key, current, target, 180, TimingCurve::easeInEaseOut(), [v](const QVariant& value) {
            if (v) v->setGeometry(value.toRect());
        });
        return;
    }
    // Otherwise any running slide is dropped, so it cannot move the view after the frame is set
    // directly.
    animations_.remove(key);
    view->setGeometry(target);
}

void LanguageCycleStripView::layoutChips() {
    if (chips_.empty()) return;
    // The viewport's visible width: the card's, 14 pt in from each side (no scrollers).
    const int wrap = std::max(0, width() - 28);
    std::vector<Layout::Item> items;
    std::vector<LanguageCycleChip*> ordered;
    std::set<LanguageCycleChip*> used;
    // Chips are matched to codes in screen order. The used set gives repeated codes distinct
    // chips, and codes without a chip are skipped.
    for (const auto& code : visualOrder_) {
        LanguageCycleChip* found = nullptr;
        for (auto* c : chips_)
            if (c->code() == code && !used.count(c)) {
                found = c;
                break;
            }
        if (!found) continue;
        used.insert(found);
        ordered.push_back(found);
    }
    for (std::size_t k = 0; k < ordered.size() && k < separators_.size(); ++k) {
        auto* separator = separators_[k];
        const bool last = k + 1 == ordered.size();
        // Texts and colours are refreshed every pass because a reorder can change which separator
        // is the last, wrap-around one.
        separator->setText(QString::fromUtf8(Layout::separator(k, ordered.size())));
        QPalette palette = separator->palette();
        palette.setColor(QPalette::WindowText, hexColor(last ? wrapColor : arrowColor));
        separator->setPalette(palette);
        auto* c = ordered[k];
        // Numbers follow the screen order, so chips renumber while a drag is still in progress.
        c->setNumber(static_cast<int>(k) + 1);
        c->setFirst(isFirstCode(c->code()));
        c->apply();
        const QSize s = separator->sizeHint();
        items.push_back({static_cast<double>(c->sizeHint().width()), {double(s.width()), double(s.height())}});
    }
    const std::optional<double> invitationWidth =
        invitation_ ? std::optional<double>(invitation_->sizeHint().width()) : std::nullopt;
    const auto placement = Layout::place(items, invitationWidth, wrap);
    const auto rect = [](const Layout::Rect& r) {
        return QRect(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                     static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The dragged chip stays where the pointer put it; its separator and the other chips still
        // move.
        if (ordered[k] != dragging_.data()) place(ordered[k], rect(placement.chips[k]));
        place(separators_[k], rect(placement.separators[k]));
    }
    // The slide flag lasts for one layout pass.
    animatesLayout_ = false;
    if (invitation_ && placement.invitation) invitation_->setGeometry(rect(*placement.invitation));
    chipHost_->resize(static_cast<int>(std::ceil(placement.host.width)), static_cast<int>(std::ceil(placement.host.height)));
    // When the chips overflow, the gradient is fully faded at both ends. In a 400-wide scroll view
    // it fades over the first 16 and the last 24 pixels.
    if (placement.scrolls) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(chipScroll_->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect;
            chipScroll_->setGraphicsEffect(fade);
        }
        // The mask keeps the viewport where it is opaque (DestinationIn): both edges fade out.
        QLinearGradient gradient(QPointF(0, chipScroll_->height() / 2.0),
                                 QPointF(chipScroll_->width(), chipScroll_->height() / 2.0));
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(0.04, Qt::black);
        gradient.setColorAt(0.94, Qt::black);
        gradient.setColorAt(1, Qt::transparent);
        fade->setOpacityMask(QBrush(gradient));
    } else if (chipScroll_->graphicsEffect()) {
        chipScroll_->setGraphicsEffect(nullptr);
    }
    const int height = static_cast<int>(placement.hostHeight);
    // A change of host height moves the caption, so the card is laid out again and the parent
    // layout is asked for a new height.
    if (height != hostHeight_) {
        hostHeight_ = height;
        layoutCard();
        updateGeometry();
    }
}

void LanguageCycleStripView::beginDrag(LanguageCycleChip* chip) {
    dragging_ = chip;
    // The chip's slide is stopped so it does not fight the pointer.
    animations_.remove(slideKey(chip));
    // Translations are measured from the press, so they are added to this starting position.
    dragOrigin_ = chip->pos();
    chip->raise();
}

void LanguageCycleStripView::dragChip(LanguageCycleChip* chip, QPointF translation) {
    // Moves from any chip other than the one being dragged are ignored.
    if (chip != dragging_.data()) return;
    chip->move(dragOrigin_ + translation.toPoint());
    std::vector<Layout::Point> centres;
    for (const auto& code : visualOrder_) {
        if (code == chip->code()) continue;
        if (auto* other = this->chip(code)) {
            const QPointF c = QRectF(other->geometry()).center();
            centres.push_back({c.x(), c.y()});
        }
    }
    const QPointF d = QRectF(chip->geometry()).center();
    // When the layout gives no new order, nothing moves. Otherwise the other chips slide to open
    // the dragged chip's new slot.
    const auto order = Layout::reordered(visualOrder_, chip->code(), {d.x(), d.y()}, centres);
    if (!order) return;
    visualOrder_ = *order;
    animatesLayout_ = true;
    layoutChips();
}

void LanguageCycleStripView::endDrag() {
    // An end without a drag in progress, for example after a rebuild cleared it, does nothing.
    if (!dragging_) return;
    dragging_ = nullptr;
    // The dragged chip slides from the pointer's spot into its slot.
    animatesLayout_ = true;
    layoutChips();
    // onReorder fires only if the order differs from picked_; the strip itself keeps picked_ until
    // the owner calls setPicked. The order is copied first because the callback may call
    // setPicked, which changes visualOrder_.
    if (visualOrder_ != pickedCodes()) {
        const auto order = visualOrder_;
        if (auto callback = onReorder) callback(order);
    }
}

void LanguageCycleStripView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath card;
    card.addRoundedRect(bounds, 14, 14);
    const bool dark = Appearance::of(this).isDark();
    p.fillPath(card, hexColor(dark ? cardFill : cardFillLight));
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    if (empty_) {
        // The empty card has a dashed border, 4 on and 3 off, in place of the state border.
        QPen dashed(ControlPaint::withAlpha(hexColor(dark ? "#e9e4ff" : "#241f4a"), dark ? 0.16 : 0.22), 1);
        dashed.setDashPattern({4, 3});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inset, 14, 14);
        return;
    }
    const QColor border = borderColor();
    if (border.alpha() == 0) return;
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The radius is 13.5 to follow the 14-radius card inset by half a pixel.
    p.drawRoundedRect(inset, 13.5, 13.5);
}

}  // namespace zeduv
