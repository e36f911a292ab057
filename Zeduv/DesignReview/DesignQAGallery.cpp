#include "Zeduv/DesignReview/DesignQAGallery.h"

#include "Zeduv/DesignReview/DesignQAConsole.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"

#include <QBuffer>
#include <QImageWriter>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zeduv {

namespace fs = std::filesystem;

namespace {

// Why our private folder must not be written into: not a folder, a symbolic link, another
// user's, or writable by others. None when it is fit.
std::optional<std::string> privateFolderProblem(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return "cannot inspect folder " + folder.string() + ": " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return "the private folder " + folder.string() + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "not a folder: " + folder.string();
    if (info.st_uid != ::geteuid()) return "the private folder " + folder.string() + " belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "the private folder " + folder.string() + " is writable by others";
    return std::nullopt;
}

}  // namespace

DesignQAGallery DesignQAGallery::fromEnvironment() {
    if (const char* value = std::getenv(folderVariable); value && *value) {
        std::error_code ec;
        fs::path absolute = fs::absolute(value, ec);
        return DesignQAGallery(ec ? fs::path(value) : absolute.lexically_normal(), Owner::user);
    }
    return DesignQAGallery(platform::core::Paths::privateTemp() / "gallery", Owner::renderer);
}

DesignQAGallery::DesignQAGallery(fs::path folder, Owner owner) : folder_(std::move(folder)), owner_(owner) {}

std::optional<std::string> DesignQAGallery::encodePng(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    // Rendered pictures carry no text, and the writer is given none.
    if (!writer.write(image)) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool DesignQAGallery::write(const QImage& image, const std::string& fileName) {
    const fs::path path = pathFor(fileName);
    const auto png = encodePng(image);
    if (!png) {
        fail(path, "the picture could not be encoded as PNG");
        return false;
    }
    if (!prepareFolder()) {
        fail(path, *folderProblem_);
        return false;
    }
    if (auto written = platform::core::writeFileAtomically(path, *png, 0600); !written) {
        fail(path, folderProblem_ ? *folderProblem_ + "; " + written.error().message : written.error().message);
        return false;
    }
    DesignQAConsole::line("[DesignQA] wrote " + path.string());
    return true;
}

bool DesignQAGallery::prepareFolder() {
    // The folder is made with the first picture: a run that draws nothing leaves none.
    if (!folderChecked_) {
        folderChecked_ = true;
        if (auto made = platform::core::Paths::ensureDirectory(folder_); !made) folderProblem_ = made.error().message;
        if (owner_ == Owner::renderer && !folderProblem_) folderProblem_ = privateFolderProblem(folder_);
    }
    // A folder the user named is tried as it is (the write reports what goes wrong there);
    // ours is written into only while it is still private.
    return owner_ == Owner::user || !folderProblem_;
}

void DesignQAGallery::fail(const fs::path& path, const std::string& reason) {
    failed_ = true;
    std::fprintf(stderr, "[DesignQA] failed to write %s: %s\n", path.c_str(), reason.c_str());
    std::fflush(stderr);
}

}  // namespace zeduv
