#include "Zeduv/Dictation/PasteboardHelper.h"

#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/SyntheticKeys.h"

namespace zeduv {

namespace {
namespace desktop = platform::desktop;

class DesktopPasteboard : public PasteboardBackend {
public:
    PasteboardSnapshot save() override { return desktop::Clipboard::save(); }
    void restore(const PasteboardSnapshot& snapshot) override { desktop::Clipboard::restore(snapshot); }
    std::uint64_t changeCount() override { return desktop::Clipboard::changeCount(); }
    bool writeLazy(std::shared_ptr<LazyTextProvider> provider) override {
        // The item keeps the provider: a paste that is skipped leaves the text for a manual paste.
        return desktop::Clipboard::writeLazyText([provider] { return provider->serve("text/plain"); });
    }
    bool setText(const std::string& text) override { return desktop::Clipboard::setText(text); }
    bool simulatePaste() override {
        const auto window = desktop::ActiveWindow::current();
        return desktop::SyntheticKeys::postChord(PasteboardHelper::pasteChord(window && window->isTerminalEmulator()));
    }
    bool isTrusted() override { return desktop::Permissions::canPostKeys(); }
};

std::unique_ptr<PasteboardBackend>& slot() {
    static std::unique_ptr<PasteboardBackend> backend;
    return backend;
}

PasteboardBackend& backend() {
    auto& b = slot();
    if (!b) b = PasteboardBackend::desktop();
    return *b;
}
}  // namespace

std::unique_ptr<PasteboardBackend> PasteboardBackend::desktop() { return std::make_unique<DesktopPasteboard>(); }

namespace PasteboardHelper {
PasteboardSnapshot save() { return backend().save(); }
void restore(const PasteboardSnapshot& snapshot) { backend().restore(snapshot); }
bool simulatePaste() { return backend().simulatePaste(); }
std::uint64_t changeCount() { return backend().changeCount(); }
bool writeLazy(std::shared_ptr<LazyTextProvider> provider) { return backend().writeLazy(std::move(provider)); }
bool copyText(const std::string& text) { return backend().setText(text); }
bool isTrusted() { return backend().isTrusted(); }
std::vector<std::string> pasteChord(bool terminalEmulator) {
    if (terminalEmulator) return {"Control_L", "Shift_L", "v"};
    return {"Control_L", "v"};
}
void setBackend(std::unique_ptr<PasteboardBackend> b) { slot() = std::move(b); }
}  // namespace PasteboardHelper

}  // namespace zeduv
