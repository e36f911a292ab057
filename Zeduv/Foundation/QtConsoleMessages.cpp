#include "Zeduv/Foundation/QtConsoleMessages.h"

#include "platform/core/Logging.h"

#include <QString>
#include <QtGlobal>

#include <cstdlib>

namespace zeduv::QtConsoleMessages {

namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;

namespace {

// Qt's font matching asks the family a text names first (Inter, Bricolage Grotesque) for a
// script that needs shaping tables (Devanagari, Tamil, Khmer ...); that family has none, so Qt
// says so and takes the face fontconfig offers for the script, which shapes it. The text is
// drawn right: nothing for the user to do.
bool isFontFallbackNote(const std::string& message) {
    return message.find("OpenType support missing for ") != std::string::npos;
}

}  // namespace

std::optional<std::string> line(Kind kind, const std::string& message) {
    if (message.rfind("PulseAudioService:", 0) == 0 || isFontFallbackNote(message)) return std::nullopt;
    switch (kind) {
        case Kind::debug:
        case Kind::info:
            return message;
        case Kind::warning:
            return std::string(Emoji::warning) + " " + message;
        case Kind::critical:
        case Kind::fatal:
            break;
    }
    return std::string(Emoji::failure) + " " + message;
}

void install() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        Kind kind = Kind::debug;
        switch (type) {
            case QtDebugMsg: kind = Kind::debug; break;
            case QtInfoMsg: kind = Kind::info; break;
            case QtWarningMsg: kind = Kind::warning; break;
            case QtCriticalMsg: kind = Kind::critical; break;
            case QtFatalMsg: kind = Kind::fatal; break;
        }
        if (auto l = line(kind, text.toStdString())) Log::line(*l);
        if (type == QtFatalMsg) std::abort();
    });
}

}  // namespace zeduv::QtConsoleMessages
