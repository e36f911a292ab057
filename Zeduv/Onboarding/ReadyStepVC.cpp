/*
 * Builds the last onboarding step and animates it each time it appears. buildView lays out a check
 * circle, a title, a subtitle, a shortcuts heading, one ShortcutRow per entry from
 * OnboardingKeyCaps::readyRows and a note, all centred between two stretches. CheckCircle and
 * ShortcutRow paint themselves from public opacity and scale fields, which start out invisible.
 * stepDidAppear drives those fields through animations_ and per-row single-shot timers, and the
 * read-back methods expose the same fields. The destructor cancels the row timers and the
 * animations before it deletes the view.
 */
#include "Zeduv/Onboarding/ReadyStepVC.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Onboarding/PermissionCardParts.h"
#include "Zeduv/Onboarding/OnboardingKeyCaps.h"
#include "platform/core/Defaults.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// The check circle: drawn at its own opacity and scale, about its centre.
class CheckCircle : public QWidget {
public:
    explicit CheckCircle(QWidget* parent) : QWidget(parent) { setFixedSize(70, 70); }
    double opacity = 0;
    double scale = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        // At opacity 0 nothing is drawn, so a freshly built step shows no circle until
        // stepDidAppear animates it.
        if (opacity <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        // Translating, scaling, then translating back scales about the centre. At scale 0.1, the
        // 70×70 circle draws as 7×7 in the middle.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        QColor fill = ReadyStepVC::success();
        fill.setAlphaF(0.14);
        p.setBrush(fill);
        p.setPen(QPen(ReadyStepVC::success(), 2));
        // Inset by 1 so the 2-pixel pen stays inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setFont(VLFont::display(30, 800));
        p.setPen(ReadyStepVC::success());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
    }
};

// A shortcut row: its description at the left, its key cap at the right, all at one opacity.
class ShortcutRow : public QWidget {
public:
    ShortcutRow(QString description, QString key, QWidget* parent)
        : QWidget(parent), description(std::move(description)), key(std::move(key)) {
        setFixedSize(340, 42);
    }
    QString description;
    QString key;
    // Starts at 0, so the rows stay blank until their fades run.
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        if (opacity <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(hexColor("#211d45"));
        p.drawRoundedRect(QRectF(rect()), 13, 13);

        const QFont textFont = VLFont::system(12.5);
        p.setFont(textFont);
        p.setPen(hexColor("#d9d3f2"));
        p.drawText(QRectF(16, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, description);

        QFont capFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        capFont.setPixelSize(11);
        capFont.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(capFont);
        // The cap is the key text plus 18 px across and 6 px down. Example: a key 40 px wide gives
        // a 58 px cap, placed 16 px from the row's right edge and centred vertically.
        const double capW = metrics.horizontalAdvance(key) + 18, capH = metrics.height() + 6;
        const QRectF cap(width() - 16 - capW, (height() - capH) / 2, capW, capH);
        p.setPen(Qt::NoPen);
        p.setBrush(hexColor("#332e5e"));
        p.drawRoundedRect(cap, 6, 6);
        p.setFont(capFont);
        p.setPen(hexColor("#e9e4ff"));
        p.drawText(cap, Qt::AlignCenter, key);
    }
};

KitLabel* centred(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent) {
    auto* l = new KitLabel(text, parent);
    l->setFont(font);
    l->setColor(color);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return l;
}
}  // namespace

// defaults may be null; buildView then uses the standard defaults.
ReadyStepVC::ReadyStepVC(platform::core::Defaults* defaults) : defaults_(defaults) {}

ReadyStepVC::~ReadyStepVC() {
    // Cancelled first because the timer callbacks capture this.
    for (auto& t : rowTimers_)
        if (t) t->cancel();
    animations_.removeAll();
    delete view_.data();
}

QColor ReadyStepVC::success() { return QColor(88, 214, 141); }

QWidget* ReadyStepVC::view() {
    if (!view_) buildView();
    return view_;
}

