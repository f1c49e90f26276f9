#pragma once

// Shared by the audio and video codec layers: one compressed unit through a
// libavcodec decoder. Include only where libavcodec is used already.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstring>

// Sends a padded copy of the bytes (decoders may read a little past the end)
// and takes the next frame: 0 with a frame, 1 without one yet, or a negative
// libavcodec error.
inline int cdDecodeUnit(AVCodecContext* context, AVPacket* packet, AVFrame* frame, const uint8_t* data,
                        int size) {
    if (av_new_packet(packet, size) < 0) return AVERROR(ENOMEM);
    std::memcpy(packet->data, data, size_t(size));
    const int sent = avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    if (sent < 0) return sent;
    const int received = avcodec_receive_frame(context, frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 1;
    return received < 0 ? received : 0;
}
