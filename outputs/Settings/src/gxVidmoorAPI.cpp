#include "gxVidmoorAPI.h"

#include <cstring>
#include <strings.h>

namespace {

const struct {
    int format;
    const char* name;
} kFormats[] = {{gxVidmoorAPI::kFormat240p, "240p"},
                {gxVidmoorAPI::kFormat360p, "360p"},
                {gxVidmoorAPI::kFormat480p, "480p"},
                {gxVidmoorAPI::kFormat720p, "720p"},
                {gxVidmoorAPI::kFormat1080p, "1080p"}};

const char* const kStatuses[] = {"public", "unlisted", "private"};

} // namespace

int gxVidmoorAPI::formatTypeForName(const char* name) {
    if (!name) return kFormatUnknown;
    for (const auto& f : kFormats)
        if (std::strcmp(f.name, name) == 0) return f.format;
    return kFormatUnknown;
}

const char* gxVidmoorAPI::nameForFormatType(int format) {
    for (const auto& f : kFormats)
        if (f.format == format) return f.name;
    return nullptr;
}

int gxVidmoorAPI::status_from_string(const char* text) {
    if (!text) return kPrivacyUnknown;
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(text, kStatuses[i]) == 0) return i;
    return kPrivacyUnknown;
}

const char* gxVidmoorAPI::status_to_string(int status) {
    return status >= 0 && status <= 2 ? kStatuses[status] : nullptr;
}
