#pragma once
// A 16 x 16 glyph of a settings sidebar row, drawn in a settable tint. Until the settings
// window brings the drawings, each glyph is a dot in the tint.
#include "Zeduv/Settings/SidebarGlyph.h"

#include <QColor>
#include <QWidget>

namespace zeduv {

class SidebarGlyphView : public QWidget {
public:
    SidebarGlyphView(SidebarGlyph glyph, QColor tint, QWidget* parent = nullptr);
    SidebarGlyph glyph() const { return glyph_; }
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SidebarGlyph glyph_;
};

}  // namespace zeduv
