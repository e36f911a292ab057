/*
 * Draws one row of the status menu panel and reports the pointer's entries, exits and clicks. A
 * Kind, made by one factory per type, picks the row's height, fonts and colours and what sits at
 * its end: an arrow, a shortcut or a check mark. Status and hints rows wrap their text into lines
 * measured at cardRowWidth rather than the current width, so that rowHeight, which sizeHint gives
 * before layout, fits what paintEvent draws later. A click fires onClick only on a left release
 * still inside a clickable row.
 */
#include "Zeduv/Menu/ChromaMenuRow.h"
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLFont.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zeduv {

namespace {

using Type = ChromaMenuRow::Kind::Type;

constexpr double leading = 10;
constexpr double titleGap = 8;  // between a title and the element at the row's end
constexpr double dotSide = 7;
// The status text starts after the dot and a 9-pixel gap: 10 + 7 + 9 = 26.
constexpr double statusTextLeft = leading + dotSide + 9;
constexpr int statusHeight = 32;  // a status of one line
constexpr double statusInset = 8;  // above and below a status of more lines


const QColor& primaryText() {
    static const QColor c = hexColor("#e9e4ff");
    return c;
}
const QColor& secondaryText() {
    static const QColor c = hexColor("#7d76a8");
    return c;
}
const QColor& dimText() {
    static const QColor c = hexColor("#5a538c");
    return c;
}
const QColor& onAccent() {
    static const QColor c = hexColor("#1b0d33");
    return c;
}
const QColor& accent() {
    static const QColor c = hexColor("#a76cff");
    return c;
}

QFont hintFont() { return VLFont::system(10.5); }

QFont shortcutFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 10.5 logical pixels: pixel sizes are whole numbers, a half pixel goes through points.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Points are pixels × 72 / dpi, so at 96 dpi 10.5 pixels are 7.875 points; 96 is assumed when
    // there is no screen.
    f.setPointSizeF(10.5 * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0));
    f.setWeight(QFont::Medium);
    return f;
}

QFont markFont(QFont::Weight weight) { return VLFont::system(10, weight); }

QFont headerFont() {
    // The display font may be absent, so the system font in bold stands in.
    QFont f = VLFont::displayFontAvailable() ? VLFont::display(9, 700) : VLFont::system(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return f;
}

constexpr double hintsSpacing = 3;
constexpr double hintsInset = 5;

// Greedy line breaking of `pieces` joined by `joint` within `width`; a single piece wider than
// the width stays whole (the caller breaks it further).
std::vector<QString> packed(const QStringList& pieces, const QString& joint, const QFontMetricsF& fm, double width) {
    std::vector<QString> out;
    QString current;
    for (const QString& piece : pieces) {
        const QString candidate = current.isEmpty() ? piece : current + joint + piece;
        // The width test is skipped while the line is empty, so the first piece on a line is taken
        // however wide it is. With pieces A, B, C where "A · B" fits and "A · B · C" does not, the
        // lines are "A · B" and "C".
        if (!current.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            out.push_back(current);
            current = piece;
        } else {
            current = candidate;
        }
    }
    if (!current.isEmpty()) out.push_back(current);
    return out;
}

std::vector<QString> brokenHintLines(const std::vector<QString>& lines, const QFontMetricsF& fm, double width) {
    std::vector<QString> out;
    const QString dot = QStringLiteral(" \u00b7 ");
    for (const QString& line : lines) {
        // Items separated by " · " are kept together first. Only an item wider than the line is
        // split again at spaces, and a single word wider still stays whole.
        for (const QString& part : packed(line.split(dot), dot, fm, width)) {
            if (fm.horizontalAdvance(part) <= width) {
                out.push_back(part);
                continue;
            }
            for (const QString& words : packed(part.split(QChar(' ')), QStringLiteral(" "), fm, width)) out.push_back(words);
        }
    }
    return out;
}

QFont statusFont() { return VLFont::system(12, QFont::DemiBold); }

struct WrappedText {
    std::vector<QString> lines;
    bool cut = false;  // text was left over: the last line ends with "…"
};

// `text` broken into lines of `width`, at word boundaries and inside a word longer than a
// line, as a QTextLayout breaks it; at most `maxLines`.
WrappedText wrapped(const QString& text, const QFont& font, double width, int maxLines) {
    const QString laid = PlainText::forLayout(text);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> ranges;
    layout.beginLayout();
    // Every line gets the full width; only each line's text range is kept.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    WrappedText out;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (out.lines.size() + 1 == static_cast<std::size_t>(maxLines) && i + 1 < ranges.size()) {
            QString rest = laid.mid(ranges[i].first);
            rest.replace(QChar(QChar::LineSeparator), QChar(' '));
            out.lines.push_back(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            out.cut = true;
            break;
        }
        QString line = laid.mid(ranges[i].first, ranges[i].second);
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);  // the break's space or separator
        out.lines.push_back(line);
    }
    // Empty text still yields one empty line, so shownTitle's front() always has a line.
    if (out.lines.empty()) out.lines.emplace_back();
    return out;
}

