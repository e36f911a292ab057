/*
 * Hashes a file with OpenSSL's SHA-256 in 1 MiB chunks, and compares a file with the size and
 * digest a listing gives. matches checks the file type and size first, so it hashes only files
 * that could match.
 */
#include "platform/hub/FileDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <vector>

namespace platform::hub::FileDigest {

namespace fs = std::filesystem;

std::optional<std::string> sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 20);
    // At end of file read sets failbit, but gcount still holds the last partial chunk, so that
    // chunk is hashed before the loop ends; bad then tells a read error from the end.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = in.gcount();
        if (n > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two digits, high nibble first: 0x3f gives "3f".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

bool matches(const fs::path& file, std::optional<std::uint64_t> size, const std::optional<std::string>& expected) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    if (size && fs::file_size(file, ec) != *size) return false;
    if (ec) return false;
    if (!expected) return true;
    auto actual = sha256(file);
    if (!actual || actual->size() != expected->size()) return false;
    // Only the expected side is lowered, since sha256 already yields lower case; the length check
    // before it keeps equal within expected.
    return std::equal(actual->begin(), actual->end(), expected->begin(),
                      [](char a, char b) { return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b))); });
}

}  // namespace platform::hub::FileDigest
