#pragma once
// The default sink's volume over libpulse. The connection is made on first use and kept;
// a lost server is reconnected at the next call. Every call waits at most one second for the
// server. Never spawns a server. Not thread-safe: one owner thread.
#include "platform/audio/OutputVolume.h"

#include <cstdint>
#include <functional>

struct pa_mainloop;
struct pa_context;
struct pa_operation;

namespace platform::audio {

class PulseOutputVolume : public OutputVolume {
public:
    PulseOutputVolume();
    ~PulseOutputVolume() override;
    PulseOutputVolume(const PulseOutputVolume&) = delete;
    PulseOutputVolume& operator=(const PulseOutputVolume&) = delete;

    std::optional<float> read() override;
    bool write(float volume) override;

private:
    struct SinkVolume;
    bool connect();
    void disconnect();
    bool wait(const std::function<bool()>& done);
    bool finish(pa_operation* op);
    std::optional<SinkVolume> defaultSink();

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace platform::audio
