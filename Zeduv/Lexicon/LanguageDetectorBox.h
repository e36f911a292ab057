#pragma once
// Holds the language detector once loaded, behind a lock. A record only.
#include "Zeduv/Lexicon/LanguageDetector.h"

#include <memory>
#include <mutex>

namespace zeduv {

class LanguageDetectorBox {
public:
    std::mutex lock;
    std::shared_ptr<LanguageDetector> loaded;  // guarded by lock
};

}  // namespace zeduv
