/*
 * Runs the resource self test in three stages: a bundle must have been found, each name and
 * extension pair in a fixed table must resolve through the bundle's url lookup, and localisation
 * must turn "menu.quit" into something other than the key. The first failing stage prints one FAIL
 * line and ends the test; otherwise one OK line is printed. The no-argument form passes in the
 * process bundle, L and standard output.
 */
#include "Zeduv/Foundation/AppResources.h"

#include "Zeduv/Foundation/L.h"

#include <cstdio>

namespace zeduv::AppResources {

const std::vector<std::pair<std::string, std::string>>& selfTestTable() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"AppIcon", "icns"},
        {"BrandBlob", "png"},
        {"GoogleG", "png"},
        {"BricolageGrotesque-500", "ttf"},
        {"vl.capsule-add", "svg"},
        {"hallucination-phrases", "json"},
        {"formatting-words", "json"},
        {"recording_start", "caf"},
        {"en", "lproj"},
    };
    return table;
}

bool runSelfTest(const std::optional<ResourceBundle>& bundle, const std::function<std::string(const std::string&)>& translate,
                 const std::function<void(const std::string&)>& print) {
    if (!bundle) {
        print("FAIL: " + ResourceBundle::missingBundleMessage());
        return false;
    }
    print("resource bundle: " + bundle->path().string());
    std::vector<std::string> missing;
    // Every entry is tried before anything is reported, so one run names all the missing files,
    // e.g. "FAIL: missing 2 resource(s): GoogleG.png, en.lproj".
    for (const auto& [name, ext] : selfTestTable())
        if (!bundle->url(name, ext)) missing.push_back(name + "." + ext);
    if (!missing.empty()) {
        std::string names;
        for (std::size_t i = 0; i < missing.size(); ++i) names += (i ? ", " : "") + missing[i];
        print("FAIL: missing " + std::to_string(missing.size()) + " resource(s): " + names);
        return false;
    }
    const std::string key = "menu.quit";
    std::string text = translate(key);
    // L gives back a key that has no translation as the key itself, so an equal answer means no
    // table resolved it.
    if (text == key) {
        print("FAIL: localization did not resolve '" + key + "'");
        return false;
    }
    print("OK: " + std::to_string(selfTestTable().size()) + " resources resolved, localization returns '" + text + "'");
    return true;
}

bool runSelfTest() {
    return runSelfTest(
        ResourceBundle::zeduvResources(), [](const std::string& k) { return L(k); },
        [](const std::string& line) { std::printf("%s\n", line.c_str()); std::fflush(stdout); });
}

}  // namespace zeduv::AppResources
