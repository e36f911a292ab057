#pragma once
// A private desktop for tests: Xvfb on a display it picks itself and, on request, a window manager
// (openbox), a compositor (xcompmgr), a tray (trayer, an XEmbed system tray at the top right)
// and an accessibility bus (a session dbus-daemon plus at-spi-bus-launcher).
// Every child runs in a process group of its own and is killed when the session goes;
// every wait is bounded. DISPLAY and DBUS_SESSION_BUS_ADDRESS point at the session while
// it lives.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class DesktopSession {
public:
    struct Options {
        bool windowManager = false;
        bool accessibility = false;
        bool compositor = false;  // ready when _NET_WM_CM_S0 has an owner
        bool tray = false;        // ready when _NET_SYSTEM_TRAY_S0 has an owner
        std::string screen = "1280x800x24";  // Xvfb's screen: width x height x depth
    };

    // nullptr (and the reason in whyNot) when something cannot start.
    static std::unique_ptr<DesktopSession> start(Options options, std::string& whyNot) {
        std::unique_ptr<DesktopSession> s(new DesktopSession());
        if (!s->startXvfb(options.screen, whyNot)) return nullptr;
        if (options.accessibility && !s->startBus(whyNot)) return nullptr;
        if (options.windowManager && !s->startWindowManager(whyNot)) return nullptr;
        if (options.compositor && !s->startOwnerOf("xcompmgr", {"xcompmgr"}, "_NET_WM_CM_S0", whyNot)) return nullptr;
        if (options.tray &&
            !s->startOwnerOf("trayer", {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                                        "--height", "24", "--SetDockType", "true"},
                             "_NET_SYSTEM_TRAY_S0", whyNot))
            return nullptr;
        return s;
    }

    ~DesktopSession() {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) stop(*it);
        for (auto& [k, v] : savedEnv_) {
            if (v) ::setenv(k.c_str(), v->c_str(), 1);
            else ::unsetenv(k.c_str());
        }
    }

    const std::string& display() const { return display_; }

    // Starts a program inside the session; its stdin and stdout are pipes when asked.
    struct Child {
        pid_t pid = -1;
        int in = -1;   // write end of the child's stdin
        int out = -1;  // read end of the child's stdout
    };
    // Ends a child started with pipes: its stdin closes (a client reading it leaves), then
    // SIGTERM, and SIGKILL if it is still there 2 s later; its pipes are closed.
    static void end(Child& child) {
        if (child.pid <= 0) return;
        if (child.in >= 0) ::close(child.in);
        ::kill(child.pid, SIGTERM);
        waitFor([&] { return !alive(child.pid); }, std::chrono::milliseconds(2000));
        ::kill(child.pid, SIGKILL);
        if (child.out >= 0) ::close(child.out);
        child = Child{};
    }
    Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}, bool pipes = false) {
        int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
        if (pipes && (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)) return {};
        // Everything the child needs is built before fork: only exec-safe calls after it.
        std::vector<std::string> envStrings;
        for (const auto& e : extraEnv) envStrings.push_back(e);  // first, so they win
        for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = ::fork();
        if (pid < 0) return {};
        if (pid == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // no orphans when a test dies without cleaning up
            if (pipes) {
                ::dup2(inPipe[0], 0);
                ::dup2(outPipe[1], 1);
            } else {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
            }
            ::dup2(devnull, 2);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        if (devnull >= 0) ::close(devnull);
        Child c{pid, -1, -1};
        if (pipes) {
            ::close(inPipe[0]);
            ::close(outPipe[1]);
            c.in = inPipe[1];
            c.out = outPipe[0];
        }
        children_.push_back(pid);
        return c;
    }

    // Leaves an ended child unreaped: its id stays ours until stop(), so the signals sent to
    // it and its group afterwards can never reach a process that took the id over.
    static bool alive(pid_t pid) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        return info.si_pid == 0;
    }

    // Reads one line from a child's stdout, waiting at most `timeout`.
    static std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char ch;
            if (::read(fd, &ch, 1) != 1) return std::nullopt;
            if (ch == '\n') return line;
            line.push_back(ch);
        }
    }

    // Polls `done` until it holds or the time is up.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }

