/*
 * Replaces files whole on disk and reads them back. writeFileAtomically clears leftovers of
 * earlier writes of the same file, creates a hidden temporary beside it, locks it with flock,
 * writes and fsyncs it, renames it over the target and fsyncs the folder. The lock lets
 * removeIfStale tell a live writer's temporary from one left by a dead process, and sameFile
 * catches a name removed or replaced between open and lock. readFile, readWholeFile and moveAside
 * serve stores that load such files or set a bad one aside.
 */
#include "platform/core/AtomicFile.h"

#include "platform/core/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::core {
namespace fs = std::filesystem;

namespace {
Error osError(const std::string& what, const fs::path& p) {
    // errno is read first, before building the message can change it.
    int e = errno;
    return Error{e, what + " " + p.string() + ": " + std::strerror(e)};
}

constexpr std::string_view temporaryMark = ".tmp-";

std::string randomSuffix() {
    // One generator per thread, seeded once; a 64-bit value prints as at most 16 lowercase hex
    // digits, which is what targetOfTemporary accepts.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::ostringstream s;
    s << std::hex << rng();
    return s.str();
}

fs::path temporaryPath(const fs::path& dir, const fs::path& path) {
    return dir / ("." + path.filename().string() + std::string(temporaryMark) + randomSuffix());
}

// The name of the file a temporary file of ours stands for (".<name>.tmp-<hex>" gives
// <name>); nullopt for any other name.
std::optional<std::string_view> targetOfTemporary(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return std::nullopt;
    // rfind takes the last mark, so ".a.tmp-b.tmp-1f" names "a.tmp-b"; mark <= 1 rejects an empty
    // target such as "..tmp-1f".
    const auto mark = name.rfind(temporaryMark);
    if (mark == std::string_view::npos || mark <= 1) return std::nullopt;
    const auto hex = name.substr(mark + temporaryMark.size());
    if (hex.empty() || hex.size() > 16) return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return name.substr(1, mark - 1);
}

bool sameFile(int fd, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    // lstat, not stat: a symbolic link at the path never matches the descriptor's inode and
    // device.
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

// A new temporary file, locked. A file created by name is locked only a moment after it
// appears; one removed as stale in that moment is given up and another one made.
int createLockedTemporary(const fs::path& dir, const fs::path& path, unsigned mode, fs::path& tmp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp = temporaryPath(dir, path);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) return -1;
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // A mismatch means the name was removed as stale between open and lock; the descriptor is
        // closed and a fresh name tried, up to 8 times before EAGAIN. O_EXCL above makes an
        // existing name fail with open's errno instead.
        if (locked == 0 && sameFile(fd, tmp)) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Removes one leftover when no live writer holds it.
bool removeIfStale(const fs::path& file) {
    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps open from waiting on a pipe that
    // took the name.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool removed = false;
    // Removed only when it is a regular file, no writer holds its lock (LOCK_NB fails at once
    // otherwise), and the name still refers to the file just locked.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, file))
        removed = ::unlink(file.c_str()) == 0;
    ::close(fd);  // releases the lock
    return removed;
}
}  // namespace

std::size_t removeStaleTemporaries(const fs::path& folder, const std::function<bool(std::string_view name)>& owned) {
    std::size_t removed = 0;
    std::error_code ec;
    // A folder that cannot be listed, or an error mid-listing, ends the scan with the count so
    // far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto target = targetOfTemporary(name);
        if (target && owned(*target) && removeIfStale(it->path())) ++removed;
    }
    return removed;
}

std::size_t removeStaleTemporaries(const fs::path& path) {
    const std::string name = path.filename().string();
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    return removeStaleTemporaries(dir, [&](std::string_view target) { return target == name; });
}

Expected<void, Error> writeFileAtomically(const fs::path& path, std::string_view bytes, unsigned mode) {
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (auto ok = Paths::ensureDirectory(dir); !ok) return unexpected(ok.error());
    // Leftovers of earlier writes of this file are cleared first; a live writer's temporary keeps
    // its lock and is passed over.
    removeStaleTemporaries(path);
    fs::path tmp;
    int fd = createLockedTemporary(dir, path, mode, tmp);
    if (fd < 0) return unexpected(osError("cannot create", tmp));
    // The lock is held until the file has its final name: closing comes last.
    auto fail = [&](Error e) {
        ::unlink(tmp.c_str());
        ::close(fd);
        return unexpected(std::move(e));
    };
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked; the loop advances by what it took and retries on
    // EINTR.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(osError("cannot write", tmp));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(osError("cannot flush", tmp));
    // rename replaces the target in one step, so a reader opens either the old file or the whole
    // new one.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(osError("cannot replace", path));
    ::close(fd);  // the bytes were flushed before the rename: the file is whole
    // The folder is fsynced so the rename itself is on disk; a failure here is ignored and the
    // write still succeeds.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

Expected<std::string, Error> readWholeFile(const fs::path& path) {
    // Not blocking: a pipe or device at the path is refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return unexpected(Error{errno, std::strerror(errno)});
    struct stat info {};
    // If fstat failed, info stays zeroed, so the error given is EINVAL.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return unexpected(Error{error, error == EISDIR ? std::strerror(error) : "not a regular file"});
    }
    std::string text;
    // Reads 64 KiB at a time until read returns 0; EINTR retries, any other error closes the
    // descriptor and returns its errno.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const Error error{errno, std::strerror(errno)};
            ::close(fd);
            return unexpected(error);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

Expected<fs::path, Error> moveAside(const fs::path& path, std::string_view suffix) {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path target = path;
    target += "." + std::string(suffix) + "-" + stamp;
    // Within the same second the name repeats, so "-2", "-3" and on are appended until a name is
    // free.
    for (int i = 2; fs::exists(target); ++i) {
        target = path;
        target += "." + std::string(suffix) + "-" + stamp + "-" + std::to_string(i);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) return unexpected(osError("cannot move aside", path));
    return target;
}

}  // namespace platform::core
