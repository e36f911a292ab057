#include "platform/desktop/Accessibility.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace platform::desktop {

namespace Accessibility {

namespace {
int timeoutMs = 350;
// The fall-back walk for the focused element (toolkits without the Collection interface)
// stops after this many objects or at the caller's deadline.
constexpr int maxVisited = 500;

// The one thread that talks to libatspi. libatspi dispatches the accessibility bus on the
// GMainContext it is given, and re-enters that dispatch from inside its own synchronous
// requests; on the context Qt's event loop runs, that re-entry can hang the application
// (a GTK application's answers arrive while we wait). So libatspi gets a context of its
// own, iterated by this thread alone, before any other libatspi call.
class AtspiThread {
public:
    static AtspiThread& shared() {
        // Never destroyed: the thread runs until the process ends.
        static AtspiThread* instance = new AtspiThread();
        return *instance;
    }
    bool isCurrent() const { return std::this_thread::get_id() == id_; }
    GMainContext* context() const { return context_; }
    void post(std::function<void()> job) {
        auto* boxed = new std::function<void()>(std::move(job));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

private:
    AtspiThread() {
        context_ = g_main_context_new();
        std::mutex m;
        std::condition_variable cv;
        bool started = false;
        std::thread([this, &m, &cv, &started] {
            g_main_context_push_thread_default(context_);
            GMainLoop* loop = g_main_loop_new(context_, FALSE);
            {
                std::lock_guard lock(m);
                id_ = std::this_thread::get_id();
                started = true;
            }
            cv.notify_all();
            g_main_loop_run(loop);
        }).detach();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started; });
    }
    GMainContext* context_ = nullptr;
    std::thread::id id_;
};

bool initialized = false;

// libatspi opens a private connection to each application that offers one (GTK's
// atk-bridge does) and attaches it to GLib's default context, whatever context it was
// given: the context Qt's event loop iterates. Every such connection is moved onto the
// accessibility thread's context as soon as it shows up, so the main thread never
// dispatches an accessibility message.
void adoptApplicationConnections(GMainContext* context) {
    if (!initialized) return;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return;
    DBusConnection* registryBus = atspi_get_a11y_bus();
    if (desktop->children)
        for (guint i = 0; i < desktop->children->len; ++i) {
            auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
            AtspiApplication* app = child ? child->parent.app : nullptr;
            // Setting a connection up again on the same context does nothing.
            if (app && app->bus && app->bus != registryBus) atspi_dbus_connection_setup_with_g_main(app->bus, context);
        }
    g_object_unref(desktop);
}

// Runs `work` on the libatspi thread and waits for it (each request there is bounded by
// the timeout); at once when already there.
template <typename F>
auto onAtspiThread(F&& work) -> decltype(work()) {
    AtspiThread& thread = AtspiThread::shared();
    if (thread.isCurrent()) {
        auto result = work();
        adoptApplicationConnections(thread.context());
        return result;
    }
    using R = decltype(work());
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<R> result;
    thread.post([&] {
        R r = work();
        adoptApplicationConnections(thread.context());
        std::lock_guard lock(m);
        result.emplace(std::move(r));
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    return std::move(*result);
}

AtspiAccessible* obj(const AccessibleElement& e) { return static_cast<AtspiAccessible*>(e.handle()); }

bool check(GError* error) {
    if (!error) return true;
    g_error_free(error);
    return false;
}

// The session bus when there is one; never starts one (no autolaunch).
GDBusConnection* sessionBus() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat st;
        if (!runtime || ::stat((std::string(runtime) + "/bus").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!check(error)) return nullptr;
    return bus;
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    if (!set) return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

struct Walk {
    int visited = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool exhausted() const {
        return visited > maxVisited || (deadline && std::chrono::steady_clock::now() > *deadline);
    }
};

// Depth-first, skipping subtrees that are not showing; returns a new reference.
AtspiAccessible* findFocused(AtspiAccessible* node, Walk& walk, int depth) {
    ++walk.visited;
    if (walk.exhausted() || depth > 64) return nullptr;
    if (depth > 0 && hasState(node, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(node));
    GError* error = nullptr;
    const int n = atspi_accessible_get_child_count(node, &error);
    if (!check(error)) return nullptr;
    for (int i = 0; i < n && !walk.exhausted(); ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (!check(error) || !child) continue;
        AtspiAccessible* found = nullptr;
        if (depth == 0 || hasState(child, ATSPI_STATE_SHOWING) || hasState(child, ATSPI_STATE_FOCUSED))
            found = findFocused(child, walk, depth + 1);
        g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

// One request where the toolkit implements the Collection interface (GTK, browsers).
AtspiAccessible* findFocusedByCollection(AtspiAccessible* application) {
    AtspiCollection* collection = atspi_accessible_get_collection_iface(application);
    if (!collection) return nullptr;
    GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    const AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(states, focused);
    AtspiStateSet* set = atspi_state_set_new(states);
    g_array_free(states, TRUE);
    AtspiMatchRule* rule = atspi_match_rule_new(set, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                FALSE);
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    g_object_unref(rule);
    g_object_unref(set);
    g_object_unref(collection);
    AtspiAccessible* found = nullptr;
    if (check(error) && matches) {
        if (matches->len > 0) found = static_cast<AtspiAccessible*>(g_object_ref(g_array_index(matches, AtspiAccessible*, 0)));
        for (guint i = 0; i < matches->len; ++i) g_object_unref(g_array_index(matches, AtspiAccessible*, i));
    }
    if (matches) g_array_free(matches, TRUE);
    return found;
}

AtspiText* textOf(const AccessibleElement& e) { return atspi_accessible_get_text_iface(obj(e)); }
}  // namespace

void run(std::function<void()> job) {
    AtspiThread::shared().post([job = std::move(job)] {
        job();
        adoptApplicationConnections(AtspiThread::shared().context());
    });
}

bool isAccessibilityThread() { return AtspiThread::shared().isCurrent(); }

bool busReachable() {
    if (initialized) return true;
    GDBusConnection* bus = sessionBus();
    if (!bus) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                  nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  timeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (!check(error) || !reply) return false;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    const bool ok = address && *address;
    g_variant_unref(reply);
    return ok;
}

bool connect() {
    return onAtspiThread([&]() -> bool {
        if (initialized) return true;
        if (!busReachable()) return false;
        // The first libatspi call: its bus is dispatched on this thread's context from now on.
        atspi_set_main_context(AtspiThread::shared().context());
        if (atspi_init() > 1) return false;  // 0: initialised now, 1: already
        atspi_set_timeout(timeoutMs, timeoutMs);
        initialized = true;
        return true;
    });
}

void setTimeout(std::chrono::milliseconds timeout) {
    onAtspiThread([&] {
        timeoutMs = static_cast<int>(timeout.count());
        if (initialized) atspi_set_timeout(timeoutMs, timeoutMs);
        return true;
    });
}

std::optional<AccessibleElement> application(pid_t pid) {
    return onAtspiThread([&]() -> std::optional<AccessibleElement> {
        if (!connect()) return std::nullopt;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return std::nullopt;
        GError* error = nullptr;
        const int n = atspi_accessible_get_child_count(desktop, &error);
        std::optional<AccessibleElement> result;
        if (check(error)) {
            for (int i = 0; i < n && !result; ++i) {
                AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
                if (!check(error) || !app) continue;
                const guint appPid = atspi_accessible_get_process_id(app, &error);
                if (check(error) && static_cast<pid_t>(appPid) == pid) {
                    // Fresh answers: nothing here listens to change events that would keep a cache right.
                    atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
                    atspi_accessible_clear_cache(app);
                    result.emplace(app);
                } else {
                    g_object_unref(app);
                }
            }
        }
        g_object_unref(desktop);
        return result;
    });
}

std::optional<std::string> name(const AccessibleElement& element) {
    return onAtspiThread([&]() -> std::optional<std::string> {
        GError* error = nullptr;
        gchar* n = atspi_accessible_get_name(obj(element), &error);
        if (!check(error) || !n) return std::nullopt;
        std::string s = n;
        g_free(n);
        if (s.empty()) return std::nullopt;
        return s;
    });
}

std::optional<AccessibleElement> focusedElement(const AccessibleElement& application,
                                               std::optional<std::chrono::steady_clock::time_point> deadline) {
    return onAtspiThread([&]() -> std::optional<AccessibleElement> {
        AtspiAccessible* found = findFocusedByCollection(obj(application));
        if (!found) {
            Walk walk;
            walk.deadline = deadline;
            found = findFocused(obj(application), walk, 0);
        }
        if (!found) return std::nullopt;
        return AccessibleElement(found);
    });
}

std::optional<std::string> roleName(const AccessibleElement& element) {
    return onAtspiThread([&]() -> std::optional<std::string> {
        GError* error = nullptr;
        gchar* n = atspi_accessible_get_role_name(obj(element), &error);
        if (!check(error) || !n) return std::nullopt;
        std::string s = n;
        g_free(n);
        return s;
    });
}

bool isPasswordField(const AccessibleElement& element) {
    return onAtspiThread([&]() -> bool {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(obj(element), &error);
        // When the role cannot be read, treat the field as secret: nothing is read from it.
        if (!check(error)) return true;
        return role == ATSPI_ROLE_PASSWORD_TEXT;
    });
}

std::optional<int> caretOffset(const AccessibleElement& element) {
    return onAtspiThread([&]() -> std::optional<int> {
        AtspiText* t = textOf(element);
        if (!t) return std::nullopt;
        GError* error = nullptr;
        const int offset = atspi_text_get_caret_offset(t, &error);
        g_object_unref(t);
        if (!check(error) || offset < 0) return std::nullopt;
        return offset;
    });
}

std::optional<int> characterCount(const AccessibleElement& element) {
    return onAtspiThread([&]() -> std::optional<int> {
        AtspiText* t = textOf(element);
        if (!t) return std::nullopt;
        GError* error = nullptr;
        const int count = atspi_text_get_character_count(t, &error);
        g_object_unref(t);
        if (!check(error) || count < 0) return std::nullopt;
        return count;
    });
}

std::optional<std::string> text(const AccessibleElement& element, int start, int length) {
    return onAtspiThread([&]() -> std::optional<std::string> {
        AtspiText* t = textOf(element);
        if (!t) return std::nullopt;
        GError* error = nullptr;
        gchar* s = atspi_text_get_text(t, start, start + length, &error);
        g_object_unref(t);
        if (!check(error) || !s) return std::nullopt;
        std::string result = s;
        g_free(s);
        return result;
    });
}

}  // namespace Accessibility

// libatspi objects are let go on the thread that owns them.
AccessibleElement::AccessibleElement(void* atspiObject)
    : object_(atspiObject, [](void* p) {
          if (!p) return;
          if (Accessibility::isAccessibilityThread()) g_object_unref(p);
          else Accessibility::run([p] { g_object_unref(p); });
      }) {}

}  // namespace platform::desktop