WrappedText statusLines(const QString& title) {
    // The width is the card's row width less the text's left edge and the right margin:
    // cardRowWidth − 26 − 10.
    return wrapped(title, statusFont(), ChromaMenuRow::cardRowWidth - statusTextLeft - leading, ChromaMenuRow::statusMaxLines);
}

}  // namespace

ChromaMenuRow::Kind ChromaMenuRow::Kind::status(QColor dot, QString title) {
    Kind k;
    k.type = Type::status;
    k.dot = dot;
    k.title = std::move(title);
    return k;
}
ChromaMenuRow::Kind ChromaMenuRow::Kind::disclosure(QString title, bool enabled) {
    Kind k;
    k.type = Type::disclosure;
    k.title = std::move(title);
    k.enabled = enabled;
    return k;
}
ChromaMenuRow::Kind ChromaMenuRow::Kind::action(QString title, std::optional<QString> shortcut) {
    Kind k;
    k.type = Type::action;
    k.title = std::move(title);
    k.shortcut = std::move(shortcut);
    return k;
}
ChromaMenuRow::Kind ChromaMenuRow::Kind::hints(std::vector<QString> lines) {
    Kind k;
    k.type = Type::hints;
    k.lines = std::move(lines);
    return k;
}
ChromaMenuRow::Kind ChromaMenuRow::Kind::header(QString text) {
    Kind k;
    k.type = Type::header;
    k.title = std::move(text);
    return k;
}
ChromaMenuRow::Kind ChromaMenuRow::Kind::style(QString title, bool active) {
    Kind k;
    k.type = Type::style;
    k.title = std::move(title);
    k.active = active;
    return k;
}
ChromaMenuRow::Kind ChromaMenuRow::Kind::manage(QString title) {
    Kind k;
    k.type = Type::manage;
    k.title = std::move(title);
    return k;
}

ChromaMenuRow::ChromaMenuRow(Kind kind, QWidget* parent) : QWidget(parent), kind_(std::move(kind)) {
    // Hover attribute and mouse tracking are set only on disclosure, action, style and manage
    // rows.
    setAttribute(Qt::WA_Hover, isInteractive());
    setMouseTracking(isInteractive());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hints rows carry lines instead of a title, so their accessible name is empty.
    setAccessibleName(kind_.type == Type::hints ? QString() : kind_.title);
    // A status too long for its lines shows the whole of it on hover.
    if (kind_.type == Type::status && statusLines(kind_.title).cut) PlainText::setToolTip(this, kind_.title);
}

bool ChromaMenuRow::isInteractive() const {
    switch (kind_.type) {
    case Type::disclosure:
    case Type::action:
    case Type::style:
    case Type::manage: return true;
    default: return false;
    }
}

bool ChromaMenuRow::isClickable() const {
    if (!isInteractive()) return false;
    // A disclosure is clickable only when enabled; the other interactive types always are.
    return kind_.type != Type::disclosure || kind_.enabled;
}

void ChromaMenuRow::setAccentFilled(bool filled) {
    if (accentFilled_ == filled) return;
    accentFilled_ = filled;
    update();
}

QColor ChromaMenuRow::backgroundColor() const {
    // An active style or an accent fill takes precedence over the hover tint.
    if ((kind_.type == Type::style && kind_.active) || accentFilled_) return accent();
    // The hover tint applies only to interactive rows, though hovering_ is set for every row.
    if (hovering_ && isInteractive()) return ControlPaint::withAlpha(hexColor("#332e5e"), 0.7);
    return Qt::transparent;
}

