/*
 * Shows a popover card with two form blocks: a word for the vocabulary, and a replacement rule
 * from a heard text to a write text. One block is active and the other is dimmed. refresh re-runs
 * the checks after every edit or focus move and sets the warnings, button title, enabled state and
 * hint from them. submit commits the active block, or the failed one, through onAddWord or
 * onAddRule. Success swaps the form for a confirmation that may close itself after 1.2 s; failure
 * leaves only the failed block, with a retry. The show and dismiss hooks bring everything back to
 * an empty form with the vocabulary block active.
 */
#include "Zeduv/Overlay/QuickAccessAddPopover.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Text/ReplacementPairField.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zeduv {

namespace {

// The card's width; the 14-pt margins of the outer layout leave contentWidth inside.
constexpr int addCardWidth = 340;
constexpr int contentWidth = 312;  // the card less 14 on each side
constexpr int warningTextWidth = 290;
constexpr int successTextWidth = 273;  // the content less the 28 badge and the 11 spacing
// Opacity of the inactive block while no commit has failed.
constexpr double dimmedAlpha = 0.55;
// Time a confirmation that closes itself stays on screen before it dismisses the popover.
constexpr std::chrono::milliseconds autoCloseDelay(1200);

// A DynamicColor built from the same QColor twice, for inks that are one fixed colour.
DynamicColor popoverTone(const QColor& c) { return DynamicColor(c, c); }

QFont headingFont() { return VLFont::display(12.5, 700); }

// Single-line bold title that elides on the right when it is too long.
KitLabel* heading(const QString& text) {
    auto* label = new KitLabel(text);
    label->setFont(headingFont());
    label->setColor(VLColor::textPrimary());
    label->setElideMode(Qt::ElideRight);
    return label;
}

// A wrapping label of a fixed width takes the height of its lines (nested box layouts do not
// always ask a child for its height at a width).
void fitLines(KitLabel* label, int width) {
    label->setFixedWidth(width);
    label->setFixedHeight(label->heightForWidth(width));
}

// Secondary text that wraps at the content width and takes the height of its lines through
// fitLines.
KitLabel* subheading(const QString& text) {
    auto* label = new KitLabel(text);
    label->setFont(VLFont::system(11));
    label->setColor(VLColor::textSecondary());
    label->setWordWrap(true);
    fitLines(label, contentWidth);
    return label;
}

// Ink of the emphasised range in a warning line, such as the stored write text in the
// duplicate-rule warning.
const QColor& emphasisInk() {
    static const QColor c = hexColor("#fff3d4");
    return c;
}

// A 1-pt rule at the content width between the two blocks; refresh hides it while a commit has
// failed.
class PopoverDivider : public QWidget {
public:
    PopoverDivider() { setFixedSize(contentWidth, 1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor c = hexColor("#e9e4ff");
        c.setAlphaF(0.08f);
        QPainter(this).fillRect(rect(), c);
    }
};

}  // namespace

// ---- WarningLine --------------------------------------------------------------------------

// Wrapping plain text with one optional range in another colour (a character format on the
// plain string: nothing in the text is ever read as markup).
class QuickAccessAddPopover::WarningLine::Text : public QWidget {
public:
    // Fixed width, with a height that follows from it, so layouts ask heightForWidth for the line
    // count.
    Text() {
        setFont(VLFont::system(11));
        setFixedWidth(warningTextWidth);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // updateGeometry makes the layout ask for the height again, because new text can change the
    // number of lines.
    void set(const QString& text, const QColor& ink, std::optional<std::pair<int, int>> range) {
        text_ = text;
        ink_ = ink;
        range_ = range;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    const QColor& ink() const { return ink_; }
    const std::optional<std::pair<int, int>>& range() const { return range_; }

    bool hasHeightForWidth() const override { return true; }
    // Rounds up, so a fractional total such as 28.4 becomes 29 and the last line isn't clipped.
    int heightForWidth(int width) const override { return int(std::ceil(layoutHeight(width))); }
    QSize sizeHint() const override { return {warningTextWidth, heightForWidth(warningTextWidth)}; }

protected:
    // Lays the text out again at the current width on every paint. The range pair is (start,
    // length), and the rest of the text uses the pen's ink.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QTextLayout layout(text_, font());
        lay(layout, width());
        QList<QTextLayout::FormatRange> formats;
        if (range_) {
            QTextLayout::FormatRange r;
            r.start = range_->first;
            r.length = range_->second;
            r.format.setForeground(emphasisInk());
            formats.append(r);
        }
        p.setPen(ink_);
        layout.draw(&p, QPointF(0, 0), QList<QTextLayout::FormatRange>(formats));
    }

private:
    // Wraps at word boundaries, or anywhere when a word is longer than the line. Lines are stacked
    // top to bottom, and the return value is their total height.
    qreal lay(QTextLayout& layout, int width) const {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
    qreal layoutHeight(int width) const {
        QTextLayout layout(text_, font());
        return lay(layout, width);
    }

    QString text_;
    QColor ink_;
    std::optional<std::pair<int, int>> range_;
};

// A bullet and the text on one top-aligned row, so the bullet sits at the first line. The bullet
// has no accessible name and ignores the mouse. The line starts hidden until show is given text.
QuickAccessAddPopover::WarningLine::WarningLine(QWidget* parent)
    : QWidget(parent), dot_(new KitLabel(QStringLiteral("●"))), label_(new Text) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);
    dot_->setFont(VLFont::system(10));
    dot_->setAccessibleName(QString());
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(dot_, 0, Qt::AlignTop);
    row->addWidget(label_, 0, Qt::AlignTop);
    row->addStretch(1);
    setFixedWidth(contentWidth);
    setVisible(false);
}

void QuickAccessAddPopover::WarningLine::show(const std::optional<QString>& text, const DynamicColor& dot, const QColor& ink,
                                              const std::optional<QString>& emphasis) {
    // No text hides the line and clears the label, so nothing stale remains for the next show.
    if (!text) {
        setVisible(false);
        label_->set(QString(), ink, std::nullopt);
        return;
    }
    std::optional<std::pair<int, int>> range;
    // Only the first case-sensitive match is emphasised; an emphasis not found leaves the text
    // plain. For example, "ab" in "xxab" gives (2, 2).
    if (emphasis && !emphasis->isEmpty()) {
        const int at = text->indexOf(*emphasis, 0, Qt::CaseSensitive);
        if (at >= 0) range = std::make_pair(at, static_cast<int>(emphasis->size()));
    }
    dot_->setColor(dot);
    label_->set(*text, ink, range);
    setVisible(true);
}

// A hidden line reports no text, whatever the label still holds.
QString QuickAccessAddPopover::WarningLine::text() const { return isVisibleTo(parentWidget()) ? label_->text() : QString(); }
QColor QuickAccessAddPopover::WarningLine::ink() const { return label_->ink(); }
DynamicColor QuickAccessAddPopover::WarningLine::dotColor() const { return dot_->color(); }
std::optional<std::pair<int, int>> QuickAccessAddPopover::WarningLine::emphasisRange() const { return label_->range(); }

// ---- CheckBadge -----------------------------------------------------------------------------

QuickAccessAddPopover::CheckBadge::CheckBadge(QWidget* parent) : QWidget(parent), tint_(VLColor::success()) {
    // A 28 × 28 disc whose tint defaults to the success colour until setTint changes it.
    setFixedSize(28, 28);
}

void QuickAccessAddPopover::CheckBadge::setTint(const DynamicColor& tint) {
    tint_ = tint;
    update();
}

// The tint is resolved for this widget. The disc is filled with it at 15 % alpha, and the check
// mark is drawn over it in the full tint.
void QuickAccessAddPopover::CheckBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = tint_.resolve(this);
    QColor fill = tint;
    fill.setAlphaF(0.15f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    p.setPen(tint);
    p.setFont(VLFont::system(13, QFont::Black));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
}

// ---- SuccessPairLine ------------------------------------------------------------------------

QuickAccessAddPopover::SuccessPairLine::SuccessPairLine(QWidget* parent)
    : QWidget(parent), heard_(heading(QString())), arrow_(new KitLabel(QStringLiteral("→"))), write_(heading(QString())) {
    // heard, arrow and write sit on one row with 6-pt spacing; the trailing stretch keeps them
    // hugging the left edge of the 273-pt column.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    arrow_->setFont(VLFont::display(12.5, 500));
    arrow_->setColor(VLColor::cardCountText());
    arrow_->setAccessibleName(QString());
    // The heard side gives way first; the write side keeps its whole width.
    heard_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    heard_->setMinimumWidth(0);
    write_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    arrow_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(heard_, 0);
    row->addWidget(arrow_, 0);
    row->addWidget(write_, 0);
    row->addStretch(1);
    setMaximumWidth(successTextWidth);
}

// Each side is measured in the heading font with 4 pt to spare, and the arrow with 1 pt. heard
// can't grow past its text, but it can shrink and elide.
void QuickAccessAddPopover::SuccessPairLine::set(const QString& heard, const QString& write) {
    heard_->setText(heard);
    write_->setText(write);
    const QFontMetricsF fm(headingFont());
    const int heardWidth = int(std::ceil(fm.horizontalAdvance(heard))) + 4;
    const int writeWidth = int(std::ceil(fm.horizontalAdvance(write))) + 4;
    const int arrowWidth = int(std::ceil(QFontMetricsF(arrow_->font()).horizontalAdvance(arrow_->text()))) + 1;
    heard_->setMaximumWidth(heardWidth);
    // The write side keeps its width up to what leaves the arrow and a sliver of the heard side.
    write_->setFixedWidth(std::min(writeWidth, successTextWidth - arrowWidth - 12 - 24));
    arrow_->setFixedWidth(arrowWidth);
}

// ---- QuickAccessAddPopover ------------------------------------------------------------------

const QColor& QuickAccessAddPopover::warnInk() {
    static const QColor c = hexColor("#ffecb8");
    return c;
}

const QColor& QuickAccessAddPopover::errorInk() {
    static const QColor c = hexColor("#ffc9d2");
    return c;
}

// buildSuccess puts both stacks into the card's layout, so it must follow buildForm, which creates
// formStack_. The first refresh then sets the button and warnings before the card is sized.
QuickAccessAddPopover::QuickAccessAddPopover() : VLOrbPopover(addCardWidth, /*holdsTextField=*/true) {
    card()->setAccessibleName(Lq("quickAccess.addWord.title"));
    buildForm();
    buildSuccess();
    wire();
    formStack_->setVisible(true);
    successStack_->setVisible(false);
    refresh();
    sizeToFitCard();
}

// Stops a pending auto-close timer before the popover goes away.
QuickAccessAddPopover::~QuickAccessAddPopover() { cancelAutoClose(); }

// Creates the widgets of the form: two blocks of title, subtitle, field and warning line, a
// divider between them, and a footer with the hint and the Add button.
void QuickAccessAddPopover::buildForm() {
    vocabField_ = new VLPillField(Lq("quickAccess.addWord.placeholder"));
    vocabField_->setFontSize(12.5);
    vocabField_->setFontWeight(QFont::Medium);
    vocabField_->setShowsRestingBorder(true);
    vocabField_->setFocusedBackground(popoverTone(VLOrbPopover::fieldBackground()));
    vocabField_->setFixedSize(contentWidth, 34);
    vocabField_->textField->setAccessibleName(Lq("quickAccess.addWord.placeholder"));
    vocabWarning_ = new WarningLine;
    pair_ = new ReplacementPairField(ReplacementPairField::Style::orb);
    pair_->setFixedWidth(contentWidth);
    ruleWarning_ = new WarningLine;
    divider_ = new PopoverDivider;
    hintLabel_ = new KitLabel(Lq("quickAccess.addWord.hint"));
    hintLabel_->setFont(VLFont::system(10.5));
    hintLabel_->setColor(VLColor::textTertiary());
    hintLabel_->setElideMode(Qt::ElideRight);
    // An Ignored width lets a long hint shrink and elide instead of pushing the button out of the
    // footer.
    hintLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addButton_ = new VLButton(Lq("quickAccess.addWord.button"), VLButton::Style::primary, VLButton::Size::medium);
    addButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Title and subtitle are 2 pt apart, and field and warning follow at 7 pt.
    auto block = [](const QString& title, const QString& subtitle, QWidget* field, QWidget* warning) {
        auto* view = new QWidget;
        auto* column = new QVBoxLayout(view);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(7);
        auto* header = new QVBoxLayout;
        header->setSpacing(2);
        KitLabel* t = heading(title);
        t->setFixedWidth(contentWidth);
        header->addWidget(t);
        header->addWidget(subheading(subtitle));
        column->addLayout(header);
        column->addWidget(field);
        column->addWidget(warning);
        return view;
    };
    vocabBlock_ = block(Lq("quickAccess.addWord.title"), Lq("quickAccess.addWord.subtitle"), vocabField_, vocabWarning_);
    ruleBlock_ = block(Lq("quickAccess.add.replacement.title"), Lq("quickAccess.add.replacement.subtitle"), pair_, ruleWarning_);

    auto* footer = new QWidget;
    footer->setFixedWidth(contentWidth);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(8);
    footerRow->addWidget(hintLabel_, 1, Qt::AlignVCenter);
    footerRow->addWidget(addButton_, 0, Qt::AlignVCenter);

    formStack_ = new QWidget;
    auto* form = new QVBoxLayout(formStack_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    form->addWidget(vocabBlock_);
    form->addWidget(divider_);
    form->addWidget(ruleBlock_);
    form->addWidget(footer);
}

// Builds the confirmation, with the check badge 11 pt left of a column of title, pair line and
// subtitle. It also creates the card's outer layout, where the form and the confirmation stack
// share one slot and only one is visible at a time.
void QuickAccessAddPopover::buildSuccess() {
    successCheck_ = new CheckBadge;
    successTitle_ = heading(QString());
    successTitle_->setMaximumWidth(successTextWidth);
    successPair_ = new SuccessPairLine;
    successSubtitle_ = new KitLabel;
    successSubtitle_->setFont(VLFont::system(10.5));
    successSubtitle_->setColor(VLColor::textSecondary());
    successSubtitle_->setWordWrap(true);
    successSubtitle_->setFixedWidth(successTextWidth);

    successText_ = new QWidget;
    successText_->setMaximumWidth(successTextWidth);
    successTextLayout_ = new QVBoxLayout(successText_);
    successTextLayout_->setContentsMargins(0, 0, 0, 0);
    successTextLayout_->setSpacing(2);
    successTextLayout_->addWidget(successTitle_);
    successTextLayout_->addWidget(successPair_);
    successTextLayout_->addWidget(successSubtitle_);

    successStack_ = new QWidget;
    successLayout_ = new QHBoxLayout(successStack_);
    successLayout_->setContentsMargins(0, 0, 0, 0);
    successLayout_->setSpacing(11);
    successLayout_->addWidget(successCheck_, 0, Qt::AlignVCenter);
    successLayout_->addWidget(successText_, 0, Qt::AlignVCenter);
    successLayout_->addStretch(1);

    auto* outer = new QVBoxLayout(card());
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(0);
    outer->addWidget(formStack_);
    outer->addWidget(successStack_);
}

void QuickAccessAddPopover::wire() {
    // Every callback goes through a QPointer, so one that fires after the popover is gone does
    // nothing.
    QPointer<QuickAccessAddPopover> self(this);
    vocabField_->onChange = [self](const QString&) {
        if (!self) return;
        // Editing the word clears a failed commit and also refused_, the vocabulary's answer to
        // the previous word, then makes the word block active.
        self->failed_.reset();
        self->refused_.reset();
        self->active_ = Block::vocabulary;
        self->refresh();
    };
    pair_->onChange = [self] {
        if (!self) return;
        // Editing the pair clears a failed commit but keeps refused_, which belongs to the word.
        self->failed_.reset();
        self->active_ = Block::replacement;
        self->refresh();
    };
    vocabField_->onFocusChange = [self](bool focused) {
        // Focus doesn't move the active block while a commit has failed, so the failed block keeps
        // the retry.
        if (!self || !focused || self->failed_) return;
        self->active_ = Block::vocabulary;
        self->refresh();
    };
    pair_->onFocusChanged = [self](bool focused) {
        if (!self || !focused || self->failed_) return;
        self->active_ = Block::replacement;
        self->refresh();
    };
    // Return in the word field reaches keyPressEvent (the line edit passes it on); the pair
    // turns its own Return into onSubmit.
    pair_->onSubmit = [self] {
        if (self) self->submit();
    };
    addButton_->onClick = [self] {
        if (self) self->submit();
    };
    // The caret moving between the fields (click, Tab) moves the active block.
    for (QWidget* field : {static_cast<QWidget*>(vocabField_->textField), static_cast<QWidget*>(pair_->heardField),
                           static_cast<QWidget*>(pair_->writeField)})
        field->installEventFilter(this);
    // Tab order: word → heard → write → word.
    setTabOrder(vocabField_->textField, pair_->heardField);
    setTabOrder(pair_->heardField, pair_->writeField);
    setTabOrder(pair_->writeField, vocabField_->textField);
}

// Never consumes the event. Focus changes only schedule caretMoved; the event itself goes on to
// the base filter.
bool QuickAccessAddPopover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        QPointer<QuickAccessAddPopover> self(this);
        // After the focus widget changed: the fields' own filters run first.
        QMetaObject::invokeMethod(this, [self] {
            if (self) self->caretMoved();
        }, Qt::QueuedConnection);
    }
    return VLOrbPopover::eventFilter(watched, event);
}

