#pragma once
// A loaded speech recogniser kept for language detection. A record only.
#include <memory>

namespace murova {
class Murova;
}

namespace zeduv {

class LanguageDetector {
public:
    explicit LanguageDetector(std::shared_ptr<murova::Murova> whisper) : whisper(std::move(whisper)) {}

    const std::shared_ptr<murova::Murova> whisper;
};

}  // namespace zeduv
