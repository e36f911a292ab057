#pragma once
// Renders a view to PNG in both appearances for a person to look at:
// <build>/renders/<area>/<name>-dark.png and -light.png.
#include "Zeduv/Interface/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace testsupport {

struct RenderedPng {
    QImage dark;
    QImage light;
    QString darkPath;
    QString lightPath;
};

inline QString renderFolder(const std::string& area) {
    return QStringLiteral(ZEDUV_BINARY_DIR "/renders/") + QString::fromStdString(area);
}

// The widget's own appearance choice is set for each picture and put back afterwards.
inline RenderedPng renderPng(QWidget& widget, const std::string& area, const std::string& name) {
    RenderedPng out;
    const QString folder = renderFolder(area);
    QDir().mkpath(folder);
    const std::optional<zeduv::Appearance::Choice> saved = zeduv::Appearance::choice(&widget);
    if (!widget.testAttribute(Qt::WA_WState_Polished)) widget.ensurePolished();
    if (widget.size().isEmpty()) widget.adjustSize();
    for (bool dark : {true, false}) {
        zeduv::Appearance::setChoice(&widget, dark ? zeduv::Appearance::Choice::dark : zeduv::Appearance::Choice::light);
        QCoreApplication::processEvents();
        QImage image = widget.grab().toImage();
        const QString path = folder + "/" + QString::fromStdString(name) + (dark ? "-dark.png" : "-light.png");
        image.save(path);
        (dark ? out.dark : out.light) = image;
        (dark ? out.darkPath : out.lightPath) = path;
    }
    zeduv::Appearance::setChoice(&widget, saved);
    return out;
}

}  // namespace testsupport
