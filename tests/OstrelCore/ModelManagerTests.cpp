/*
 * Checks the model manager's state machine (unloaded, downloaded, prewarmed, loading, loaded,
 * unloading) and how it shares a download among concurrent callers. `FakeLoader` counts downloads,
 * loads and unloads, can fail either step with a given message, and can hold a download on a
 * condition variable until the test releases it. A latch tells the test when the first download
 * has started. `ManagerRig` builds a manager over that loader and a downloader with an empty
 * client factory, and records every (from, to) state change.
 */
#include "OstrelCore/ModelManager.h"

#include "LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <thread>

using namespace ostrelcore;
using ostrelcoretest::LogLines;
using platform::core::unexpected;

namespace {

// A loader that counts its calls; download and load can be held until the test lets go.
class FakeLoader : public ModelLoader {
public:
    // When set, the manager uses this folder and skips the download; `downloadModels` then moves
    // straight to `downloaded`.
    std::optional<std::string> folder;
    std::atomic<int> downloads{0};
    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
    // Starts true, so the value after `loadModels` shows that an ordinary load passed false.
    std::atomic<bool> lastPrewarmMode{true};
    // When set, `download` fails with this text as a `modelUnavailable` error. The error
    // description equals the text, and the shared-failure test relies on that.
    std::optional<std::string> failDownloadWith;
    std::optional<std::string> failLoadWith;

    // While held, download waits; `entered` counts down when it starts.
    void hold() { held_ = true; }
    void release() {
        {
            // The flag changes under the mutex, so a waiter cannot test it and then miss the
            // wakeup.
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Opens when the first download starts, so the test releases the hold only once an attempt is
    // running.
    std::latch entered{1};

    std::optional<std::string> modelFolder() const override { return folder; }
    ModelResult<std::string> download(const ModelDownloader&, const TransferProgressHandler&) override {
        ++downloads;
        // The latch counts down before the wait, so the test sees the call as started while it is
        // still held.
        entered.count_down();
        std::unique_lock lock(mutex_);
        // The predicate is tested again on every wakeup, so spurious wakeups do not end the hold.
        changed_.wait(lock, [&] { return !held_; });
        if (failDownloadWith) return unexpected(toModelError(ModelDownloaderError::modelUnavailable(*failDownloadWith)));
        // Every successful download reports this fixed path, which later shows up as `modelPath()`
        // and in the log.
        return std::string("/models/m");
    }
    ModelResult<void> load(const std::string&, bool prewarmMode) override {
        ++loads;
        lastPrewarmMode = prewarmMode;
        if (failLoadWith) return unexpected(toModelError(OstrelCoreError::invalidConfiguration(*failLoadWith)));
        return {};
    }
    void unload() override { ++unloads; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
};

struct ManagerRig {
    std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
    // The empty `HubClientFactory` is never used, because the fake `download` ignores the
    // downloader it is given.
    std::shared_ptr<ModelDownloader> downloader =
        std::make_shared<ModelDownloader>(ModelDownloadConfig{std::nullopt, "o/r", {}, {}, false, "http://127.0.0.1:1", "main"},
                                          HubClientFactory{});
    // Declared after `loader` and `downloader`, so both exist when the manager is built.
    ModelManager manager{loader, downloader};
    std::vector<std::pair<ModelState, ModelState>> changes;

    ManagerRig() {
        manager.setModelStateCallback([this](ModelState from, ModelState to) { changes.emplace_back(from, to); });
    }
};

// Only inherits the constructors. Used to show that the log prefix follows the dynamic class name.
class Subclassed : public ModelManager {
    using ModelManager::ModelManager;
};

}  // namespace

TEST(ModelManager, ConcurrentCallersShareOneDownloadAndLoad) {
    ManagerRig f;
    // The callback is cleared because eight threads would otherwise push into the unsynchronized
    // `changes` vector.
    f.manager.setModelStateCallback({});
    f.loader->hold();
    std::vector<std::thread> callers;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            // Each thread counts a success only if its call returned a value.
            if (f.manager.ensureModelsLoaded()) ++succeeded;
        });
    }
    // Waits until the first download is inside the hold before releasing it. The expected counts
    // show that every caller shares that one download and load.
    f.loader->entered.wait();
    f.loader->release();
    for (auto& t : callers) t.join();
    EXPECT_EQ(succeeded, 8);
    EXPECT_EQ(f.loader->downloads, 1);
    EXPECT_EQ(f.loader->loads, 1);
    EXPECT_TRUE(f.manager.isLoaded());
    // Once loaded, the call returns without loading again, so `loads` stays 1.
    EXPECT_TRUE(f.manager.ensureModelsLoaded()) << "loaded: returns at once";
    EXPECT_EQ(f.loader->loads, 1);
}

