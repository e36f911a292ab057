/*
 * Sends every paste-helper call to one process-wide backend, created on first use as the desktop
 * backend unless setBackend installed another. The desktop backend puts a lazily served text item
 * on the clipboard and chooses the paste chord from the focused window, using Ctrl+V when none is
 * known. For Shift+Insert windows it also offers the text on PRIMARY, saving PRIMARY first and
 * putting it back on the next restore.
 */
#include "Zeduv/Dictation/PasteboardHelper.h"

#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/SyntheticKeys.h"

#include <optional>

namespace zeduv {

namespace {
namespace desktop = platform::desktop;

class DesktopPasteboard : public PasteboardBackend {
public:
    PasteboardSnapshot save() override { return desktop::Clipboard::save(); }
    void restore(const PasteboardSnapshot& snapshot) override {
        desktop::Clipboard::restore(snapshot);
        // PRIMARY is put back after the clipboard, and only when offerOnPrimary saved it.
        restorePrimary();
    }
    std::uint64_t changeCount() override { return desktop::Clipboard::changeCount(); }
    bool writeLazy(std::shared_ptr<LazyTextProvider> provider) override {
        // Only a weak reference is kept here; the clipboard item's lambda holds the strong one, so
        // offerOnPrimary finds nothing once no item keeps the provider alive.
        provider_ = provider;
        // The item keeps the provider: a paste that is skipped leaves the text for a manual paste.
        return desktop::Clipboard::writeLazyText([provider] { return provider->serve("text/plain"); });
    }
    bool setText(const std::string& text) override { return desktop::Clipboard::setText(text); }
    bool simulatePaste() override {
        const auto window = desktop::ActiveWindow::current();
        // With no focused window known, the chord falls back to Ctrl+V.
        const auto keys = window ? window->pasteKeys() : desktop::PasteKeys::controlV;
        // PRIMARY is filled before the chord is posted, so the window has the text there when it
        // reacts to Shift+Insert.
        if (keys == desktop::PasteKeys::shiftInsert) offerOnPrimary();
        return desktop::SyntheticKeys::postChord(PasteboardHelper::pasteChord(keys));
    }
    bool isTrusted() override { return desktop::Permissions::canPostKeys(); }

private:
    // Shift+Insert pastes PRIMARY in the xterm and rxvt families: the text goes there too,
    // served by the same provider (its reads count), and PRIMARY comes back with the clipboard.
    void offerOnPrimary() {
        auto provider = provider_.lock();
        if (!provider) return;
        // Only the first offer since the last restore saves PRIMARY, so a second offer does not
        // overwrite the saved content with our own item.
        if (!primarySaved_) primarySaved_ = desktop::Clipboard::save(desktop::Selection::primary);
        // When the write is refused, the saved copy is dropped and the next restore leaves PRIMARY
        // as it is.
        if (!desktop::Clipboard::writeLazyText([provider] { return provider->serve("text/plain"); },
                                               desktop::Selection::primary))
            primarySaved_.reset();
    }
    void restorePrimary() {
        if (!primarySaved_) return;
        desktop::Clipboard::restore(*primarySaved_, desktop::Selection::primary);
        // Cleared so a second restore does not put the same PRIMARY back again.
        primarySaved_.reset();
    }

    std::weak_ptr<LazyTextProvider> provider_;
    std::optional<PasteboardSnapshot> primarySaved_;
};

// Empty until the first call through pasteboardBackend, or after setBackend(nullptr).
std::unique_ptr<PasteboardBackend>& slot() {
    static std::unique_ptr<PasteboardBackend> backend;
    return backend;
}

PasteboardBackend& pasteboardBackend() {
    auto& b = slot();
    // Created lazily, so a test backend installed before the first call replaces the desktop one
    // entirely.
    if (!b) b = PasteboardBackend::desktop();
    return *b;
}
}  // namespace

std::unique_ptr<PasteboardBackend> PasteboardBackend::desktop() { return std::make_unique<DesktopPasteboard>(); }

namespace PasteboardHelper {
PasteboardSnapshot save() { return pasteboardBackend().save(); }
void restore(const PasteboardSnapshot& snapshot) { pasteboardBackend().restore(snapshot); }
bool simulatePaste() { return pasteboardBackend().simulatePaste(); }
std::uint64_t changeCount() { return pasteboardBackend().changeCount(); }
bool writeLazy(std::shared_ptr<LazyTextProvider> provider) { return pasteboardBackend().writeLazy(std::move(provider)); }
bool copyText(const std::string& text) { return pasteboardBackend().setText(text); }
bool isTrusted() { return pasteboardBackend().isTrusted(); }
std::vector<std::string> pasteChord(platform::desktop::PasteKeys keys) {
    switch (keys) {
        // Key symbol names for SyntheticKeys, with the modifiers listed before the key.
        case desktop::PasteKeys::controlShiftV: return {"Control_L", "Shift_L", "v"};
        case desktop::PasteKeys::shiftInsert: return {"Shift_L", "Insert"};
        case desktop::PasteKeys::controlV: break;
    }
    // Serves controlV and any value outside the enumerators.
    return {"Control_L", "v"};
}
// Passing nullptr empties the slot, so the next call builds a fresh desktop backend.
void setBackend(std::unique_ptr<PasteboardBackend> b) { slot() = std::move(b); }
}  // namespace PasteboardHelper

}  // namespace zeduv
