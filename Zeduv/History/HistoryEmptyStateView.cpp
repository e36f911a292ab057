/*
 * Builds the history window's empty-state stack. configure picks an icon, a title font and two
 * localized texts for the chosen state, and layoutStack centres the icon, title and subtitle in
 * the view. The two labels live as long as the view. Each configure discards the previous icon and
 * makes a new one: a symbol glyph, a FolderPillView or a CometIconView. layoutStack runs after
 * every configure and on every resize.
 */
#include "Zeduv/History/HistoryEmptyStateView.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/History/FolderChipPalette.h"
#include "Zeduv/History/SymbolView.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLFont.h"
#include "kit/HistorySettings.h"
#include "platform/core/Defaults.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zeduv {

namespace {

// Gives the same hex colour for light and dark appearance, so these texts keep one colour in both.
DynamicColor fixedHex(const char* hex) { return vlDynamic(hexColor(hex), hexColor(hex)); }

// Returns a null image when there is no bundle or neither icon file can be read; CometIconView
// then draws only its ring.
QImage readAppIcon() {
    const auto& bundle = ResourceBundle::zeduvResources();
    if (!bundle) return {};
    // Qt reads .icns only with the optional image-formats plug-in; the bundle's PNG of the
    // same artwork stands in without it.
    if (auto icns = bundle->url("AppIcon", "icns")) {
        QImage image(QString::fromStdString(icns->string()));
        if (!image.isNull()) return image;
    }
    if (auto png = bundle->url("AppIcon", "png", "Icons")) return QImage(QString::fromStdString(png->string()));
    return {};
}

}  // namespace

// ---------------------------------------------------------------- comet icon

CometIconView::CometIconView(QWidget* parent) : QWidget(parent), icon_(readAppIcon()) { setFixedSize(52, 52); }

void CometIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(0, 0, 52, 52);
    // From the centre toward the top, turning clockwise as the design's gradient does; Qt's
    // conical gradient starts at 3 o'clock and runs counter-clockwise, so its angle is 90°
    // and the stops are mirrored.
    QConicalGradient ring(disc.center(), 90);
    const struct {
        double location;
        QColor color;
    } stops[] = {{0.35, QColor(0, 0, 0, 0)},
                 {0.52, hexColor("#ffd257")},
                 {0.72, hexColor("#ff5ea8")},
                 {0.92, hexColor("#a76cff")},
                 {1.0, QColor(0, 0, 0, 0)}};
    ring.setColorAt(0.0, QColor(0, 0, 0, 0));
    // Each design location becomes 1 - location on Qt's counter-clockwise scale. The yellow stop
    // at 0.52 lands at 0.48, and the clear stop at 0.35 lands at 0.65, so Qt's span from 0.65 to
    // 1.0 stays clear.
    for (const auto& s : stops) ring.setColorAt(1.0 - s.location, s.color);
    ring.setColorAt(1.0, QColor(0, 0, 0, 0));
    QPainterPath circle;
    circle.addEllipse(disc);
    p.fillPath(circle, ring);
    if (!icon_.isNull()) {
        QPainterPath clip;
        // The inner area is 40 x 40, 6 px in from each edge; a corner radius of 20 on that square
        // makes the clip a circle.
        const QRectF inner = disc.adjusted(6, 6, -6, -6);
        clip.addRoundedRect(inner, 20, 20);
        p.setClipPath(clip);
        // Fits the icon inside the square without distortion and centres it: a 1024 x 512 image
        // becomes 40 x 20, drawn from x = 6, y = 16.
        const QSizeF scaled = QSizeF(icon_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - scaled.width() / 2, inner.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, icon_);
    }
}

// ---------------------------------------------------------------- folder pill

FolderPillView::FolderPillView(const std::string& name, double hue, QWidget* parent)
    : QWidget(parent), name_(QString::fromStdString(name)) {
    const FolderChipPalette palette(hue);
    fill_ = palette.backgroundColor;
    textColor_ = palette.textColor;
    setFixedSize(sizeHint());
}

QFont FolderPillView::font() const { return VLFont::display(11.5, 700); }

QSize FolderPillView::sizeHint() const {
    // The text advance is rounded up, then 13 px of padding is added on each side, capped at
    // maxWidth. A name 50.3 px wide gives 51 + 26 = 77 px; any name wider than 254 px hits the 280
    // cap.
    const double w = std::ceil(QFontMetricsF(font()).horizontalAdvance(name_)) + 26;
    return {static_cast<int>(std::min<double>(w, maxWidth)), 22};
}

QString FolderPillView::shownName() const {
    // Elides against the width left after the same 26 px of padding, so the text is cut only when
    // the pill is narrower than the name needs, as at the 280 cap.
    return QFontMetricsF(font()).elidedText(name_, Qt::ElideRight, std::max(0, width() - 26));
}

void FolderPillView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 11, 11);
    p.fillPath(pill, fill_);
    p.setFont(font());
    p.setPen(textColor_);
    p.drawText(QRectF(13, 0, width() - 26, height()), Qt::AlignCenter, shownName());
}

// ---------------------------------------------------------------- view

