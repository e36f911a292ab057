#pragma once
// Shared pieces of the engine-settings tests: a local service that tests set by hand, a cloud
// state over the in-memory keyring, and small widget helpers.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Models/LocalModelService.h"
#include "kit/FileSizeText.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QWidget>

#include <cmath>
#include <limits>
#include <thread>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace modeltests {

class FakeLocalService : public zeduv::LocalModelService {
public:
    std::string current = "base";
    zeduv::ServiceState serviceState = zeduv::ServiceState::idle();
    bool recognizer = false;
    std::map<std::string, std::uint64_t> onDisk;  // name → bytes

    std::string currentModel() const override { return current; }
    zeduv::ServiceState state() const override { return serviceState; }
    bool hasRecognizer() const override { return recognizer; }
    bool isModelDownloaded(const std::string& name) const override { return onDisk.count(name) > 0; }
    std::optional<std::string> diskSizeText(const std::string& name) const override {
        auto it = onDisk.find(name);
        if (it == onDisk.end()) return std::nullopt;
        return kit::fileSizeText(it->second);
    }
};

inline void setUpWidgets() {
    testsupport::offscreenApp();
    zeduv::VLFont::registerFonts();
}

// A cloud state over the default key store (the in-memory keyring in tests).
inline std::shared_ptr<zeduv::CloudAvailability> makeAvailability() {
    auto store = std::make_shared<zeduv::GroqKeyStore>();
    return std::make_shared<zeduv::CloudAvailability>([store] { return store->hasKey(); },
                                                      [store] { return store->masked(); },
                                                      platform::core::Defaults::standard());
}

// Runs the main queue and Qt's events until the predicate holds (at most a few seconds).
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        platform::core::Dispatch::main().drain();
        QApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

using zeduv::Lq;

// Kit views have no meta-object of their own: findChildren would match every widget.
template <typename T>
std::vector<T*> kids(QWidget* w) {
    std::vector<T*> out;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

}  // namespace modeltests