private:
    DesktopSession() = default;

    void setEnv(const std::string& key, const std::string& value) {
        const char* old = std::getenv(key.c_str());
        savedEnv_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(key.c_str(), value.c_str(), 1);
    }

    // The child is reaped last: until then its id, and so its group's, cannot be reused.
    static void stop(pid_t pid) {
        ::kill(-pid, SIGTERM);
        waitFor([pid] { return !alive(pid); }, std::chrono::milliseconds(1000));
        ::kill(-pid, SIGKILL);  // stragglers of the group, or the child itself
        ::waitpid(pid, nullptr, 0);
    }

    static bool executable(const char* path) { return ::access(path, X_OK) == 0; }

    bool startXvfb(const std::string& screen, std::string& whyNot) {
        if (!executable("/usr/bin/Xvfb")) {
            whyNot = "Xvfb is not installed";
            return false;
        }
        // Xvfb picks the display itself and names it once it accepts connections: tests that
        // start at once never share a server, which probing for a free number cannot promise.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Child c = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
                            true);
            if (c.pid < 0) continue;
            ::close(c.in);
            const auto number = readLine(c.out, std::chrono::milliseconds(10000));
            ::close(c.out);
            if (number && !number->empty() && number->find_first_not_of("0123456789") == std::string::npos) {
                const std::string name = ":" + *number;
                if (Display* d = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(d);
                    display_ = name;
                    setEnv("DISPLAY", name);
                    return true;
                }
            }
            stop(c.pid);
            children_.pop_back();
        }
        whyNot = "Xvfb could not start";
        return false;
    }

    bool startBus(std::string& whyNot) {
        if (!executable("/usr/bin/dbus-daemon") || !executable("/usr/libexec/at-spi-bus-launcher")) {
            whyNot = "dbus-daemon or at-spi-bus-launcher is not installed";
            return false;
        }
        Child bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true);
        auto address = bus.pid > 0 ? readLine(bus.out, std::chrono::milliseconds(5000)) : std::nullopt;
        if (!address || address->empty()) {
            whyNot = "the session bus did not start";
            return false;
        }
        setEnv("DBUS_SESSION_BUS_ADDRESS", *address);
        Child launcher = spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
        if (launcher.pid < 0) {
            whyNot = "at-spi-bus-launcher did not start";
            return false;
        }
        // The launcher owns org.a11y.Bus once it is ready.
        const bool ready = waitFor([] {
            return std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                               "org.a11y.Bus.GetAddress >/dev/null 2>&1") == 0;
        }, std::chrono::milliseconds(8000));
        if (!ready) whyNot = "the accessibility bus did not come up";
        return ready;
    }

    bool startWindowManager(std::string& whyNot) {
        if (!executable("/usr/bin/openbox")) {
            whyNot = "openbox is not installed";
            return false;
        }
        Child wm = spawn({"openbox", "--sm-disable"});
        Display* d = XOpenDisplay(display_.c_str());
        if (!d) {
            whyNot = "display lost";
            return false;
        }
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        const bool ready = waitFor([&] {
            Atom type;
            int format;
            unsigned long n = 0, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
            if (data) XFree(data);
            return n > 0 || !alive(wm.pid);
        }, std::chrono::milliseconds(5000)) && alive(wm.pid) && managesWindows(d);
        XCloseDisplay(d);
        if (!ready) whyNot = "openbox did not start";
        return ready;
    }

    // Starts a program that announces itself by owning an X selection.
    bool startOwnerOf(const std::string& program, const std::vector<std::string>& argv, const char* selection,
                      std::string& whyNot) {
        if (!executable(("/usr/bin/" + program).c_str())) {
            whyNot = program + " is not installed";
            return false;
        }
        Child child = spawn(argv);
        Display* d = XOpenDisplay(display_.c_str());
        if (!d) {
            whyNot = "display lost";
            return false;
        }
        const Atom atom = XInternAtom(d, selection, False);
        const bool ready = waitFor([&] { return XGetSelectionOwner(d, atom) != None || !alive(child.pid); },
                                   std::chrono::milliseconds(5000)) &&
                           alive(child.pid) && XGetSelectionOwner(d, atom) != None;
        XCloseDisplay(d);
        if (!ready) whyNot = program + " did not take " + selection;
        return ready;
    }

    // The window manager announces itself before it has finished starting, and a window
    // mapped in between may stay unmanaged (and unmapped): it is ready once it frames a probe
    // window, mapped again until it does.
    static bool managesWindows(Display* d) {
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        auto framed = [&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d, probe, &root, &parent, &children, &n)) return false;
            if (children) XFree(children);
            return parent != 0 && parent != root;
        };
        bool ok = false;
        for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
            XUnmapWindow(d, probe);
            XMapWindow(d, probe);
            XSync(d, False);
            ok = waitFor(framed, std::chrono::milliseconds(500));
        }
        XDestroyWindow(d, probe);
        XSync(d, False);
        return ok;
    }

    std::string display_;
    std::vector<pid_t> children_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

}  // namespace testsupport
