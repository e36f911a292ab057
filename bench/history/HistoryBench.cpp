// The history store with 5,000 entries: adding a dictation (which rewrites history.json
// whole, through a temporary file, fsync and rename) and loading the file at start-up.
#include "kit/HistorySettings.h"
#include "kit/TranscriptionHistory.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Logging.h"
#include "platform/core/Uuid.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kit::TranscriptionHistory;
using platform::core::Defaults;

namespace {

// Number of live entries the fixture writes and `BM_Load5000` expects back.
constexpr int historySize = 5000;

// A folder holding a history of `count` live entries with texts of dictation length.
struct Fixture {
    fs::path dir;
    // An in-memory defaults store, so the bench's history settings stay out of any real one.
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();

    explicit Fixture(int count, bool saveAudio = false) {
        std::random_device rd;
        // A random suffix keeps concurrent runs from sharing one folder.
        dir = fs::temp_directory_path() / ("zeduv-history-bench-" + std::to_string(rd()));
        fs::create_directories(dir);
        defaults->setInteger(kit::HistorySettings::maxEntriesKey, 0);  // keep them all
        defaults->setBool(kit::HistorySettings::saveAudioEnabledKey, saveAudio);
        // The store is opened here only to create a second folder and read the id of its first
        // folder; the entries themselves are written directly as JSON below.
        TranscriptionHistory h(dir, *defaults);
        auto folder = h.createFolder("Work", 120);
        const std::string sentence =
            "Please send the revised quarterly figures to the finance team before Thursday, "
            "and copy Maria so she can check the totals against last year's report. ";
        std::string file = "{\"entries\":[";
        for (int i = 0; i < count; ++i) {
            kit::TranscriptionEntry e;
            e.id = platform::core::Uuid::make();
            // The index prefix gives every entry a distinct text.
            e.text = std::to_string(i) + " " + sentence;
            // Entries go back in time one minute apart from the first.
            e.timestamp = {8.0e8 - i * 60.0};
            // Every third entry (i divisible by 3, 1,667 of 5,000) is "cloud" and the rest "base".
            e.engine = i % 3 ? "base" : "cloud";
            // Every fourth entry (1,250 in all) also carries a raw text and formatting fields, so
            // the file holds both entry shapes.
            if (i % 4 == 0) {
                e.rawText = sentence;
                e.formattedByModel = "Groq";
                e.formattedByStyle = "Formal";
            }
            // Odd entries go to the new folder, even ones to the store's first folder.
            e.folderID = i % 2 ? folder.id : h.folders()[0].id;
            // Every fiftieth entry is pinned, 100 in all.
            e.isPinned = i % 50 == 0;
            if (i) file += ',';
            e.appendJson(file);
        }
        file += "],\"folders\":[";
        for (std::size_t i = 0; i < h.folders().size(); ++i) {
            if (i) file += ',';
            h.folders()[i].appendJson(file);
        }
        file += "],\"version\":2}";
        (void)platform::core::writeFileAtomically(dir / "history.json", file);
    }
    ~Fixture() {
        // Removal errors are swallowed so a failed cleanup does not abort the run.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Keeps the store's console lines (one per saved recording) out of the results table.
class QuietConsole {
public:
    QuietConsole() {
        // Flushes first so text already buffered still reaches the real console before the
        // redirect.
        std::fflush(stdout);
        // The saved descriptor lets the destructor restore the console after stdout points at
        // /dev/null.
        saved_ = ::dup(STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietConsole() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

void BM_Load5000(benchmark::State& state) {
    Fixture f(historySize);
    // The file size is read once, before timing, and only reported as a counter.
    std::uintmax_t bytes = fs::file_size(f.dir / "history.json");
    for (auto _ : state) {
        // Each iteration constructs the store, so each one times a full load of the file.
        TranscriptionHistory h(f.dir, *f.defaults);
        benchmark::DoNotOptimize(h.entries().data());
        // A load that does not yield exactly `historySize` entries marks the run as failed instead
        // of timing a short history.
        if (h.entries().size() != historySize) state.SkipWithError("history did not load");
    }
    // Reported in decimal megabytes.
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Load5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddTo5000(benchmark::State& state) {
    // Run twice, without and with audio, as registered below.
    const bool withAudio = state.range(0) != 0;
    Fixture f(historySize, withAudio);
    TranscriptionHistory h(f.dir, *f.defaults);
    // 160,000 samples when audio is on, an empty vector otherwise.
    std::vector<float> tenSeconds(withAudio ? 160000 : 0, 0.01f);
    // Created after the fixture and store, so only the output of the timed adds is hidden.
    QuietConsole quiet;
    // Entries are never trimmed, so each added entry stays and the history grows past 5,000 as
    // iterations go on.
    for (auto _ : state) {
        h.add("A new dictation of ordinary length, with a comma and a full stop.", tenSeconds, std::nullopt,
              std::nullopt, std::nullopt, "base");
    }
}
BENCHMARK(BM_AddTo5000)->Arg(0)->Arg(1)->ArgNames({"audio10s"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search5000(benchmark::State& state) {
    Fixture f(historySize);
    TranscriptionHistory h(f.dir, *f.defaults);
    // The store and its entries are loaded once outside the loop; only the search is timed.
    for (auto _ : state) benchmark::DoNotOptimize(h.search("MARIA"));
}
BENCHMARK(BM_Search5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
