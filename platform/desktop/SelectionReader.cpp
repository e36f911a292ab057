#include "platform/desktop/SelectionReader.h"

#include "platform/desktop/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <poll.h>

namespace platform::desktop::SelectionReader {

namespace {
using Clock = std::chrono::steady_clock;

bool isImage(const std::string& t) { return t.rfind("image/", 0) == 0; }

// Waits for an event of `type` on `window` until the deadline.
bool waitForEvent(Display* d, Window window, int type, XEvent& event, Clock::time_point deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(d, window, type, &event)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
        XPending(d);
    }
}

struct Reader {
    Display* d;
    Window window;
    Atom property;
    Clock::time_point deadline;
    std::size_t bytesLeft;

    // One property's whole contents, deleting it after reading.
    std::optional<std::vector<std::uint8_t>> takeProperty(Atom* typeOut) {
        std::vector<std::uint8_t> out;
        long offset = 0;
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, window, property, offset, 1 << 16, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data) != Success)
                return std::nullopt;
            const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
            if (data) {
                const std::size_t n = count * unit;
                if (n > bytesLeft) {
                    XFree(data);
                    return std::nullopt;
                }
                out.insert(out.end(), data, data + n);
                XFree(data);
            }
            if (typeOut) *typeOut = type;
            if (after == 0) break;
            offset += format == 32 ? static_cast<long>(count) : static_cast<long>(count * unit / 4);
        }
        XDeleteProperty(d, window, property);
        return out;
    }

    std::optional<std::vector<std::uint8_t>> convert(Atom selection, Atom target) {
        XConvertSelection(d, selection, target, property, window, CurrentTime);
        XFlush(d);
        XEvent event;
        if (!waitForEvent(d, window, SelectionNotify, event, deadline)) return std::nullopt;
        if (event.xselection.property == None) return std::nullopt;
        Atom type = None;
        auto data = takeProperty(&type);
        if (!data) return std::nullopt;
        static const Atom incr = XInternAtom(d, "INCR", False);
        if (type != incr) return data;
        // Large data in pieces: each new value of the property is the next piece, an empty one ends it.
        std::vector<std::uint8_t> whole;
        for (;;) {
            XEvent notify;
            do {
                if (!waitForEvent(d, window, PropertyNotify, notify, deadline)) return std::nullopt;
            } while (notify.xproperty.atom != property || notify.xproperty.state != PropertyNewValue);
            auto piece = takeProperty(nullptr);
            if (!piece) return std::nullopt;
            if (piece->empty()) return whole;
            if (piece->size() > bytesLeft - std::min(bytesLeft, whole.size())) return std::nullopt;
            whole.insert(whole.end(), piece->begin(), piece->end());
        }
    }
};
}  // namespace

std::vector<std::pair<std::string, std::string>> formatsToKeep(const std::vector<std::string>& targets) {
    auto offered = [&](const std::string& t) { return std::find(targets.begin(), targets.end(), t) != targets.end(); };
    std::vector<std::pair<std::string, std::string>> kept;
    // Plain text once, from the richest target: the others are conversions of it.
    if (offered("UTF8_STRING")) kept.emplace_back("text/plain", "UTF8_STRING");
    else if (offered("text/plain;charset=utf-8")) kept.emplace_back("text/plain", "text/plain;charset=utf-8");
    else if (offered("text/plain")) kept.emplace_back("text/plain", "text/plain");
    // One image: PNG when offered (the others are encoded from the same picture).
    std::string image;
    if (offered("image/png")) image = "image/png";
    else
        for (const auto& t : targets)
            if (isImage(t)) {
                image = t;
                break;
            }
    if (!image.empty()) kept.emplace_back(image, image);
    for (const auto& t : targets) {
        if (t.find('/') == std::string::npos) continue;  // TARGETS, STRING, TEXT, TIMESTAMP, ...
        if (t.rfind("text/plain", 0) == 0 || isImage(t)) continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == t; })) continue;
        kept.emplace_back(t, t);
    }
    return kept;
}

std::optional<std::map<std::string, std::vector<std::uint8_t>>> read(const std::string& selectionName,
                                                                     SelectionBudget budget) {
    auto display = X11Display::open();
    if (!display) return std::nullopt;
    Display* d = display->get();
    const Atom selection = XInternAtom(d, selectionName.c_str(), False);
    std::map<std::string, std::vector<std::uint8_t>> result;
    if (XGetSelectionOwner(d, selection) == None) return result;

    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    Reader reader{d, window, XInternAtom(d, "ZEDUV_SNAPSHOT", False), Clock::now() + budget.time, budget.bytes};

    std::vector<std::string> targets;
    if (auto list = reader.convert(selection, XInternAtom(d, "TARGETS", False))) {
        const std::size_t n = list->size() / sizeof(Atom);
        std::vector<Atom> atoms(n);
        std::copy(list->begin(), list->begin() + static_cast<long>(n * sizeof(Atom)), reinterpret_cast<std::uint8_t*>(atoms.data()));
        for (Atom a : atoms) {
            if (a == None) continue;
            char* name = XGetAtomName(d, a);
            if (name) targets.emplace_back(name);
            if (name) XFree(name);
        }
    }
    for (const auto& [mime, target] : formatsToKeep(targets)) {
        if (Clock::now() >= reader.deadline) break;
        auto data = reader.convert(selection, XInternAtom(d, target.c_str(), False));
        if (!data || data->empty()) continue;
        reader.bytesLeft -= std::min(reader.bytesLeft, data->size());
        result[mime] = std::move(*data);
    }
    XDestroyWindow(d, window);
    XSync(d, False);
    return result;
}

}  // namespace platform::desktop::SelectionReader