void ReadyStepVC::buildView() {
    view_ = new QWidget;
    auto* outer = new QVBoxLayout(view_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(0);
    outer->addLayout(stack);
    outer->addStretch(1);

    auto* circle = new CheckCircle(view_);
    checkmarkView_ = circle;
    stack->addWidget(circle, 0, Qt::AlignHCenter);
    stack->addSpacing(16);
    stack->addWidget(centred(Lq("onboarding.ready.title"), VLFont::display(30, 800), VLColor::textPrimary(), view_));
    stack->addSpacing(5);
    stack->addWidget(centred(Lq("onboarding.ready.subtitle"), VLFont::system(13.5), VLColor::textSecondary(), view_));
    stack->addSpacing(22);
    QFont heading = VLFont::display(10, 700);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    stack->addWidget(centred(Lq("onboarding.ready.shortcuts").toUpper(), heading, VLColor::textTertiary(), view_));
    stack->addSpacing(8);

    // The hotkey cap name read from these defaults is what readyRows builds the shortcut rows
    // from.
    const auto& defaults = defaults_ ? *defaults_ : platform::core::Defaults::standard();
    const auto rows = OnboardingKeyCaps::readyRows(OnboardingKeyCaps::hotkeyCapName(defaults));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* row = new ShortcutRow(Lq(rows[i].first), QString::fromStdString(rows[i].second), view_);
        shortcutRows_.push_back(row);
        stack->addWidget(row, 0, Qt::AlignHCenter);
        // 8 px between rows and 16 px before the note. With three rows the gaps are 8, 8 and 16.
        stack->addSpacing(i + 1 < rows.size() ? 8 : 16);
    }
    auto* note = new KitLabel(Lq("onboarding.ready.pulse"), view_);
    note->setFont(VLFont::system(11));
    note->setColor(VLColor::textTertiary());
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    makeWrapping(note);
    note->setFixedWidth(360);
    note->setFixedHeight(note->heightForWidth(360));  // centred items get their hint, not their height for width
    stack->addWidget(note, 0, Qt::AlignHCenter);
}

void ReadyStepVC::stepDidAppear() {
    view();
    auto* circle = static_cast<CheckCircle*>(checkmarkView_.data());
    QPointer<CheckCircle> weakCircle(circle);
    // Opacity resumes from its current value, so a second appearance mid-fade does not jump back
    // to 0. Scale always restarts at 0.1.
    const double from = circle->opacity;
    circle->scale = 0.1;
    animations_.animate("checkmark", 0.0, 1.0, circleMs, TimingCurve::easeOut(), [weakCircle, from](const QVariant& v) {
        if (!weakCircle) return;
        const double t = v.toDouble();
        weakCircle->opacity = from + (1 - from) * t;
        // Example: from 0 at t = 0.5, opacity is 0.5 and scale is 0.55.
        weakCircle->scale = 0.1 + 0.9 * t;
        weakCircle->update();
    });
    // Pending row timers from an earlier appearance are cancelled, so each row starts one fade per
    // appearance.
    for (auto& t : rowTimers_)
        if (t) t->cancel();
    rowTimers_.clear();
    for (std::size_t i = 0; i < shortcutRows_.size(); ++i) {
        QPointer<QWidget> row = shortcutRows_[i];
        // Staggered: row 0 starts after 300 ms, row 1 after 400 ms, row 2 after 500 ms.
        const auto delay = std::chrono::milliseconds(300 + 100 * static_cast<int>(i));
        // Captures this. The destructor cancels these timers, which are also parented to view_.
        rowTimers_.push_back(KitTimers::current().singleShot(delay, view_, [this, row, i] {
            if (!row) return;
            auto* r = static_cast<ShortcutRow*>(row.data());
            // Fades from wherever the row currently is, under its own animation key per row.
            const double start = r->opacity;
            animations_.animate(QStringLiteral("row%1").arg(i), start, 1.0, rowFadeMs, TimingCurve::standard(),
                                [row](const QVariant& v) {
                                    if (!row) return;
                                    static_cast<ShortcutRow*>(row.data())->opacity = v.toDouble();
                                    row->update();
                                });
        }));
    }
}

double ReadyStepVC::checkmarkOpacity() const {
    // Returns the starting values, 0 for opacity and 1 for scale, when the view has not been
    // built.
    return checkmarkView_ ? static_cast<CheckCircle*>(checkmarkView_.data())->opacity : 0;
}

double ReadyStepVC::checkmarkScale() const {
    return checkmarkView_ ? static_cast<CheckCircle*>(checkmarkView_.data())->scale : 1;
}

std::vector<double> ReadyStepVC::rowOpacities() const {
    std::vector<double> out;
    // A deleted row reads as 0 so the vector keeps one entry per row. rowTexts skips deleted rows
    // instead.
    for (const auto& row : shortcutRows_) out.push_back(row ? static_cast<ShortcutRow*>(row.data())->opacity : 0);
    return out;
}

std::vector<std::pair<QString, QString>> ReadyStepVC::rowTexts() const {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& row : shortcutRows_)
        if (row) {
            auto* r = static_cast<ShortcutRow*>(row.data());
            out.emplace_back(r->description, r->key);
        }
    return out;
}

}  // namespace zeduv
