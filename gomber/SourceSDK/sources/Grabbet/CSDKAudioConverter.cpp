#include "CSDKAudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdlib>
#include <vector>

namespace CSDK {

bool AudioConverter::convert(const void* data, int length, int rate, int channels, unsigned char** out,
                             int* outLength) {
    if (!data || length <= 0 || rate <= 0 || channels <= 0 || !out || !outLength || fSampleRate <= 0 ||
        fChannels <= 0 || channels > 64)
        return false;
    const int sourceFrameBytes = 4 * channels;
    const int inputFrames = length / sourceFrameBytes;
    if (inputFrames <= 0) return false;
    // The output block: as many bytes as the input holds frames of the target.
    const long long outputBytes = (long long)bytesPerFrame() * inputFrames;
    if (outputBytes > (1ll << 30)) return false;
    const int outputFrames = int(outputBytes / bytesPerFrame());
    auto* block = static_cast<unsigned char*>(std::calloc(size_t(outputBytes), 1));
    if (!block) return false;
    AVChannelLayout inLayout{}, outLayout{};
    av_channel_layout_default(&inLayout, channels);
    av_channel_layout_default(&outLayout, fChannels);
    SwrContext* context = nullptr;
    bool ok = swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_S16, fSampleRate, &inLayout, AV_SAMPLE_FMT_FLT,
                                  rate, 0, nullptr) == 0 &&
              context;
    if (ok && channels == 1) {
        // One channel goes to every output channel at full level.
        std::vector<double> matrix(size_t(fChannels), 1.0);
        ok = swr_set_matrix(context, matrix.data(), 1) == 0;
    }
    ok = ok && swr_init(context) == 0;
    int produced = 0;
    if (ok) {
        const uint8_t* in[1] = {static_cast<const uint8_t*>(data)};
        uint8_t* outPlanes[1] = {block};
        // The whole block once; at another rate the converter keeps some frames back for its filter,
        // and those come out as it is flushed.
        produced = swr_convert(context, outPlanes, outputFrames, in, inputFrames);
        if (produced >= 0 && produced < outputFrames && rate != fSampleRate) {
            uint8_t* rest[1] = {block + size_t(produced) * size_t(bytesPerFrame())};
            const int more = swr_convert(context, rest, outputFrames - produced, nullptr, 0);
            if (more > 0) produced += more;
        }
        ok = produced > 0;
    }
    swr_free(&context);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (!ok) {
        std::free(block);
        *outLength = 0;
        return false;
    }
    *out = block;
    *outLength = produced * bytesPerFrame();
    return true;
}

} // namespace CSDK
