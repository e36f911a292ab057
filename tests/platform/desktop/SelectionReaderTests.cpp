// Reading another client's selection: which formats are asked for, and the byte budget.
// An X client of the test owns CLIPBOARD on a private Xvfb and records what it is asked.
#include <gtest/gtest.h>

#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/SelectionReader.h"
#include "support/DesktopSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace platform::desktop;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

namespace {

// Owns CLIPBOARD and answers TARGETS and every offered target with its bytes.
class Owner {
public:
    // Opens a client connection of its own and claims CLIPBOARD with an unmapped 1x1 window. XSync
    // makes the server record the ownership before the serving thread starts, so a reader that
    // asks right after construction finds this owner.
    Owner(const std::string& display, std::map<std::string, std::string> formats) : formats_(std::move(formats)) {
        d_ = XOpenDisplay(display.c_str());
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { serve(); });
    }
    // Sets stop_ before join: the serving loop checks it at least every 5 ms, so join returns
    // soon. The display is closed only after the thread that uses d_ has ended.
    ~Owner() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(d_);
    }
    // Returns a copy taken under the lock, because the serving thread may append while a test
    // reads.
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // Polls with XPending and a short sleep instead of blocking in XNextEvent, so the loop can see
    // stop_ and end.
    void serve() {
        const Atom targets = XInternAtom(d_, "TARGETS", False);
        while (!stop_) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type != SelectionRequest) continue;
                const auto& r = e.xselectionrequest;
                char* name = XGetAtomName(d_, r.target);
                const std::string target = name ? name : "";
                if (name) XFree(name);
                // The notification echoes the request's selection, target, time and property.
                // Setting the property to None later turns it into a refusal.
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                // TARGETS is answered with 32-bit atoms, itself first, then every offered format.
                // It is not added to asked_, so asked() lists only real conversions.
                if (r.target == targets) {
                    std::vector<Atom> list{targets};
                    for (const auto& [f, data] : formats_) list.push_back(XInternAtom(d_, f.c_str(), False));
                    XChangeProperty(d_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
                } else if (auto it = formats_.find(target); it != formats_.end()) {
                    {
                        // Only offered formats that were actually converted are recorded. This is
                        // what the tests compare against.
                        std::lock_guard lock(mutex_);
                        asked_.push_back(target);
                    }
                    XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(it->second.data()),
                                    static_cast<int>(it->second.size()));
                } else {
                    // A target the owner does not offer is refused with property None.
                    reply.xselection.property = None;
                }
                // The event mask 0 delivers the notification to the requestor's owning client.
                // XFlush sends it at once rather than at the next Xlib call.
                XSendEvent(d_, r.requestor, False, 0, &reply);
                XFlush(d_);
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    Display* d_ = nullptr;
    Window w_ = 0;
    std::map<std::string, std::string> formats_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

class SelectionReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        session_ = DesktopSession::start({}, why);
        if (!session_) GTEST_SKIP() << "no X server for this test: " << why;
    }
    std::unique_ptr<DesktopSession> session_;
};

// From the first case: the text family (UTF8_STRING, STRING, TEXT, COMPOUND_TEXT, text/plain
// variants) becomes one text/plain entry read from UTF8_STRING. TARGETS and TIMESTAMP are dropped,
// and text/html keeps its own name.
TEST(SelectionFormats, OneTextOneImageAndEveryOtherMimeType) {
    EXPECT_EQ(SelectionReader::formatsToKeep({"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT",
                                              "text/plain", "text/plain;charset=utf-8", "text/html"}),
              (std::vector<std::pair<std::string, std::string>>{{"text/plain", "UTF8_STRING"}, {"text/html", "text/html"}}));
    // Among the images only PNG is kept, and unrelated MIME types such as text/uri-list pass
    // through.
    EXPECT_EQ(SelectionReader::formatsToKeep({"image/bmp", "image/jpeg", "image/png", "image/tiff", "text/uri-list"}),
              (std::vector<std::pair<std::string, std::string>>{{"image/png", "image/png"},
                                                                 {"text/uri-list", "text/uri-list"}}));
    // Without PNG, JPEG is kept and BMP dropped. STRING alone yields no text entry; the next case
    // confirms a list with only STRING and TEXT keeps nothing.
    EXPECT_EQ(SelectionReader::formatsToKeep({"image/jpeg", "image/bmp", "application/x-app-data", "STRING"}),
              (std::vector<std::pair<std::string, std::string>>{{"image/jpeg", "image/jpeg"},
                                                                 {"application/x-app-data", "application/x-app-data"}}));
    EXPECT_TRUE(SelectionReader::formatsToKeep({"TARGETS", "STRING", "TEXT"}).empty());
}

// Formats the owner makes from another (STRING from UTF8_STRING, BMP and JPEG from the
// PNG) are never converted: an image offered four ways is encoded once.
TEST_F(SelectionReaderTest, AsksOnlyForTheFormatsItKeeps) {
    // Six targets are offered, but only three should be converted: text from UTF8_STRING, the PNG
    // and the application data.
    Owner owner(session_->display(), {{"UTF8_STRING", "words"},
                                      {"STRING", "words"},
                                      {"image/png", "png-bytes"},
                                      {"image/bmp", "bmp-bytes"},
                                      {"image/jpeg", "jpeg-bytes"},
                                      {"application/x-app-data", "app"}});
    auto read = SelectionReader::read("CLIPBOARD");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::map<std::string, std::vector<std::uint8_t>>{
                         {"text/plain", {'w', 'o', 'r', 'd', 's'}},
                         {"image/png", {'p', 'n', 'g', '-', 'b', 'y', 't', 'e', 's'}},
                         {"application/x-app-data", {'a', 'p', 'p'}}}));
    auto asked = owner.asked();
    // Sorted because the test does not fix the order in which the reader asks.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"UTF8_STRING", "application/x-app-data", "image/png"}));
}

// What does not fit the byte budget is left out; the rest is kept.
TEST_F(SelectionReaderTest, FormatsBeyondTheByteBudgetAreLeftOut) {
    Owner owner(session_->display(), {{"UTF8_STRING", "short"}, {"image/png", std::string(4000, 'x')}});
    // A 1000-byte budget: the 5-byte text fits and the 4000-byte PNG does not, so the map keeps
    // only text/plain.
    auto read = SelectionReader::read("CLIPBOARD", {std::chrono::milliseconds(350), 1000});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 1u);
    EXPECT_EQ(read->count("text/plain"), 1u);
}

TEST_F(SelectionReaderTest, NobodyOwnsTheSelection) {
    // No Owner exists, so nothing claims PRIMARY on the fresh server. The read still succeeds,
    // with an empty map rather than an error.
    auto read = SelectionReader::read("PRIMARY");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->empty());
}

// "terminal-notes" and the empty name fall to the plain Control+V chord, so the match is not on a
// "terminal" substring.
TEST(PasteKeys, EachFamilyGetsTheChordItBinds) {
    for (const char* name : {"xterm", "XTerm", "UXTerm", "URxvt", "rxvt", "Emacs", "emacs"})
        EXPECT_EQ(pasteKeysForClass(name), PasteKeys::shiftInsert) << name;
    for (const char* name : {"gnome-terminal-server", "Gnome-terminal", "konsole", "kitty", "Alacritty",
                             "org.wezfurlong.wezterm", "foot", "Tilix"})
        EXPECT_EQ(pasteKeysForClass(name), PasteKeys::controlShiftV) << name;
    for (const char* name : {"firefox", "gedit", "code", "", "terminal-notes"})
        EXPECT_EQ(pasteKeysForClass(name), PasteKeys::controlV) << name;
}

}  // namespace
