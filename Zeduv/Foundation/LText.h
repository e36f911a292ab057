#pragma once
// The bridge between L's texts and the services' UTF-8 strings on one side and Qt's strings on
// the other, both ways. Views use these in place of their own helpers. Not named tr: inside a
// QObject subclass a tr(key) call means QObject::tr, which shows the key itself.
#include <QString>

#include <string>
#include <vector>

namespace zeduv {

// L(key) as a QString.
QString Lq(const std::string& key);
// The localised format string for key filled with args (see formatText).
QString Lq(const std::string& key, const std::vector<std::string>& args);
// UTF-8 text as a QString.
QString qs(const std::string& text);
// A QString as UTF-8 text, for the services.
std::string utf8(const QString& text);

}  // namespace zeduv
