#include "Zeduv/DesignReview/DesignQAGallery.h"

#include "Zeduv/DesignReview/DesignQAConsole.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

namespace zeduv {

namespace fs = std::filesystem;

fs::path DesignQAGallery::folderFromEnvironment() {
    if (const char* value = std::getenv(folderVariable); value && *value) {
        std::error_code ec;
        fs::path absolute = fs::absolute(value, ec);
        return ec ? fs::path(value) : absolute.lexically_normal();
    }
    return platform::core::Paths::privateTemp() / "gallery";
}

DesignQAGallery::DesignQAGallery(fs::path folder) : folder_(std::move(folder)) {}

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
    // The folder is made with the first picture: a run that draws nothing leaves none.
    if (!folderChecked_) {
        folderChecked_ = true;
        if (auto made = platform::core::Paths::ensureDirectory(folder_); !made) folderProblem_ = made.error().message;
    }
    if (auto written = platform::core::writeFileAtomically(path, *png, 0600); !written) {
        fail(path, folderProblem_ ? *folderProblem_ + "; " + written.error().message : written.error().message);
        return false;
    }
    DesignQAConsole::line("[DesignQA] wrote " + path.string());
    return true;
}

void DesignQAGallery::fail(const fs::path& path, const std::string& reason) {
    failed_ = true;
    std::fprintf(stderr, "[DesignQA] failed to write %s: %s\n", path.c_str(), reason.c_str());
    std::fflush(stderr);
}

}  // namespace zeduv
