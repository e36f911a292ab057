/*
 * Reads version texts: the build's recorded version, and the system's name and version from an
 * os-release file, with the version reduced by formatOsVersion to major.minor plus a non-zero
 * patch.
 */
#include "Zeduv/Foundation/AppVersion.h"

#include "platform/core/AtomicFile.h"

#include <sstream>
#include <vector>

namespace zeduv::AppVersion {
namespace {

std::string osRelease(const std::string& key) {
    // The first file that holds the key wins; a file that cannot be read, or that lacks the key,
    // hands over to the next file.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        auto text = platform::core::readFile(file);
        if (!text) continue;
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(key + "=", 0) != 0) continue;
            std::string v = line.substr(key.size() + 1);
            // Matching outer quotes of either kind are stripped, so NAME="Debian GNU/Linux" gives
            // Debian GNU/Linux; a lone or mismatched quote stays.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

}  // namespace

std::string shortVersion() {
#ifdef ZEDUV_VERSION
    std::string v = ZEDUV_VERSION;
    return v.empty() ? "—" : v;
#else
    return "—";
#endif
}

std::string formatOsVersion(const std::string& versionId) {
    // Pieces are kept as written ("24.04" stays "24.04"); a zero patch is left out.
    std::vector<std::string> parts;
    std::istringstream in(versionId);
    std::string piece;
    while (std::getline(in, piece, '.')) {
        // Any empty or non-digit piece rejects the whole text: "24.04" passes, but "24..04" and
        // "12-beta" give "—". An empty text yields no pieces and also gives "—".
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) return "—";
        parts.push_back(piece);
    }
    if (parts.empty()) return "—";
    // "12" becomes "12.0". "12.2.1" keeps its ".1", while "12.2.0" and "12.2.00" drop the patch. A
    // fourth or later piece is never shown.
    std::string out = parts[0] + "." + (parts.size() > 1 ? parts[1] : "0");
    if (parts.size() > 2 && parts[2].find_first_not_of('0') != std::string::npos) out += "." + parts[2];
    return out;
}

std::string osVersion() { return formatOsVersion(osRelease("VERSION_ID")); }

std::string osName() {
    std::string n = osRelease("NAME");
    return n.empty() ? "Linux" : n;
}

}  // namespace zeduv::AppVersion
