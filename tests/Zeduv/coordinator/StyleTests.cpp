// The AI-style rewrite at the end of a dictation: when it runs, what a success and a
// failure store and count, the too-long-prompt alert after the paste, the "applying"
// indicator, and Escape while the rewrite runs.
#include "CoordinatorTestSupport.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "kit/TranscriptPostProcessor.h"

#include <fstream>

using namespace coordtest;
using zeduv::L;

namespace {

// A rewrite engine that answers from a script and may wait for a latch.
class FakeFormatter : public kit::FormattingEngine {
public:
    // The call count is raised before the latch is awaited, so a test can see one call while the
    // rewrite is still held. An empty answer echoes the input text back.
    kit::FormattingResult format(const std::string& text, const std::string&, const std::vector<std::string>&,
                                 const platform::core::CancellationToken&) override {
        ++calls;
        if (latch) latch->wait();
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        if (failure) return platform::core::unexpected(*failure);
        return answer.empty() ? text : answer;
    }
    // This counter is atomic because format runs off the main thread while the tests poll the
    // count from it.
    std::atomic<int> calls{0};
    std::string answer;
    std::optional<kit::FormattingCloudError> failure;
    std::shared_ptr<Latch> latch;
    std::chrono::milliseconds delay{0};
};

// The setup routes a fixed engine text, builds fresh styles, records the applying flag at each
// availability notification, and reports full access from keyStored. Each too-long alert is
// recorded together with the paste count at that moment.
class StyledRoad : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        routeThrough(std::make_shared<FakeEngine>("ask not what your country can do for you"));
        makeStyles();
        availability = std::make_shared<zeduv::CloudAvailability>([] { return true; },
                                                                  [] { return std::optional<std::string>(); },
                                                                  platform::core::Defaults::standard());
        // Each notification appends the current applying flag, so a brief raise of the indicator
        // is kept after it drops.
        availability->addObserver([this] { applyingSeen.push_back(availability->applying()); });
        coordinator->cloudAvailability = availability;
        coordinator->formattingHasFullAccess = [this] { return keyStored; };
        coordinator->showPromptTooLongAlert = [this](const std::string& name, const std::string& id) {
            // The paste count is appended to show whether the alert came before or after the
            // paste.
            alerts.push_back(name + "|" + id + "|pasted " + std::to_string(board->pasted.size()));
        };
    }

    void makeStyles(std::optional<std::string> rootFile = std::nullopt) {
        // Each call uses a new numbered folder, so a root file written by an earlier call cannot
        // carry over.
        auto folder = dir.path() / ("styles" + std::to_string(++stylesMade));
        std::filesystem::create_directories(folder);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the styles service is constructed.
        if (rootFile) std::ofstream(folder / "styles.json") << *rootFile;
        // The old formatting service is dropped before the styles service it was built from is
        // replaced.
        coordinator->formattingService.reset();
        coordinator->stylesService = std::make_shared<zeduv::AIStylesService>(folder);
        coordinator->formattingService = std::make_shared<zeduv::FormattingService>(*coordinator->stylesService, formatter);
    }
    // An ASSERT failure here only returns from this helper, so the calling test keeps running.
    void select(std::string_view id) { ASSERT_TRUE(coordinator->stylesService->setActiveStyle(std::string(id))); }

    std::shared_ptr<FakeFormatter> formatter = std::make_shared<FakeFormatter>();
    std::shared_ptr<zeduv::CloudAvailability> availability;
    bool keyStored = true;
    int stylesMade = 0;
    std::vector<bool> applyingSeen;
    std::vector<std::string> alerts;
};

}  // namespace

