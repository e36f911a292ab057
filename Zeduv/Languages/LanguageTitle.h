#pragma once
// A language's title for lists and rows ("German"), from its code ("de").
#include <QString>

#include <string>

namespace zeduv {

QString languageTitle(const std::string& code);

}  // namespace zeduv