HistoryEmptyStateView::HistoryEmptyStateView(QWidget* parent)
    : QWidget(parent), titleLabel_(new KitLabel(QString(), this)), subtitleLabel_(new KitLabel(QString(), this)) {
    titleLabel_->setColor(fixedHex("#e9e4ff"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setElideMode(Qt::ElideRight);  // a long search query ends in "…"
    subtitleLabel_->setColor(fixedHex("#7d76a8"));
    subtitleLabel_->setFont(VLFont::system(11.5));
    subtitleLabel_->setWordWrap(true);
    subtitleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void HistoryEmptyStateView::configure(const State& state) {
    // 1. Out with the old arranged views (the labels are kept and added again).
    for (QWidget* view : arranged_) {
        if (view == titleLabel_ || view == subtitleLabel_) continue;
        view->hide();
        view->deleteLater();
    }
    arranged_.clear();

    // 2.-4. Icon, title font, texts.
    VLFont::registerFonts();
    QWidget* icon = nullptr;
    QString title, subtitle;
    double titleSize = 13;
    int titleWeight = 700;
    const QColor glyphColor = hexColor("#a99ee0");
    // Each glyph view is as wide as its point size and 6 px taller, e.g. 24 x 30 for the
    // magnifying glass.
    auto glyph = [&](const char* name, double size) {
        auto* view = new SymbolView(name, size, SymbolImage::Weight::regular, glyphColor, this);
        view->setFixedSize(static_cast<int>(size), static_cast<int>(size + 6));
        return view;
    };
    // Dispatches on the variant. FirstRun is the only state left for the final else, and it alone
    // gets the larger 16-point, weight-800 title.
    if (const auto* s = std::get_if<NoResults>(&state)) {
        icon = glyph("magnifyingglass", 24);
        title = Lq("history.empty.noResults.title", {s->query});
        subtitle = Lq("history.empty.noResults.subtitle");
    } else if (const auto* f = std::get_if<EmptyFolder>(&state)) {
        icon = new FolderPillView(f->name, f->hue, this);
        title = Lq("history.empty.folder.title");
        subtitle = Lq("history.empty.folder.subtitle");
    } else if (std::holds_alternative<EmptyTrash>(state)) {
        icon = glyph("trash", 20);
        title = Lq("history.empty.trash.title");
        const std::int64_t days =
            kit::HistorySettings::trashRetentionDays(defaults ? *defaults : platform::core::Defaults::standard());
        // A retention of zero or fewer days selects the "never" subtitle; otherwise the day count
        // fills the other subtitle as text.
        subtitle = days <= 0 ? Lq("history.empty.trash.subtitle.never")
                             : Lq("history.empty.trash.subtitle", {std::to_string(days)});
    } else {
        icon = new CometIconView(this);
        titleSize = 16;
        titleWeight = 800;
        title = Lq("history.empty.firstRun.title");
        subtitle = Lq("history.empty.firstRun.subtitle",
                                                     {KeyNames::pushToTalk(defaults ? *defaults : platform::core::Defaults::standard())});
    }
    titleLabel_->setFont(VLFont::display(titleSize, titleWeight));
    titleLabel_->setText(title);
    subtitleLabel_->setText(subtitle);

    // 5.-6. Icon, title, subtitle, 11 then 9 points apart.
    icon->show();
    arranged_ = {icon, titleLabel_, subtitleLabel_};
    layoutStack();
}

void HistoryEmptyStateView::resizeEvent(QResizeEvent*) { layoutStack(); }

void HistoryEmptyStateView::layoutStack() {
    if (arranged_.size() != 3) return;
    const int maxWidth = std::max(0, width() - 40);
    QWidget* icon = arranged_[0];
    // The glyph, pill and comet views all have fixed sizes, so their minimum is not empty. The
    // size used is then the larger of their current size and their size hint.
    QSize iconSize = icon->minimumSize().isEmpty() ? icon->sizeHint() : icon->size().expandedTo(icon->sizeHint());
    iconSize.setWidth(std::min(iconSize.width(), std::max(maxWidth, 1)));
    const int titleWidth = std::min(titleLabel_->sizeHint().width(), maxWidth);
    const int titleHeight = titleLabel_->sizeHint().height();
    // The subtitle wraps, so its width is capped at 360 (and at the room available) before its
    // height is taken for that width.
    const int subtitleWidth = std::min({subtitleLabel_->sizeHint().width(), subtitleMaxWidth, maxWidth});
    const int subtitleHeight = subtitleLabel_->heightForWidth(subtitleWidth);
    // Centres the stack vertically. A 30-high icon, a 20-high title and a 30-high subtitle give 30
    // + 11 + 20 + 9 + 30 = 100, so in a 300-high view the icon starts at y = 100.
    const int total = iconSize.height() + iconSpacing + titleHeight + spacing + subtitleHeight;
    int y = (height() - total) / 2;
    const int cx = width() / 2;
    icon->setGeometry(cx - iconSize.width() / 2, y, iconSize.width(), iconSize.height());
    y += iconSize.height() + iconSpacing;
    titleLabel_->setGeometry(cx - titleWidth / 2, y, titleWidth, titleHeight);
    y += titleHeight + spacing;
    subtitleLabel_->setGeometry(cx - subtitleWidth / 2, y, subtitleWidth, subtitleHeight);
}

}  // namespace zeduv
