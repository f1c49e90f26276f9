#include "roPluginUtils.h"

#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roRenderPlug.h"
#include "roUtils.h"
#include "zTrace.h"

#include <cmath>

bool roPluginUtils::ValidatePlugs(const ro_render_plug* plugs, int count) {
    if (!plugs || count <= 0) return false;
    for (int index = 0; index < count; ++index) {
        const ro_render_plug& plug = plugs[index];
        if (!plug.buffer || !plug.format) return false;
        if (static_cast<unsigned>(plug.format->MediaType()) != kMoVideo) continue;
        if (plug.buffer->Width() < plug.format->Width() || plug.buffer->Height() < plug.format->Height())
            return false;
        const int needed = roUtils::CalculateBufferSize(*plug.format, 1);
        if (static_cast<long long>(plug.buffer->AllocatedSize()) < needed) return false;
    }
    return true;
}

bool roPluginUtils::ValidateFormat(const moMediaRecord& format) {
    if (!format.ExistsID(kMoType)) return false;
    const auto type = static_cast<unsigned>(format.MediaType());
    if (type == kMoVideo) return format.Width() != 0 && format.Height() != 0 && format.ColourSpace() != 0;
    if (type == kMoAudio) return format.Channels() != 0 && format.BitsPerSample() != 0;
    zTrace::Default()->TraceNote("roPluginUtils: format of kind %08x accepted unchecked\n", type);
    return true;
}

long long roPluginUtils::ConvertRenderTimeToTheater(long long time, long long fromScale, long long toScale) {
    if (fromScale == 0) return 0;
    return static_cast<long long>(std::floor(
        static_cast<double>(time) * static_cast<double>(toScale) / static_cast<double>(fromScale) + 0.5));
}
