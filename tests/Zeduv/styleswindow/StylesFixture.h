#pragma once
// What the styles window's tests share: a temporary styles folder, in-memory defaults (also
// as the process-wide store), a scripted cloud key, scripted alert answers and a captured
// console.
#include "Zeduv/App/App.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace styleswindowtest {

namespace fs = std::filesystem;

struct StylesFixture {
    fs::path folder;
    platform::core::Defaults* defaults = nullptr;
    bool hasKey = true;
    std::unique_ptr<zeduv::CloudAvailability> availability;
    std::unique_ptr<zeduv::AIStylesService> service;
    std::vector<zeduv::App::Alert> alerts;
    std::deque<int> answers;  // scripted alert answers; the first button when none is left
    std::vector<std::string> console;

    // offscreen: start the offscreen Qt application (tests on a real display start theirs first).
    explicit StylesFixture(bool offscreen = true) {
        if (offscreen) testsupport::offscreenApp();
        folder = fs::temp_directory_path() / ("zeduv-styleswindow-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        auto store = platform::core::Defaults::inMemory();
        defaults = store.get();
        platform::core::Defaults::setStandard(std::move(store));
        zeduv::Localization::shared().clearCache();
        availability = std::make_unique<zeduv::CloudAvailability>([this] { return hasKey; },
                                                                   [] { return std::optional<std::string>(); }, *defaults);
        service = std::make_unique<zeduv::AIStylesService>(folder, defaults);
        platform::core::Log::setSink([this](const std::string& line) { console.push_back(line); });
    }
    ~StylesFixture() {
        platform::core::Log::setSink(nullptr);
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
    }

    std::function<int(const zeduv::App::Alert&)> runner() {
        return [this](const zeduv::App::Alert& alert) {
            alerts.push_back(alert);
            if (answers.empty()) return 0;
            int a = answers.front();
            answers.pop_front();
            return a;
        };
    }

    // Makes every later write of styles.json fail: the file's place is taken by a folder.
    void breakStylesFile() {
        std::error_code ec;
        fs::remove(service->fileURL(), ec);
        fs::create_directories(service->fileURL() / "blocked");
    }

    void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            platform::core::Dispatch::main().drain();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    kit::AIStyle addCustom(const std::string& name, const std::string& prompt = "Rewrite it.") {
        auto made = service->addCustom(name);
        EXPECT_TRUE(made.hasValue());
        auto style = *made;
        style.prompt = prompt;
        EXPECT_TRUE(service->updateCustom(style).hasValue());
        return style;
    }

    std::vector<std::string> customNames() const {
        std::vector<std::string> out;
        for (const auto& s : service->customStyles()) out.push_back(s.name);
        return out;
    }
};

}  // namespace styleswindowtest
