/*
 * Converts between L's UTF-8 texts and QString: lookups and formatting happen on std::string, and
 * the result is converted once.
 */
#include "Zeduv/Foundation/LText.h"

#include "Zeduv/Foundation/L.h"

namespace zeduv {

QString Lq(const std::string& key) { return qs(L(key)); }

// The localised format is looked up first and filled afterwards, so a translation can reorder
// numbered arguments.
QString Lq(const std::string& key, const std::vector<std::string>& args) { return qs(formatText(L(key), args)); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace zeduv
