#include "gxRtmpDestination.h"

#include "bEncoderFormat.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"

#include <cstring>
#include <strings.h>

gxRtmpDestination::~gxRtmpDestination() = default;

bool gxRtmpDestination::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxDestination::SupportsPreset(preset)) return false;
    const bEncoderFormat* format = preset->GetFormat();
    const bEncoderFormatVideo* video = format ? format->GetVideoFormat(0) : nullptr;
    if (!video) return true;
    const char* codec = video->CodecName();
    return strcasecmp(codec, "x264") == 0 || strcasecmp(codec, "H.264") == 0 || strcasecmp(codec, "VP6") == 0;
}

bool gxRtmpDestination::IsCompleteURL(const char* url) {
    if (!url) return false;
    const size_t length = std::strlen(url);
    if (length > kMaxURLLength) return false;
    int pieces = 0;
    bool inPiece = false;
    for (size_t i = 0; i < length; ++i) {
        if (url[i] == '/') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++pieces;
        }
    }
    return pieces >= 3;
}

bool gxRtmpDestination::FullyConfigured(const moOutputAccessor& output) {
    const char* stream = output.LocationOnServer();
    return gxDestination::FullyConfigured(output) && IsCompleteURL(output.URL()) && stream && *stream;
}