// The field visuals are refreshed first, then the active block follows the focused field. Focus
// anywhere else, such as on the button, keeps the current block.
void QuickAccessAddPopover::caretMoved() {
    vocabField_->refreshFocus(this);
    pair_->focusChanged();
    QWidget* focus = focusWidget();
    std::optional<Block> block;
    if (focus == vocabField_->textField) block = Block::vocabulary;
    else if (focus == pair_->heardField || focus == pair_->writeField) block = Block::replacement;
    if (block && !failed_) active_ = *block;
    refresh();
}

std::string QuickAccessAddPopover::trimmedWord() const { return kit::VocabularyBudget::trimmed(utf8(vocabField_->textField->text())); }

void QuickAccessAddPopover::refresh() {
    // Guards against a nested call while one is running; the flag is cleared only at the end.
    if (refreshing_) return;
    refreshing_ = true;
    const std::string word = trimmedWord();
    const std::string heard = kit::ReplacementRules::trimmed(utf8(pair_->heardField->text()));
    const std::string write = kit::ReplacementRules::trimmed(utf8(pair_->writeField->text()));

    std::optional<kit::VocabularyBudget::Rejection> wordCheck;
    // An empty word is never checked. Without a words callback, the word is checked against an
    // empty list.
    if (!word.empty()) wordCheck = kit::VocabularyBudget::check(word, words ? words() : std::vector<std::string>{});
    if (!wordCheck && refused_) wordCheck = refused_;  // the vocabulary's own answer at the last commit
    // The rule is always checked, even with both sides empty; its verdict decides the button only
    // while the replacement block is active.
    const std::optional<kit::ReplacementRules::Rejection> ruleCheck =
        kit::ReplacementRules::check(heard, write, rules ? rules() : std::vector<kit::ReplacementRule>{});

    QString title = Lq("quickAccess.addWord.button");
    bool enabled = false;
    QString hint = Lq("quickAccess.addWord.hint");
    bool pinFill = false;
    using RuleKind = kit::ReplacementRules::Rejection::Kind;
    if (active_ == Block::vocabulary) {
        // Empty word: the button stays disabled and the default hint stays. A rejected word also
        // disables it, with the Escape-only hint.
        if (word.empty()) {
        } else if (wordCheck) {
            hint = Lq("quickAccess.add.hint.escOnly");
        } else {
            enabled = true;
        }
    } else {
        title = Lq("quickAccess.add.button.rule");
        if (!ruleCheck) {
            enabled = true;
        } else if (ruleCheck->kind == RuleKind::duplicate) {
            title = Lq("quickAccess.add.button.replace");
            // Replacing needs something to write: until then the warning stands, the button waits.
            if (!write.empty()) {
                enabled = true;
                hint = Lq("quickAccess.add.hint.replace");
                pinFill = true;
            } else if (!pair_->heardHasFocus()) {
                hint = Lq("quickAccess.add.hint.escOnly");
            }
        } else if (ruleCheck->kind == RuleKind::incomplete) {
            if (!pair_->heardHasFocus()) hint = Lq("quickAccess.add.hint.escOnly");
        } else {
            hint = Lq("quickAccess.add.hint.escOnly");
        }
    }

    // Both warnings are shown before the failure branch below. They return early while failed_ is
    // set, so the error text set there is not overwritten.
    showWordWarning(wordCheck);
    showRuleWarning(ruleCheck);

    // After a failed commit the button always offers a retry, whatever the checks said.
    if (failed_) {
        title = Lq("quickAccess.add.button.retry");
        enabled = true;
        pinFill = false;
        hint = Lq("quickAccess.add.hint.retry");
        if (*failed_ == Block::vocabulary) {
            vocabWarning_->show(Lq("quickAccess.add.error.saveWord"), VLColor::destructive(), errorInk());
            vocabField_->setWarningTint(VLColor::destructive());
        } else {
            ruleWarning_->show(Lq("quickAccess.add.error.saveRule"), VLColor::destructive(), errorInk());
            pair_->setWarningTint(VLColor::destructive());
        }
    }

    addButton_->setTitle(title);
    addButton_->setEnabled(enabled);
    addButton_->updateLabelColor();
    // The pin fill and its title colour are used only in the case that replaces a duplicate rule.
    addButton_->setFillOverride(pinFill ? std::optional<DynamicColor>(VLColor::pin()) : std::nullopt);
    addButton_->setTitleColorOverride(pinFill ? std::optional<DynamicColor>(VLColor::onAccent()) : std::nullopt);
    addButton_->updateLabelColor();
    hintLabel_->setText(hint);

    // Comparing an empty optional to a block yields unequal, so both blocks show until a commit
    // fails. Then only the failed block remains, without the divider.
    vocabBlock_->setVisible(failed_ != Block::replacement);
    ruleBlock_->setVisible(failed_ != Block::vocabulary);
    divider_->setVisible(!failed_);
    if (failed_) {
        setBlockAlpha(vocabBlock_, 1);
        setBlockAlpha(ruleBlock_, 1);
    } else {
        setBlockAlpha(vocabBlock_, active_ == Block::vocabulary ? 1 : dimmedAlpha);
        setBlockAlpha(ruleBlock_, active_ == Block::replacement ? 1 : dimmedAlpha);
    }
    // Resized after every refresh, because warnings and blocks may have appeared or gone.
    sizeToFitCard();
    refreshing_ = false;
}

