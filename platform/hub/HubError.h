#pragma once
// Errors of the model-hub client. Messages name the repository and the file, never the
// access token or a request header.
#include "platform/core/Http.h"

#include <cstdint>
#include <string>

namespace platform::hub {

struct HubError {
    enum class Kind {
        invalidRepository,  // not an "owner/name" identifier, or a bad revision
        network,            // the request did not complete (see httpKind)
        unauthorized,       // 401 or 403
        notFound,           // 404
        httpStatus,         // any other answer outside 2xx
        invalidResponse,    // the listing is not what the hub sends
        unsafePath,         // a listed path could escape the repository's folder
        file,               // a local file or folder could not be written
        insufficientSpace,  // the download does not fit in the free space, or the disk is nearly full
        cancelled,
    };
    Kind kind = Kind::network;
    std::string message;
    int status = 0;  // the HTTP status, when the hub answered
    platform::core::HttpError::Kind httpKind = platform::core::HttpError::Kind::other;
    // For insufficientSpace: the free space the download needs (its bytes still to come and
    // the margin that stays free; only the margin for a download stopped on the way) and what
    // the disk had free.
    std::uint64_t neededBytes = 0;
    std::uint64_t availableBytes = 0;

    const std::string& description() const { return message; }
};

}  // namespace platform::hub
