/*
 * Builds the phrase set from an optional JSON resource file and a fixed list of built-in phrases,
 * logs the counts and hands the union to a HallucinationMatcher. The constructor then makes the
 * local SegmentFilter from that matcher with the local thresholds. Each loading failure handled
 * here logs a warning and adds no phrases from the file.
 */
#include "kit/HallucinationFilter.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Json.h"
#include "platform/core/Logging.h"

namespace kit {
namespace {

namespace Log = platform::core::Log;
using platform::core::Emoji::warning;

// All lower case; the person names of subtitle credits are our own stand-ins.
const char* const builtIn[] = {
    // Russian
    "спасибо за внимание", "спасибо за просмотр", "подписывайтесь на канал", "ставьте лайки", "до свидания",
    "до новых встреч", "с вами был", "с вами была", "продолжение следует", "конец", "редактор субтитров",
    "корректор", "переводчик", "субтитры", "субтитры подогнал",
    "субтитры подготовлены с помощью ассистента о.в.",
    "а.верескова", "л.тальникова", "м.ольхина", "е.бересклетова",
    "верескова", "тальникова", "ольхина", "бересклетова",
    "музыка", "веселая музыка", "спокойная музыка", "грустная музыка", "тревожная музыка", "напряженная музыка",
    "драматическая музыка", "романтическая музыка", "энергичная музыка", "играет музыка", "звучит музыка",
    "аплодисменты", "смех", "выстрелы", "взрыв", "шум", "слышен шум", "тишина", "*вздох*", "*смех*",
    "игнат заречный", "с вами был игнат",
    // English
    "thank you for watching", "thanks for watching", "please subscribe", "like and subscribe", "see you next time",
    "goodbye", "subtitles by", "captions by", "transcribed by", "music", "music playing", "applause", "laughter",
    "silence",
};

// A non-string element discards the whole file, including the phrases already inserted, so a
// partly valid array gives no file phrases at all. Duplicate strings collapse into one in the set.
std::set<std::string> loadDataset(const std::optional<std::filesystem::path>& file) {
    std::set<std::string> phrases;
    if (!file) {
        Log::event(warning, "hallucination-phrases.json not found in bundle");
        return phrases;
    }
    auto text = platform::core::readFile(*file);
    if (!text) {
        Log::event(warning, "Failed to load hallucination phrases: cannot read " + file->string());
        return phrases;
    }
    auto json = platform::core::JsonText::parse(*text);
    if (!json || !json->is_array()) {
        Log::event(warning, "Failed to load hallucination phrases: not a JSON array of strings");
        return phrases;
    }
    for (const auto& element : *json) {
        if (!element.is_string()) {
            Log::event(warning, "Failed to load hallucination phrases: not a JSON array of strings");
            return {};
        }
        phrases.insert(element.get<std::string>());
    }
    return phrases;
}

// The file count in the log is the union size minus the built-in count, so file phrases equal to
// built-in ones are not counted. Example: 100 file phrases, 5 of them built in, with 50 built-ins,
// give 145 phrases logged as 95 + 50.
HallucinationMatcher buildMatcher(const std::optional<std::filesystem::path>& file) {
    std::set<std::string> phrases = loadDataset(file);
    const auto& builtInSet = HallucinationFilter::builtInPhrases();
    phrases.insert(builtInSet.begin(), builtInSet.end());
    Log::event("📋", "HallucinationFilter loaded: " + std::to_string(phrases.size()) + " phrases (" +
                         std::to_string(phrases.size() - builtInSet.size()) + " dataset + " +
                         std::to_string(builtInSet.size()) + " hardcoded)");
    return HallucinationMatcher(phrases);
}

}  // namespace

// A function-local static is built once on the first call, and C++ initializes it once even when
// several threads make that first call together.
const std::set<std::string>& HallucinationFilter::builtInPhrases() {
    static const std::set<std::string> phrases(std::begin(builtIn), std::end(builtIn));
    return phrases;
}

// local_ is built from matcher_, so matcher_ must stay declared before local_, because members are
// initialized in declaration order.
HallucinationFilter::HallucinationFilter(const std::optional<std::filesystem::path>& phrasesFile)
    : matcher_(buildMatcher(phrasesFile)), local_(matcher_, ConfidenceThresholds::local) {}

}  // namespace kit
