#pragma once
// One row of the settings sidebar: a glyph and a title; the accent look when selected, a
// soft hover look otherwise. A click calls onClick (the sidebar selects the row's section).
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/SettingsSection.h"
#include "Zeduv/Interface/SidebarGlyph.h"

#include <QWidget>

#include <functional>

namespace zeduv {

class KitLabel;
class ShadowCompanion;
class SidebarGlyphView;

class SidebarRowView : public QWidget {
public:
    SidebarRowView(SidebarGlyph glyph, const DynamicColor& tint, const QString& title, QWidget* parent = nullptr);

    std::function<void()> onClick;
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovering() const { return hovering_; }
    void setTitle(const QString& title);
    QString title() const;

    // What the row shows now.
    QColor backgroundColor() const;
    QColor titleColor() const;
    QColor glyphTint() const;
    bool hasShadow() const { return selected_; }

    SidebarGlyphView* glyphView() const { return glyphView_; }
    // The accent glow under the selected row reaches beyond it: a companion behind the row,
    // made once the row has its parent.
    void attachShadow();
    ShadowCompanion* shadow() const { return shadow_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    DynamicColor tint_;
    SidebarGlyphView* glyphView_;
    KitLabel* label_;
    bool selected_ = false;
    bool hovering_ = false;
    ShadowCompanion* shadow_ = nullptr;
};

}  // namespace zeduv
