// A show document as the program saves it, with its outputs set as a producer
// sets them in Output Settings: a recording to a file and a stream to an RTMP
// server, both at 720p30 H.264/AAC.
#pragma once

#include <string>

namespace liveshow {

// 0, or what failed (the writing tool's exit status, 127 when it could not be started).
int WriteShowDocument(const std::string& path, const std::string& recording, const std::string& rtmpURL,
                      const std::string& streamName);

} // namespace liveshow
