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
#include <unistd.h>

namespace platform::core {
namespace fs = std::filesystem;

namespace {
Error osError(const std::string& what, const fs::path& p) {
    int e = errno;
    return Error{e, what + " " + p.string() + ": " + std::strerror(e)};
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::ostringstream s;
    s << std::hex << rng();
    return s.str();
}
}  // namespace

Expected<void, Error> writeFileAtomically(const fs::path& path, std::string_view bytes, unsigned mode) {
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (auto ok = Paths::ensureDirectory(dir); !ok) return unexpected(ok.error());
    fs::path tmp = dir / ("." + path.filename().string() + ".tmp-" + randomSuffix());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return unexpected(osError("cannot create", tmp));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error e = osError("cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return unexpected(e);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    bool flushed = ::fsync(fd) == 0;
    Error flushError = flushed ? Error{} : osError("cannot flush", tmp);
    bool closed = ::close(fd) == 0;
    if (!flushed || !closed) {
        Error e = flushed ? osError("cannot close", tmp) : flushError;
        ::unlink(tmp.c_str());
        return unexpected(e);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        Error e = osError("cannot replace", path);
        ::unlink(tmp.c_str());
        return unexpected(e);
    }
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

Expected<fs::path, Error> moveAside(const fs::path& path, std::string_view suffix) {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path target = path;
    target += "." + std::string(suffix) + "-" + stamp;
    for (int i = 2; fs::exists(target); ++i) {
        target = path;
        target += "." + std::string(suffix) + "-" + stamp + "-" + std::to_string(i);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) return unexpected(osError("cannot move aside", path));
    return target;
}

}  // namespace platform::core
