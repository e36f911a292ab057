#pragma once
// The bundle's English texts for L(...) while a test lives, over a settings store of the
// test's own; the shared Localization is put back as it was found when it goes.
#include "Zeduv/Foundation/L.h"
#include "platform/core/Defaults.h"

#include <string>
#include <vector>

namespace testsupport {

class EnglishTexts {
public:
    explicit EnglishTexts(platform::core::Defaults& defaults) {
        auto& l = zeduv::Localization::shared();
        l.setDefaults(&defaults);
        l.setBundle(zeduv::ResourceBundle(std::string(ZEDUV_SOURCE_DIR) + "/resources/Davov_Oziro.bundle"));
        l.setPreferredLanguages(std::vector<std::string>{"en"});
        l.clearCache();
    }
    ~EnglishTexts() {
        auto& l = zeduv::Localization::shared();
        l.setDefaults(nullptr);
        l.setBundle(std::nullopt);
        l.setPreferredLanguages(std::nullopt);
        l.clearCache();
    }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;
};

}  // namespace testsupport