// At full opacity the effect is removed instead of set to 1. Below that, an existing effect is
// reused.
void QuickAccessAddPopover::setBlockAlpha(QWidget* block, double alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(block->graphicsEffect());
    if (alpha >= 1) {
        if (effect) block->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(block);
        block->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

// A block without an opacity effect counts as fully opaque.
double QuickAccessAddPopover::blockAlpha(Block block) const {
    QWidget* view = block == Block::vocabulary ? vocabBlock_ : ruleBlock_;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// A duplicate word is shown in the pin colour with the warning ink. Every other rejection uses the
// destructive colour and the error ink; an empty word shows nothing. The field's accessible
// description mirrors the warning text.
void QuickAccessAddPopover::showWordWarning(const std::optional<kit::VocabularyBudget::Rejection>& check) {
    if (failed_) return;
    using Kind = kit::VocabularyBudget::Rejection::Kind;
    std::optional<QString> text;
    bool pin = false;
    if (check) {
        switch (check->kind) {
        case Kind::duplicate: text = Lq("vocabulary.error.duplicate"); pin = true; break;
        case Kind::tooLong: text = Lq("vocabulary.error.tooLong"); break;
        case Kind::tooMany: text = Lq("vocabulary.error.tooMany"); break;
        case Kind::overBudget: text = Lq("vocabulary.error.overBudget"); break;
        case Kind::empty: break;
        }
    }
    if (text) {
        vocabWarning_->show(text, pin ? VLColor::pin() : VLColor::destructive(), pin ? warnInk() : errorInk());
        vocabField_->setWarningTint(pin ? VLColor::pin() : VLColor::destructive());
    } else {
        vocabWarning_->show(std::nullopt, VLColor::pin(), warnInk());
        vocabField_->setWarningTint(std::nullopt);
    }
    vocabField_->textField->setAccessibleDescription(text.value_or(QString()));
}

void QuickAccessAddPopover::showRuleWarning(const std::optional<kit::ReplacementRules::Rejection>& check) {
    if (failed_) return;
    using Kind = kit::ReplacementRules::Rejection::Kind;
    std::optional<QString> text;
    std::optional<QString> emphasis;
    bool pin = false;
    if (check) {
        switch (check->kind) {
        case Kind::duplicate:
            // The stored write text is the user's: it fills the format, it is never one.
            emphasis = qs(check->existing.write);
            text = Lq("quickAccess.add.rule.duplicate", {check->existing.write});
            pin = true;
            break;
        case Kind::tooLong: text = Lq("replacements.error.tooLong"); break;
        // Identical sides are shown as a notice in the pin colour; an incomplete pair shows no
        // warning.
        case Kind::identical: text = Lq("replacements.error.identical"); pin = true; break;
        case Kind::incomplete: break;
        }
    }
    if (text) {
        ruleWarning_->show(text, pin ? VLColor::pin() : VLColor::destructive(), pin ? warnInk() : errorInk(), emphasis);
        pair_->setWarningTint(pin ? VLColor::pin() : VLColor::destructive());
    } else {
        ruleWarning_->show(std::nullopt, VLColor::pin(), warnInk());
        pair_->setWarningTint(std::nullopt);
    }
    // The pair field also gets the warning text (empty when there is none) through setSideHelp.
    pair_->setSideHelp(text);
}

void QuickAccessAddPopover::submit() {
    // Does nothing in the confirmation or while the button is disabled. A failed block takes
    // precedence over the active one, so the retry commits what failed.
    if (mode_ != Mode::form || !addButton_->isEnabled()) return;
    const Block block = failed_.value_or(active_);
    if (block == Block::replacement) commitRule();
    else commitWord();
}

void QuickAccessAddPopover::commitWord() {
    const std::string word = trimmedWord();
    if (word.empty()) return;
    // Without an onAddWord callback the commit counts as failed.
    const WordOutcome outcome = onAddWord ? onAddWord(word) : WordOutcome::failed();
    switch (outcome.kind) {
    case WordOutcome::Kind::added:
        succeed(Lq("quickAccess.addWord.successTitle", {word}), std::nullopt,
                Lq("quickAccess.addWord.successSubtitle"), VLColor::success(), true);
        break;
    case WordOutcome::Kind::savedNotSent:
        succeed(Lq("quickAccess.add.success.savedTitle", {word}), std::nullopt,
                Lq("quickAccess.add.success.savedSubtitle"), VLColor::pin(), false, warnInk());
        break;
    case WordOutcome::Kind::failed:
        failed_ = Block::vocabulary;
        refresh();
        break;
    case WordOutcome::Kind::refused:
        failed_.reset();
        // The vocabulary's rejection is kept in refused_, and refresh shows it until the word is
        // edited.
        refused_ = outcome.rejection;
        active_ = Block::vocabulary;
        refresh();
        break;
    }
}

void QuickAccessAddPopover::commitRule() {
    const std::string heard = kit::ReplacementRules::trimmed(utf8(pair_->heardField->text()));
    const std::string write = kit::ReplacementRules::trimmed(utf8(pair_->writeField->text()));
    if (heard.empty() || write.empty()) return;
    // Any outcome other than added, including a missing callback, is a failure, and refresh shows
    // the rule block alone with a retry.
    const RuleOutcome outcome = onAddRule ? onAddRule(heard, write) : RuleOutcome::failed;
    if (outcome == RuleOutcome::added) {
        succeed(QString(), std::make_pair(qs(heard), qs(write)), Lq("quickAccess.add.success.ruleSubtitle"),
                VLColor::success(), true);
    } else {
        failed_ = Block::replacement;
        refresh();
    }
}

// Empties all three fields and the word's refusal. The copy of the pair's onChange is then run as
// if the pair had been edited, which also makes the replacement block active.
void QuickAccessAddPopover::clearFields() {
    vocabField_->textField->clear();
    pair_->heardField->clear();
    pair_->writeField->clear();
    pair_->setWarningTint(std::nullopt);
    pair_->refreshCounter();
    refused_.reset();
    if (auto callback = pair_->onChange) callback();
}

void QuickAccessAddPopover::succeed(const QString& title, const std::optional<std::pair<QString, QString>>& pair,
                                    const QString& subtitle, const DynamicColor& tint, bool autoCloses,
                                    const std::optional<QColor>& subtitleInk) {
    successCheck_->setTint(tint);
    successTitle_->setText(title);
    // The title row shows only when there is no pair and the title isn't empty; a rule shows its
    // pair line instead.
    successTitle_->setVisible(!pair && !title.isEmpty());
    successPair_->setVisible(pair.has_value());
    if (pair) successPair_->set(pair->first, pair->second);
    successSubtitle_->setText(subtitle);
    fitLines(successSubtitle_, successTextWidth);
    successSubtitle_->setColor(subtitleInk ? popoverTone(*subtitleInk) : VLColor::textSecondary());
    // A confirmation that closes itself is centred beside the badge. One that stays is
    // top-aligned, with 3-pt line spacing instead of 2.
    const Qt::Alignment align = autoCloses ? Qt::AlignVCenter : Qt::AlignTop;
    successLayout_->setAlignment(successCheck_, align);
    successLayout_->setAlignment(successText_, align);
    successTextLayout_->setSpacing(autoCloses ? 2 : 3);

    QStringList parts;
    // The accessible name is "heard → write, subtitle" for a rule, or "title, subtitle" for a
    // word.
    parts << (pair ? pair->first + QStringLiteral(" → ") + pair->second : title) << subtitle;
    successStack_->setAccessibleName(parts.join(QStringLiteral(", ")));

    // Fields are cleared and any failure dropped before the mode switches, so the next form starts
    // empty.
    clearFields();
    failed_.reset();
    mode_ = Mode::success;
    formStack_->setVisible(false);
    successStack_->setVisible(true);
    sizeToFitCard();

    // Qt has no announcement event: an alert on the confirmation carries its label.
    QAccessibleEvent alert(successStack_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    cancelAutoClose();
    if (autoCloses) {
        QPointer<QuickAccessAddPopover> self(this);
        // The open token is captured, so a timer left from an earlier showing does nothing after a
        // reopen. Dismissal also requires the popover to be visible and not already dismissing.
        const int token = openToken();
        autoClose_ = KitTimers::current().singleShot(autoCloseDelay, this, [self, token] {
            if (!self || self->openToken() != token) return;
            self->autoClose_.reset();
            if (self->isVisible() && !self->isDismissing()) self->dismiss();
        });
    }
}

bool QuickAccessAddPopover::autoClosePending() const { return autoClose_ && autoClose_->isActive(); }

// Reads the badge's alignment in the confirmation row; the top flag is set only for confirmations
// that don't close themselves.
bool QuickAccessAddPopover::successTopAligned() const {
    return (successLayout_->itemAt(successLayout_->indexOf(successCheck_))->alignment() & Qt::AlignTop) != 0;
}

void QuickAccessAddPopover::cancelAutoClose() {
    if (autoClose_) autoClose_->cancel();
    autoClose_.reset();
}

// Every showing starts as the form, with the vocabulary block active and no pending auto-close or
// failure.
void QuickAccessAddPopover::popoverWillShow() {
    cancelAutoClose();
    failed_.reset();
    active_ = Block::vocabulary;
    mode_ = Mode::form;
    formStack_->setVisible(true);
    successStack_->setVisible(false);
    sizeToFitCard();
    refresh();
}

void QuickAccessAddPopover::popoverDidShow() {
    // The word field gets focus only when the form is showing; its focus visuals and the pair's
    // are refreshed right after.
    if (mode_ == Mode::form) {
        vocabField_->textField->setFocus(Qt::OtherFocusReason);
        vocabField_->refreshFocus(this);
        pair_->focusChanged();
    }
    // The vocabulary block becomes active again unless a commit has failed.
    if (!failed_) {
        active_ = Block::vocabulary;
        refresh();
    }
}

// Closing always leaves empty fields and the vocabulary block active, whether it ended in a
// confirmation or not.
void QuickAccessAddPopover::popoverDidDismiss() {
    cancelAutoClose();
    clearFields();
    failed_.reset();
    active_ = Block::vocabulary;
    refresh();
}

void QuickAccessAddPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();  // does nothing in the confirmation or while the button is disabled
        event->accept();
        return;
    }
    // Keys other than Return and Enter go to the base popover.
    VLOrbPopover::keyPressEvent(event);
}

// Puts the popover into a numbered visual state, starting from the reset form. States 1–6 and 10
// fill the fields; 7–9 show confirmations and return before refresh. Any other number leaves the
// empty form.
void QuickAccessAddPopover::qaShowState(int state) {
    popoverWillShow();
    auto setPair = [this](const QString& heard, const QString& write) {
        pair_->heardField->setText(heard);
        pair_->writeField->setText(write);
    };
    switch (state) {
    case 1: vocabField_->textField->setText(QStringLiteral("запушить")); break;
    case 2:
        active_ = Block::replacement;
        setPair(QStringLiteral("кубер"), QString());
        break;
    case 3:
        active_ = Block::replacement;
        setPair(QStringLiteral("гит хаб"), QStringLiteral("Github"));
        // Installs a rules callback whose heard text equals the pair's heard text. It stays in
        // place after this call.
        rules = [] { return std::vector<kit::ReplacementRule>{{"гит хаб", "GitHub"}}; };
        break;
    case 4:
        vocabField_->textField->setText(QStringLiteral("Zeduv"));
        // Installs a words callback holding the same word as the field. It stays in place after
        // this call.
        words = [] { return std::vector<std::string>{"Zeduv"}; };
        break;
    case 5:
        active_ = Block::replacement;
        setPair(QStringLiteral("GitHub"), QStringLiteral("GitHub"));
        break;
    case 6:
        active_ = Block::replacement;
        // The write text is one phrase repeated six times, for a long write side.
        setPair(QStringLiteral("созвон по интеграции"), QStringLiteral("во вторник в половине").repeated(6));
        break;
    case 7:
        succeed(Lq("quickAccess.addWord.successTitle", {"запушить"}), std::nullopt,
                Lq("quickAccess.addWord.successSubtitle"), VLColor::success(), false);
        cancelAutoClose();
        return;
    case 8:
        succeed(QString(), std::make_pair(QStringLiteral("гит хаб"), QStringLiteral("GitHub")),
                Lq("quickAccess.add.success.ruleSubtitle"), VLColor::success(), false);
        return;
    case 9:
        succeed(Lq("quickAccess.add.success.savedTitle", {"запушить"}), std::nullopt,
                Lq("quickAccess.add.success.savedSubtitle"), VLColor::pin(), false, warnInk());
        return;
    case 10:
        setPair(QStringLiteral("гит хаб"), QStringLiteral("GitHub"));
        // A failed rule commit; the refresh below shows only the rule block, with the retry.
        failed_ = Block::replacement;
        break;
    default: break;
    }
    pair_->refreshCounter();
    refresh();
}

}  // namespace zeduv
