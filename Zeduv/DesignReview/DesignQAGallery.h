#pragma once
// Where the design review's pictures go and how each one is written: ZEDUV_GALLERY_DIR when
// set, else a "gallery" folder in the user's private temporary folder, created 0700 when
// missing. That folder of ours is used only while it is a real folder (not a symbolic link)
// of this user that no one else can write to; a folder the user names is used as it is.
// Each picture is written under a temporary name and renamed into place, so a
// symbolic link planted under a picture's name is replaced, never followed. A written picture
// prints "[DesignQA] wrote <absolute path>" on standard output; a failure prints
// "[DesignQA] failed to write <path>: <reason>" on standard error and is remembered.
#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

namespace zeduv {

class DesignQAGallery {
public:
    static constexpr const char* folderVariable = "ZEDUV_GALLERY_DIR";

    // Whose the folder is: one the user named, or the renderer's own, which must stay private.
    enum class Owner { user, renderer };

    // The folder from the environment (made absolute), else Paths::privateTemp()/gallery.
    static DesignQAGallery fromEnvironment();

    explicit DesignQAGallery(std::filesystem::path folder, Owner owner = Owner::user);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path pathFor(const std::string& fileName) const { return folder_ / fileName; }

    // The PNG bytes of an image, with no text chunks.
    static std::optional<std::string> encodePng(const QImage& image);
    // Encodes and writes one picture and prints its line. False when it was not written.
    bool write(const QImage& image, const std::string& fileName);

    // A picture that could not even be drawn: reported and remembered like a failed write.
    void reportFailure(const std::string& fileName, const std::string& reason) { fail(pathFor(fileName), reason); }

    // Whether any picture could not be written.
    bool anyFailed() const { return failed_; }

private:
    // Makes the folder on the first picture; whether pictures may go into it.
    bool prepareFolder();
    void fail(const std::filesystem::path& path, const std::string& reason);

    std::filesystem::path folder_;
    Owner owner_;
    bool folderChecked_ = false;
    std::optional<std::string> folderProblem_;
    bool failed_ = false;
};

}  // namespace zeduv
