#include "Zeduv/Languages/LanguageTitle.h"

#include "Zeduv/Foundation/LText.h"
#include "kit/WhisperLanguages.h"

namespace zeduv {

QString languageTitle(const std::string& code) { return qs(kit::WhisperLanguages::titleOf(code)); }

}  // namespace zeduv