// Each case removes one of the three conditions. The formatter is never called, the plain text is
// pasted, the entry carries no raw text or style marks, and no formatting status appears.
TEST_F(StyledRoad, TheRewriteRunsOnlyWithAStyleAKeyAndAService) {
    struct Case {
        const char* name;
        std::string_view style;
        bool key;
        bool service;
    };
    for (const Case& c : {Case{"style none", zeduv::AIStylesBuiltIn::noneID, true, true},
                          Case{"no cloud key", zeduv::AIStylesBuiltIn::polishID, false, true},
                          Case{"no formatting service", zeduv::AIStylesBuiltIn::polishID, true, false}}) {
        SCOPED_TRACE(c.name);
        select(c.style);
        keyStored = c.key;
        // The service is reset only in the last case, so the earlier cases keep it.
        if (!c.service) coordinator->formattingService.reset();
        // The history and the board are cleared for each case, so entry 0 and the paste belong to
        // this case.
        history->clear();
        board->pasted.clear();
        record();
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(formatter->calls, 0);
        EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not what your country can do for you. "});
        auto entry = history->allEntries().at(0);
        EXPECT_FALSE(entry.rawText);
        EXPECT_FALSE(entry.formattedByModel);
        EXPECT_FALSE(entry.formattedByStyle);
        EXPECT_FALSE(entry.formattingFailed);
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), L("status.formatting")), 0);
}

TEST_F(StyledRoad, ASuccessfulRewriteIsStoredWithItsStyleAndCountedAsStyled) {
    select(zeduv::AIStylesBuiltIn::polishID);
    formatter->answer = "Ask not, what your country can do for you";
    formatter->delay = 400ms;  // long enough for the "applying" indicator
    record();
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not, what your country can do for you. "});
    auto entry = history->allEntries().at(0);
    // The raw text is the engine's output before any rewrite.
    EXPECT_EQ(entry.rawText, "ask not what your country can do for you");
    EXPECT_EQ(entry.formattedByModel, "Groq");
    EXPECT_EQ(entry.formattedByStyle, coordinator->stylesService->activeStyle().name);
    EXPECT_FALSE(entry.formattingFailed);
    // The second flag marks a styled dictation, and the first stays false because nothing was
    // chunked.
    EXPECT_EQ(counted, (std::vector<std::pair<bool, bool>>{{false, true}}));
    auto timing = kit::DictationTiming::decode(timingLines().at(0));
    ASSERT_TRUE(timing && timing->styleMs);
    // The formatter sleeps 400 ms, so the measured style time is at least that.
    EXPECT_GE(*timing->styleMs, 400);
    // Overhead can push the rounded figure from 0.4 s to 0.5 s, so either is accepted.
    EXPECT_TRUE(logged(" · styling 0.4s · ") || logged(" · styling 0.5s · "));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), L("status.formatting")), statuses.end());
    // Raised after 0.25 s of rewriting, lowered when it ended; no error.
    EXPECT_NE(std::find(applyingSeen.begin(), applyingSeen.end(), true), applyingSeen.end());
    EXPECT_FALSE(availability->applying());
    EXPECT_FALSE(availability->softError());
}

// The raw transcript is the engine's own text: dash typography and replacement rules apply
// to what is rewritten and pasted, never to what the history keeps as raw.
TEST_F(StyledRoad, TheRawTranscriptIsTheEnginesTextBeforeCleanUp) {
    const std::string engineText = "ask not \u2014 what your country can do for you";
    routeThrough(std::make_shared<FakeEngine>(engineText));
    coordinator->postProcessor = std::make_shared<kit::TranscriptPostProcessor>(
        [] { return std::vector<kit::ReplacementRule>{{"country", "Land"}}; });
    select(zeduv::AIStylesBuiltIn::polishID);
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed rewrite" : "rewrite");
        // Both a successful and a failed rewrite must keep the engine's text as the raw
        // transcript.
        formatter->failure = fails ? std::optional(kit::FormattingCloudError::server) : std::nullopt;
        history->clear();
        record();
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(history->allEntries().at(0).rawText, engineText);
        // And so in the history file.
        kit::TranscriptionHistory reread(history->fileURL().parent_path());
        ASSERT_FALSE(reread.allEntries().empty());
        EXPECT_EQ(reread.allEntries().at(0).rawText, engineText);
        // In the stored text, the em dash has been removed and the rule applied, while the raw
        // text keeps both as the engine wrote them.
        EXPECT_EQ(reread.allEntries().at(0).text.find("\u2014"), std::string::npos);
        EXPECT_NE(reread.allEntries().at(0).text.find("Land"), std::string::npos) << reread.allEntries().at(0).text;
    }
}

