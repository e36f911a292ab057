#pragma once
// How well each text and small glyph of a view reads, measured from the pixels of its
// picture. The view is painted twice: once onto a device that only notes where each piece of
// text (and each small image, a glyph) lands, and once into an image at two pixels per point.
// In each noted rectangle the most common colour is what lies behind, and the colour farthest
// from it is the ink; their contrast ratio is the reading. Small text needs 4.5, large text
// (18 pt, or 14 pt bold) and glyphs 3.
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "support/Contrast.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct DrawnPiece {
    QRectF rect;  // in the view's points
    QString text;  // empty for a glyph
    bool large = false;
};

// A paint device that draws nothing and notes where text and small images go.
class DrawnPieceRecorder : public QPaintDevice {
public:
    explicit DrawnPieceRecorder(QSize size) : size_(size), engine_(this) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<DrawnPiece> pieces;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(DrawnPieceRecorder* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return User; }
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { noteGlyph(r); }
        void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { noteGlyph(r); }
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            if (item.text().trimmed().isEmpty() || invisible()) return;
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            const QFont font = item.font();
            const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
            const bool bold = font.weight() >= QFont::DemiBold;
            note(box, item.text(), points >= 18 || (bold && points >= 14));
        }

    private:
        bool invisible() const { return painter()->opacity() <= 0.01 || painter()->pen().color().alpha() == 0; }
        void noteGlyph(const QRectF& r) {
            const QRectF on = painter()->combinedTransform().mapRect(r);
            if (on.width() < 6 || on.height() < 6 || on.width() > 32 || on.height() > 32 || painter()->opacity() <= 0.01) return;
            note(r, {}, false);
        }
        void note(const QRectF& r, const QString& text, bool large) {
            QRectF on = painter()->combinedTransform().mapRect(r);
            if (painter()->hasClipping()) on &= painter()->combinedTransform().mapRect(painter()->clipBoundingRect());
            if (!systemClip().isEmpty()) on &= QRectF(systemClip().boundingRect());
            if (on.width() < 2 || on.height() < 2) return;
            owner_->pieces.push_back({on, text, large});
        }
        DrawnPieceRecorder* owner_;
    };

    QSize size_;
    mutable Engine engine_;
};

struct TextReading {
    QString text;  // empty for a glyph
    QRect where;   // in points
    QColor ink, behind;
    double ratio = 0, needed = 0;
};

// Each piece of the view in one appearance. Where nothing of the view is drawn, the window
// surface of that appearance shows.
inline std::vector<TextReading> readContrast(QWidget& view, bool dark, const std::function<bool(QWidget*)>& isGlyph = {}) {
    const auto saved = zeduv::Appearance::choice(&view);
    zeduv::Appearance::setChoice(&view, dark ? zeduv::Appearance::Choice::dark : zeduv::Appearance::Choice::light);
    QApplication::processEvents();
    constexpr int scale = 2;
    QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const zeduv::DynamicColor surface = zeduv::VLColor::surface1();
    image.fill(dark ? surface.dark() : surface.light());
    view.render(&image);
    DrawnPieceRecorder recorder(view.size());
    view.render(&recorder);
    // The text widgets of the view as well: what they paint into images of their own is not
    // seen as text on the way.
    for (QWidget* w : view.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&view) || w->size().isEmpty()) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* kit = dynamic_cast<zeduv::KitLabel*>(w)) text = kit->displayedText();
        const bool glyph = isGlyph && isGlyph(w);
        if (text.trimmed().isEmpty() && !glyph) continue;
        const QRect visible = w->visibleRegion().boundingRect();
        if (visible.isEmpty()) continue;
        const QFont font = w->font();
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
        recorder.pieces.push_back({QRectF(visible.translated(w->mapTo(&view, QPoint()))), glyph ? QString() : text,
                                   points >= 18 || (font.weight() >= QFont::DemiBold && points >= 14)});
    }
    zeduv::Appearance::setChoice(&view, saved);

    std::vector<TextReading> out;
    for (const DrawnPiece& piece : recorder.pieces) {
        const QRect px = QRectF(piece.rect.topLeft() * scale, piece.rect.size() * scale).toAlignedRect() & image.rect();
        if (px.width() < 3 || px.height() < 3) continue;
        std::map<QRgb, int> counts;
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x <= px.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
        QRgb behind = 0;
        int most = -1;
        for (const auto& [rgb, n] : counts)
            if (n > most) most = n, behind = rgb;
        TextReading r{piece.text, piece.rect.toAlignedRect(), QColor(behind), QColor(behind), 1,
                      piece.text.isEmpty() || piece.large ? 3.0 : 4.5};
        for (const auto& [rgb, n] : counts) {
            const double ratio = contrastRatio(QColor(rgb), QColor(behind));
            if (ratio > r.ratio) r.ratio = ratio, r.ink = QColor(rgb);
        }
        out.push_back(r);
    }
    return out;
}

// The pieces that read worse than they must, in both appearances, as lines for a failure
// message; empty when every piece reads.
inline std::string poorContrast(QWidget& view, const std::function<bool(QWidget*)>& isGlyph = {}) {
    std::ostringstream out;
    for (bool dark : {true, false}) {
        const std::vector<TextReading> readings = readContrast(view, dark, isGlyph);
        if (readings.empty()) out << (dark ? "dark" : "light") << ": no text was read\n";
        for (const TextReading& r : readings) {
            if (r.ratio >= r.needed) continue;
            out << (dark ? "dark" : "light") << ": " << (r.text.isEmpty() ? std::string("glyph") : '"' + r.text.toStdString() + '"')
                << " at " << r.where.x() << "," << r.where.y() << " " << r.where.width() << "x" << r.where.height() << ": "
                << r.ink.name().toStdString() << " on " << r.behind.name().toStdString() << " = " << r.ratio << " (needs "
                << r.needed << ")\n";
        }
    }
    return out.str();
}

}  // namespace testsupport