QColor ChromaMenuRow::titleColor() const {
    switch (kind_.type) {
    case Type::disclosure:
        if (accentFilled_) return onAccent();
        return kind_.enabled ? primaryText() : dimText();
    case Type::style: return kind_.active ? onAccent() : primaryText();
    case Type::manage: return hexColor("#c9a6ff");
    case Type::header: return secondaryText();
    case Type::hints: return dimText();
    default: return primaryText();
    }
}

QColor ChromaMenuRow::arrowColor() const {
    if (accentFilled_) return onAccent();
    // The arrow follows the same rule as the title: accent first, then enabled or dim.
    return kind_.enabled ? secondaryText() : dimText();
}

int ChromaMenuRow::rowHeight() const {
    switch (kind_.type) {
    case Type::status: {
        const double lines = static_cast<double>(shownLines().size());
        const double h = lines * QFontMetricsF(statusFont()).lineSpacing() + 2 * statusInset;
        // Lines times line spacing plus 8 above and below, never under 32. Three lines of spacing
        // 16 give 48 + 16 = 64.
        return std::max(statusHeight, static_cast<int>(std::ceil(h)));
    }
    case Type::disclosure:
    case Type::action: return 30;
    case Type::header: return 22;
    case Type::style:
    case Type::manage: return 28;
    case Type::hints: {
        const QFontMetricsF fm(hintFont());
        const double lines = static_cast<double>(shownLines().size());
        // Insets above and below, each line's height, and spacing only between lines: two lines of
        // height 14 give 10 + 28 + 3 = 41, and no lines give 10.
        const double h = 2 * hintsInset + lines * fm.height() + (lines > 0 ? (lines - 1) * hintsSpacing : 0);
        return static_cast<int>(std::ceil(h));
    }
    }
    // Reached only for a type value outside the listed cases.
    return 30;
}

QSize ChromaMenuRow::sizeHint() const { return {100, rowHeight()}; }

QFont ChromaMenuRow::titleFont() const {
    switch (kind_.type) {
    case Type::status: return statusFont();
    case Type::style: return VLFont::system(12, kind_.active ? QFont::DemiBold : QFont::Medium);
    case Type::header: return headerFont();
    default: return VLFont::system(12, QFont::Medium);
    }
}

QRectF ChromaMenuRow::titleRect() const {
    const double w = width();
    const double h = height();
    switch (kind_.type) {
    case Type::disclosure: {
        const double arrow = QFontMetricsF(markFont(QFont::DemiBold)).horizontalAdvance(QStringLiteral("\u25b8"));
        // Reserves the 12-pixel right margin, the arrow's width and the gap, matching where
        // paintEvent draws the arrow.
        return {leading, 0, std::max(0.0, w - leading - 12 - arrow - titleGap), h};
    }
    case Type::action: {
        double trailing = leading;
        if (kind_.shortcut) trailing += QFontMetricsF(shortcutFont()).horizontalAdvance(*kind_.shortcut) + titleGap;
        return {leading, 0, std::max(0.0, w - leading - trailing), h};
    }
    case Type::style: {
        double trailing = leading;
        // For an active style the trailing space is 12 + the check's width + the gap, replacing
        // the plain margin; this matches where paintEvent draws the check.
        if (kind_.active) trailing = 12 + QFontMetricsF(markFont(QFont::Bold)).horizontalAdvance(QStringLiteral("\u2713")) + titleGap;
        return {leading, 0, std::max(0.0, w - leading - trailing), h};
    }
    case Type::header: {
        const QFontMetricsF fm(headerFont());
        // The header text sits on the row's lower edge, 3 pixels above the bottom.
        return {leading, h - 3 - fm.height(), std::max(0.0, w - 2 * leading), fm.height()};
    }
    default: return {leading, 0, std::max(0.0, w - 2 * leading), h};
    }
}

std::vector<QString> ChromaMenuRow::shownLines() const {
    // Measured at the card's row width, so that the height asked for before the card lays the
    // row out holds the lines painted afterwards.
    if (kind_.type == Type::status) return statusLines(kind_.title).lines;
    return brokenHintLines(kind_.lines, QFontMetricsF(hintFont()), cardRowWidth - 2 * leading);
}