TEST(ModelManager, SharedFailureReachesEveryCallerAndTheNextCallRetries) {
    ManagerRig f;
    f.manager.setModelStateCallback({});
    f.loader->failDownloadWith = "hub down";
    f.loader->hold();
    std::vector<std::thread> callers;
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            auto outcome = f.manager.ensureModelsLoaded();
            // Only failures that carry the loader's own message are counted. All four callers are
            // expected to see it.
            if (!outcome && outcome.error().description() == "hub down") ++failed;
        });
    }
    f.loader->entered.wait();
    f.loader->release();
    for (auto& t : callers) t.join();
    // Callers that arrived after the shared attempt ended may have tried again themselves.
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(f.manager.modelState(), ModelState::unloaded);
    // The count is taken here because late callers may have started their own attempts. Without
    // the failure, exactly one more download must follow.
    const int attempts = f.loader->downloads;
    f.loader->failDownloadWith.reset();
    EXPECT_TRUE(f.manager.ensureModelsLoaded());
    EXPECT_EQ(f.loader->downloads, attempts + 1);
}

TEST(ModelManager, StatesPathsAndMessages) {
    LogLines log;
    {
        ManagerRig f;  // prewarm, then load from prewarmed
        // Prewarming from unloaded downloads and then loads with prewarm mode on. The next
        // `loadModels` loads again with it off and moves prewarmed, loading, loaded.
        ASSERT_TRUE(f.manager.prewarmModels());
        EXPECT_TRUE(f.loader->lastPrewarmMode);
        f.changes.clear();
        ASSERT_TRUE(f.manager.loadModels());
        EXPECT_FALSE(f.loader->lastPrewarmMode);
        EXPECT_EQ(f.changes, (std::vector<std::pair<ModelState, ModelState>>{{ModelState::prewarmed, ModelState::loading},
                                                                              {ModelState::loading, ModelState::loaded}}));
        EXPECT_EQ(f.manager.modelPath(), std::filesystem::path("/models/m"));
        auto refused = f.manager.prewarmModels();
        ASSERT_FALSE(refused);
        // Prewarming is refused once loaded. The state name appears in the message and the error
        // is an `OstrelCoreError`.
        EXPECT_EQ(refused.error().description(), "Cannot prewarm in state: Loaded");
        ASSERT_NE(refused.error().as<OstrelCoreError>(), nullptr);

        f.changes.clear();
        f.manager.unloadModels();
        EXPECT_EQ(f.changes, (std::vector<std::pair<ModelState, ModelState>>{{ModelState::loaded, ModelState::unloading},
                                                                              {ModelState::unloading, ModelState::unloaded}}));
        // Unloading goes through `unloading` to `unloaded` but keeps the path, so a later load
        // needs no new download.
        EXPECT_EQ(f.manager.modelPath(), std::filesystem::path("/models/m")) << "unloading keeps the path";
    }
    EXPECT_TRUE(log.contains("[ModelManager] Models loaded successfully"));
    EXPECT_TRUE(log.contains("[ModelManager] Models prewarmed successfully"));
    EXPECT_TRUE(log.contains("[ModelManager] Models downloaded to /models/m"));
    {
        ManagerRig f;  // a loader folder: no download, straight to downloaded; unload there does nothing
        f.loader->folder = "/given";
        ASSERT_TRUE(f.manager.downloadModels());
        EXPECT_EQ(f.loader->downloads, 0);
        EXPECT_EQ(f.changes, (std::vector<std::pair<ModelState, ModelState>>{{ModelState::unloaded, ModelState::downloaded}}));
        f.manager.unloadModels();
        // In `downloaded`, unloading changes no state and never calls the loader.
        EXPECT_EQ(f.changes.size(), 1u);
        EXPECT_EQ(f.loader->unloads, 0);
        f.manager.setModelState(ModelState::downloaded);
        EXPECT_EQ(f.changes.size(), 1u) << "the same state calls nothing";
    }
    {
        ManagerRig f;  // the path is sought before the state is looked at
        // Forcing `loaded` with no path still fails: the missing path is reported before the state
        // is checked.
        f.manager.setModelState(ModelState::loaded);
        auto refused = f.manager.loadModels();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().description(),
                  "No model path available. Call downloadModels() first, or provide modelFolder.");
    }
    {
        ManagerRig f;  // a failed load leaves the state unloaded and says why
        f.loader->failLoadWith = "bad weights";
        auto refused = f.manager.loadModels();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().description(), "bad weights");
        // A failed load returns the loader's message, leaves the state `unloaded` and logs the
        // reason.
        EXPECT_EQ(f.manager.modelState(), ModelState::unloaded);
        EXPECT_TRUE(log.contains("[ModelManager] Failed to load models: bad weights"));
    }
}

TEST(ModelManager, LoggerNameIsTheSubclassName) {
    LogLines log;
    auto loader = std::make_shared<FakeLoader>();
    // A null downloader is enough here because the loader folder is set before loading, so no
    // download is needed.
    Subclassed manager(loader, nullptr);
    loader->folder = "/given";
    ASSERT_TRUE(manager.loadModels());
    EXPECT_TRUE(log.contains("[Subclassed] Models loaded successfully"));
}
