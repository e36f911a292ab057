/*
 * Sets the application-wide look by installing the Fusion style and one dark palette on the
 * QApplication.
 */
#include "Zeduv/Foundation/DarkAppearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace zeduv::DarkAppearance {

void apply(QApplication& app) {
    app.setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    // Five colours serve every role. Window also fills buttons, tooltips and alternate rows, base
    // fills text fields, and accent marks both the selection and links.
    const QColor window(30, 30, 32), base(22, 22, 24), text(235, 235, 240), dim(140, 140, 150), accent(124, 92, 255);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    // Only the three text roles get a disabled colour. Every other role keeps its active colour,
    // so a disabled widget differs only by its dimmed text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    app.setPalette(p);
}

}  // namespace zeduv::DarkAppearance
