#include "FFFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

FFFrameConverter::~FFFrameConverter() {
    sws_freeContext(fContext);
}

bool FFFrameConverter::convert(const AVFrame* frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->format < 0) return false;
    if (!fContext || frame->width != fWidth || frame->height != fHeight || frame->format != fFormat) {
        sws_freeContext(fContext);
        fContext = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
        if (!fContext) {
            fWidth = fHeight = 0;
            fFormat = -1;
            return false;
        }
        fWidth = frame->width;
        fHeight = frame->height;
        fFormat = frame->format;
        fStride = (fWidth * 4 + 63) & ~63;
        fPixels.assign(static_cast<size_t>(fStride) * fHeight, 0);
    }
    uint8_t* planes[4] = {fPixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {fStride, 0, 0, 0};
    return sws_scale(fContext, frame->data, frame->linesize, 0, fHeight, planes, strides) == fHeight;
}
