// Runs every cloud path with one key against the fake provider, with the console, the
// settings and every folder the application writes to pointed at a private folder, then
// searches all of it, and every error text, for the key.
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/GroqKeyValidator.h"
#include "Zeduv/Engines/GroqTranscriptionEngine.h"
#include "Zeduv/Engines/KeychainHelper.h"

#include "FakeProvider.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::FakeProvider;
using testsupport::MemoryKeyring;
using testsupport::Scripted;

namespace {

// Redirects descriptors 1 and 2 into a file while an instance lives and restores the originals
// when it is destroyed, so text written straight to the console can be searched like any other
// file.
class CapturedConsole {
public:
    // Flushing first sends text buffered earlier to the real console, not into the file; the dup
    // copies keep the originals, and once both descriptors point at the file the opened descriptor
    // is no longer needed.
    explicit CapturedConsole(const fs::path& file) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Flushing again before restoring makes text buffered during the capture land in the file; the
    // saved duplicates are closed so no descriptor outlives the instance.
    ~CapturedConsole() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
    }

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Reads the whole file as raw bytes, so a key stored in any encoding of plain bytes is still found
// by a substring search.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(CloudKey, NeverAppearsInALogLineAnErrorTextOrAFile) {
    const std::string key = "gsk_SECRETkeyZZ93710";
    // The search uses the part after the prefix, so the key is caught even where the prefix was
    // dropped, while a masked form that shows only the prefix and the last few characters does not
    // match.
    const std::string keyBody = "SECRETkeyZZ93710";
    // The folder name carries the process id so parallel runs do not share it; removing it first
    // clears anything an earlier run left behind.
    const fs::path root = fs::temp_directory_path() / ("zeduv-leak-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Pointing home and every XDG folder inside root makes any file the code writes land where the
    // scan below looks.
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        ::setenv(var, (root / var).c_str(), 1);

    std::string texts;  // every error text and log line the run produced
    // The sink appends to texts by reference, so it has to be cleared before texts goes away.
    platform::core::Log::setSink([&](const std::string& line) { texts += line + "\n"; });
    {
        // The block scope restores the console and destroys the provider, session and engine
        // before the scan, so all their output is in place.
        CapturedConsole console(root / "console.txt");
        FakeProvider provider;
        // The settings file also lives under root, so it gets scanned.
        platform::core::Defaults::setStandard(platform::core::Defaults::atPath(root / "defaults.json"));
        // Every request goes to the fake provider's local server instead of the real service.
        platform::core::Defaults::standard().setString("cloudAPIBaseURL", provider.server.base());
        MemoryKeyring keyring;
        zeduv::GroqKeyStore store;
        auto session =
            std::make_shared<platform::core::HttpSession>(platform::core::HttpSession::Options{400ms, 5s, "ZeduvTest"});
        zeduv::GroqKeyValidator validator(*session);

        provider.add({200, "{}"});
        // The key is given with a trailing line break and the 200 answer accepts it, so the stored
        // key exists for the rest of the run.
        auto replaced = store.checkAndStore(key + "\n", validator);
        ASSERT_TRUE(replaced.stored);
        // The masked form is added to the searched text too, so masking that kept the whole key
        // would fail the test.
        texts += store.masked().value_or("") + "\n";
        provider.add({401, R"({"error":{"message":"Invalid API Key"}})"});
        // A 401 on validation yields a result whose text is searched as well.
        texts += std::string(kit::toString(validator.validate(key))) + "\n";

        auto hallucinations = std::make_shared<kit::HallucinationFilter>(std::nullopt);
        zeduv::CloudAvailability availability([&] { return store.hasKey(); }, [&] { return store.masked(); },
                                              platform::core::Defaults::standard());
        availability.setChoice(kit::TranscriptionEngineChoice::cloud);
        // The engine fetches the key from the store on each call and reports each cloud outcome to
        // availability, so the availability paths run too.
        zeduv::GroqTranscriptionEngine engine([&] { return store.key(); }, session, hallucinations,
                                              kit::ConfidenceThresholds::cloud,
                                              [&](std::optional<kit::CloudTranscriptionError> e) {
                                                  availability.noteCloudOutcome(e);
                                              });
        engine.warmSession();
        const std::vector<Scripted> answers = {
            {401, R"({"error":"bad key"})"}, {413, "{}"}, {429, "{}", "7"}, {500, "{}", "0.01"}, {500, "{}"},
            {200, "{}", std::nullopt, 1000ms}, {200, "", std::nullopt, 0ms, true}, {200, R"({"text":"fine"})"},
        };
        // Answers are served in queue order, one per request.
        for (const auto& a : answers) provider.add(a);
        for (int i = 0; i < 7; ++i) {
            auto r = engine.transcribe(kit::AudioSamples(800, 0.1f), "en", {"word"}, platform::core::CancellationToken());
            // The text of each success or the description of each error is collected for the
            // search.
            texts += r ? *r + "\n" : r.error().description() + "\n";
        }
        // A models request sent directly on the session adds the session's own error message to
        // the search.
        auto failed = session->send(kit::GroqWire::modelsRequest(key).value(), platform::core::CancellationToken());
        texts += failed ? std::to_string(failed->status) + "\n" : failed.error().message + "\n";

        // A refused keyring makes the save fail, so the problem message it leaves is searched too.
        keyring.failure = platform::core::KeychainError{platform::core::KeychainError::Kind::failed, "refused"};
        zeduv::KeychainHelper::save(key, store.service());
        texts += zeduv::KeychainHelper::lastProblem()->message + "\n";
        keyring.failure.reset();

        EXPECT_GE(provider.received().size(), 10u);
        // Every request carried the key, so the key really passed through each path and finding it
        // nowhere means something.
        for (const auto& r : provider.received()) EXPECT_EQ(r.authorization, "Bearer " + key) << "the key went out";
        // A successful settings write means the settings file exists on disk for the scan.
        EXPECT_TRUE(platform::core::Defaults::standard().lastWriteResult());
    }
    platform::core::Log::setSink(nullptr);

    // The collected texts are printed on failure to show where the key turned up.
    EXPECT_EQ(texts.find(keyBody), std::string::npos) << texts;
    std::size_t files = 0;
    // Every regular file under root is read, including the console capture and the settings file.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(readAll(entry.path()).find(keyBody), std::string::npos) << entry.path();
    }
    // Requiring at least two files keeps the test from passing on an empty folder.
    EXPECT_GE(files, 2u) << "the console and the settings file were written";
    fs::remove_all(root);
}