// A server failure pastes the plain text and marks the entry as failed. It counts the dictation as
// unstyled, raises the soft error, shows no too-long alert and still records a style time.
TEST_F(StyledRoad, AFailedRewriteFallsBackToThePlainTextAndMarksTheEntry) {
    select(zeduv::AIStylesBuiltIn::polishID);
    formatter->failure = kit::FormattingCloudError::server;
    record();
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not what your country can do for you. "});
    auto entry = history->allEntries().at(0);
    EXPECT_EQ(entry.formattingFailed, true);
    EXPECT_EQ(entry.rawText, "ask not what your country can do for you");
    EXPECT_FALSE(entry.formattedByModel);
    EXPECT_FALSE(entry.formattedByStyle);
    // Neither flag is set, because the failed rewrite does not count as styled.
    EXPECT_EQ(counted, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(availability->softError());
    EXPECT_TRUE(logged("⚠️ LLM formatting failed, using basic format: server"));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(kit::DictationTiming::decode(timingLines().at(0))->styleMs) << "a tried rewrite is timed";
}

TEST_F(StyledRoad, APromptTooLongIsToldAfterThePaste) {
    zeduv::AIStylesService::StoreRoot root;
    root.selectedStyleID = "6A1F3C2E-0000-4000-8000-000000000001";
    // The prompt has 5001 characters, one more than the 5000 that the warning below names.
    root.customStyles.push_back(kit::AIStyle{root.selectedStyleID, "Essay", std::nullopt, std::string(5001, 'p'), true,
                                             kit::AIStyleTrailing::useGlobal, false});
    // The encoded root becomes styles.json in a new folder, so the custom style is the active one.
    makeStyles(zeduv::AIStylesService::encodeRoot(root));
    ASSERT_EQ(coordinator->stylesService->activeStyle().name, "Essay");

    record();
    ASSERT_TRUE(waitSettled());
    // The alert follows the delivery on the main queue, so the test waits for it for up to two
    // seconds.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !alerts.empty(); }, 2s));

    // "pasted 1" shows that the alert came after the paste.
    EXPECT_EQ(alerts, std::vector<std::string>{"Essay|" + root.selectedStyleID + "|pasted 1"});
    EXPECT_EQ(formatter->calls, 0) << "refused before the engine";
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not what your country can do for you. "});
    // A rewrite refused for its length still marks the entry as failed.
    EXPECT_EQ(history->allEntries().at(0).formattingFailed, true);
    EXPECT_TRUE(logged("⚠️ Style 'Essay' prompt exceeds 5000 chars, pasting raw transcript"));
}

// Escape arrives while the rewrite is held on the latch. The rewritten text goes to the clipboard
// instead of being pasted, and the history still names the model.
TEST_F(StyledRoad, EscapeWhileTheStyleRewritesSendsTheRewriteToTheClipboard) {
    select(zeduv::AIStylesBuiltIn::polishID);
    formatter->answer = "Ask not, what your country can do for you";
    formatter->latch = std::make_shared<Latch>();
    record();
    // One call means the formatter has begun and is blocked on the latch.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return formatter->calls == 1; }, 5s));
    EXPECT_EQ(coordinator->transcriptionsInFlight(), 0) << "past transcription: only the rewrite runs";
    ASSERT_TRUE(escapeHandler);
    escapeHandler();
    // The Escape is handled before the latch opens, so the cancellation is in place when the
    // rewrite ends.
    Dispatch::main().runFor(20ms);
    formatter->latch->open();
    ASSERT_TRUE(waitSettled());

    EXPECT_TRUE(board->pasted.empty());
    EXPECT_EQ(board->copied, std::vector<std::string>{"Ask not, what your country can do for you. "});
    EXPECT_EQ(history->allEntries().at(0).formattedByModel, "Groq");
}