QString ChromaMenuRow::shownTitle() const {
    // Status rows paint their lines in paintStatus; here only the first line is given.
    if (kind_.type == Type::status) return shownLines().front();
    const QFontMetricsF fm(titleFont());
    return fm.elidedText(kind_.title, Qt::ElideRight, titleRect().width());
}

void ChromaMenuRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor bg = backgroundColor();
    // A transparent background is skipped, so only accented or hovered interactive rows get a
    // filled rounded rectangle.
    if (bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    const double h = height();
    const double w = width();
    if (kind_.type == Type::hints) {
        const QFont f = hintFont();
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(titleColor());
        double y = hintsInset;
        for (const QString& line : shownLines()) {
            p.drawText(QRectF(leading, y, w - 2 * leading, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            // Steps match the height rowHeight reserves for hints: line height plus 3 between
            // lines.
            y += fm.height() + hintsSpacing;
        }
        return;
    }
    if (kind_.type == Type::status) {
        paintStatus(p);
        return;
    }
    p.setFont(titleFont());
    p.setPen(titleColor());
    p.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());

    if (kind_.type == Type::disclosure) {
        const QFont f = markFont(QFont::DemiBold);
        p.setFont(f);
        p.setPen(arrowColor());
        const double aw = QFontMetricsF(f).horizontalAdvance(QStringLiteral("\u25b8"));
        // Right-aligned 12 pixels from the edge, inside the space titleRect leaves free.
        p.drawText(QRectF(w - 12 - aw, 0, aw, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u25b8"));
    } else if (kind_.type == Type::action && kind_.shortcut) {
        const QFont f = shortcutFont();
        p.setFont(f);
        p.setPen(secondaryText());
        const double sw = QFontMetricsF(f).horizontalAdvance(*kind_.shortcut);
        p.drawText(QRectF(w - leading - sw, 0, sw, h), Qt::AlignRight | Qt::AlignVCenter, *kind_.shortcut);
    } else if (kind_.type == Type::style && kind_.active) {
        const QFont f = markFont(QFont::Bold);
        p.setFont(f);
        p.setPen(onAccent());
        const double cw = QFontMetricsF(f).horizontalAdvance(QStringLiteral("\u2713"));
        p.drawText(QRectF(w - 12 - cw, 0, cw, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u2713"));
    }
}

// The lines centred in the row, the dot beside the first.
void ChromaMenuRow::paintStatus(QPainter& p) const {
    const QFont f = statusFont();
    const double step = QFontMetricsF(f).lineSpacing();
    const std::vector<QString> lines = shownLines();
    // The block of lines is centred vertically: one 16-pixel line in a 32-pixel row starts at 8.
    double y = (height() - step * static_cast<double>(lines.size())) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(kind_.dot);
    // The dot is centred on the first line only.
    p.drawEllipse(QRectF(leading, y + (step - dotSide) / 2, dotSide, dotSide));
    p.setFont(f);
    p.setPen(titleColor());
    // Clamped so that a row narrower than the text offset gets no negative width.
    const double w = std::max(0.0, width() - statusTextLeft - leading);
    for (const QString& line : lines) {
        p.drawText(QRectF(statusTextLeft, y, w, step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

void ChromaMenuRow::pointerEntered() {
    hovering_ = true;
    if (onHover) onHover(true);
    // onHover is called before onEntered, which receives the row itself.
    if (onEntered) onEntered(this);
    update();
}

void ChromaMenuRow::pointerLeft() {
    hovering_ = false;
    if (onHover) onHover(false);
    update();
}

void ChromaMenuRow::enterEvent(QEnterEvent*) { pointerEntered(); }
void ChromaMenuRow::leaveEvent(QEvent*) { pointerLeft(); }

// Nothing happens on the press: a press dragged out and released outside does nothing.
void ChromaMenuRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ChromaMenuRow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The release decides the click: left button, a clickable row, and the pointer still inside.
    if (event->button() != Qt::LeftButton || !isClickable()) return;
    if (!rect().contains(event->position().toPoint())) return;
    if (onClick) onClick();
}

}  // namespace zeduv
