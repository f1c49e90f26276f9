#include "mwVideoEncoder.h"

#include "moYCbCrMatrix.h"
#include "mwErrors.h"
#include "zRecord.h"
#include "zTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hvx264_names.h"
#include <x264.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

AVPixelFormat PixelFormatFor(unsigned code) {
    switch (code) {
    case z4CC("2vuy"):
        return AV_PIX_FMT_UYVY422;
    case z4CC("yuvs"):
        return AV_PIX_FMT_YUYV422;
    case z4CC("rgb "): // the render engine's 32-bit pictures, B G R A in memory
        return AV_PIX_FMT_BGRA;
    case z4CC("RGBA"):
        return AV_PIX_FMT_RGBA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

const char* ProfileName(unsigned code) {
    switch (code) {
    case z4CC("base"):
        return "baseline";
    case z4CC("high"):
        return "high";
    default:
        return "main";
    }
}

// The avcC record of one SPS and one PPS (each given without its length prefix).
std::vector<uint8_t> AvcRecord(const uint8_t* sps, int spsSize, const uint8_t* pps, int ppsSize) {
    std::vector<uint8_t> r;
    if (spsSize < 4 || ppsSize < 1) return r;
    r = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    r.push_back(static_cast<uint8_t>(spsSize >> 8));
    r.push_back(static_cast<uint8_t>(spsSize));
    r.insert(r.end(), sps, sps + spsSize);
    r.push_back(1);
    r.push_back(static_cast<uint8_t>(ppsSize >> 8));
    r.push_back(static_cast<uint8_t>(ppsSize));
    r.insert(r.end(), pps, pps + ppsSize);
    return r;
}

// Applies "name=value" options separated by ':' or blanks; a bad one is noted and left out.
void ApplyOptions(x264_param_t& param, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(": \t", at);
        const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (x264_param_parse(&param, name.c_str(), value.c_str()) != 0 && zTrace::Default())
            zTrace::Default()->TraceNote("H.264 writer: option \"%s\" not taken\n", name.c_str());
    }
}

} // namespace

mwVideoEncoder::~mwVideoEncoder() {
    if (fEncoder) x264_encoder_close(fEncoder);
    sws_freeContext(fScaler);
}

bool mwVideoEncoder::TakesPixelFormat(unsigned pixelFormat) {
    return PixelFormatFor(pixelFormat) != AV_PIX_FMT_NONE;
}

int mwVideoEncoder::Open(const Settings& s) {
    // 4:2:0 needs even sizes; a sane ceiling keeps the plane sizes in range.
    if (s.width < 2 || s.height < 2 || s.width > 8192 || s.height > 8192 || s.width % 2 || s.height % 2 ||
        !(s.fps > 0.0f) || s.fps > 240.0f || s.timescale <= 0)
        return kMwErrEncoder;
    x264_param_t param;
    if (x264_param_default_preset(&param, "veryfast", "zerolatency") < 0) return kMwErrEncoder;
    param.i_log_level = X264_LOG_ERROR;
    param.i_width = s.width;
    param.i_height = s.height;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = static_cast<uint32_t>(std::lround(s.fps * 1000.0));
    param.i_fps_den = 1000;
    param.i_timebase_num = 1;
    param.i_timebase_den = static_cast<uint32_t>(s.timescale);
    // Constant-rate input: variable-rate ratecontrol holds every picture back until the next one comes.
    param.b_vfr_input = 0;
    param.i_keyint_max = s.keyFrameInterval > 0 ? s.keyFrameInterval : 240;
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = s.bitRateKbps > 0 ? s.bitRateKbps : 500;
    if (s.limitBitRate) {
        param.rc.i_vbv_max_bitrate = param.rc.i_bitrate;
        param.rc.i_vbv_buffer_size = param.rc.i_bitrate;
    }
    if (s.noBFrames) param.i_bframe = 0;
    param.b_annexb = 0;
    param.b_repeat_headers = 0;
    // Decoders guess the matrix of untagged streams, and guess differently: say which it is.
    fHD = moYCbCrMatrix::For(s.matrix, s.height) == moYCbCrMatrix::k709;
    param.vui.i_colmatrix = fHD ? 1 : 6; // BT.709, or SMPTE 170M (the BT.601 matrix)
    param.vui.i_transfer = fHD ? 1 : 6;
    param.vui.i_colorprim = fHD ? 1 : (s.height == 576 ? 5 : 6); // 625-line SD has its own primaries
    param.vui.b_fullrange = 0;
    ApplyOptions(param, s.options);
    if (s.noBFrames) param.i_bframe = 0;
    if (x264_param_apply_profile(&param, ProfileName(s.profile)) < 0) return kMwErrEncoder;
    fEncoder = x264_encoder_open(&param);
    if (!fEncoder) return kMwErrEncoder;

    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(fEncoder, &nals, &count) < 0) return kMwErrEncoder;
    const uint8_t* sps = nullptr;
    const uint8_t* pps = nullptr;
    int spsSize = 0, ppsSize = 0;
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_payload <= 4) continue;
        if (nals[i].i_type == NAL_SPS && !sps) {
            sps = nals[i].p_payload + 4;
            spsSize = nals[i].i_payload - 4;
        } else if (nals[i].i_type == NAL_PPS && !pps) {
            pps = nals[i].p_payload + 4;
            ppsSize = nals[i].i_payload - 4;
        }
    }
    fSetup.config = AvcRecord(sps, spsSize, pps, ppsSize);
    if (fSetup.config.empty()) return kMwErrEncoder;
    fSetup.present = true;
    fSetup.width = s.width;
    fSetup.height = s.height;
    fSetup.timescale = s.timescale;
    fSetup.fpsNum = static_cast<int>(param.i_fps_num);
    fSetup.fpsDen = static_cast<int>(param.i_fps_den);
    fSetup.bitRate = static_cast<int64_t>(param.rc.i_bitrate) * 1000;
    fSetup.colourPrimaries = param.vui.i_colorprim;
    fSetup.transfer = param.vui.i_transfer;
    fSetup.matrix = param.vui.i_colmatrix;
    fFrameDuration = std::max<int64_t>(1, std::llround(s.timescale / static_cast<double>(s.fps)));
    fPlanes.assign(static_cast<size_t>(s.width) * s.height * 3 / 2, 0);
    return 0;
}

int mwVideoEncoder::SetSource(unsigned pixelFormat, int width, int height, int rowBytes) {
    const AVPixelFormat format = PixelFormatFor(pixelFormat);
    if (format == AV_PIX_FMT_NONE || width <= 0 || height <= 0 || width > 16384 || height > 16384) return -28;
    const int bytesPerPixel = format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA ? 4 : 2;
    if (rowBytes < width * bytesPerPixel) return -28;
    if (format != fSourceFormat || width != fSourceWidth || height != fSourceHeight) {
        sws_freeContext(fScaler);
        fScaler = nullptr;
    }
    fSourceFormat = format;
    fSourceWidth = width;
    fSourceHeight = height;
    fSourceRowBytes = rowBytes;
    return 0;
}

int mwVideoEncoder::Encode(const void* data, size_t size, int64_t time, std::vector<mwPacketRef>& out) {
    if (!fEncoder) return kMwErrEncoder;
    if (fSourceFormat < 0 || !data) return -22;
    if (size < static_cast<size_t>(fSourceRowBytes) * static_cast<size_t>(fSourceHeight)) return -22;
    if (time <= fLastTime) return 0;
    if (!fScaler) {
        fScaler = sws_getContext(fSourceWidth, fSourceHeight, static_cast<AVPixelFormat>(fSourceFormat),
                                 fSetup.width, fSetup.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
        if (!fScaler) return kMwErrEncoder;
        if (fSourceFormat == AV_PIX_FMT_BGRA || fSourceFormat == AV_PIX_FMT_RGBA) {
            // RGB is coded with the matrix the stream is tagged with (full-range RGB to video range).
            const int* table = sws_getCoefficients(fHD ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(fScaler, table, 1, table, 0, 0, 1 << 16, 1 << 16);
        }
    }
    const int w = fSetup.width, h = fSetup.height;
    uint8_t* planes[3] = {fPlanes.data(), fPlanes.data() + static_cast<size_t>(w) * h,
                          fPlanes.data() + static_cast<size_t>(w) * h * 5 / 4};
    int strides[3] = {w, w / 2, w / 2};
    const uint8_t* src[1] = {static_cast<const uint8_t*>(data)};
    const int srcStride[1] = {fSourceRowBytes};
    sws_scale(fScaler, src, srcStride, 0, fSourceHeight, planes, strides);

    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_I420;
    picture.img.i_plane = 3;
    for (int i = 0; i < 3; ++i) {
        picture.img.plane[i] = planes[i];
        picture.img.i_stride[i] = strides[i];
    }
    picture.i_pts = time;
    picture.i_type = fKeyRequested.exchange(false) ? X264_TYPE_IDR : X264_TYPE_AUTO;
    fLastTime = time;
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t coded;
    const int bytes = x264_encoder_encode(fEncoder, &nals, &count, &picture, &coded);
    if (bytes < 0) return kMwErrEncoder;
    return emit(bytes, nals, &coded, out);
}

int mwVideoEncoder::Flush(std::vector<mwPacketRef>& out) {
    if (!fEncoder) return 0;
    while (x264_encoder_delayed_frames(fEncoder) > 0) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t coded;
        const int bytes = x264_encoder_encode(fEncoder, &nals, &count, nullptr, &coded);
        if (bytes < 0) return kMwErrEncoder;
        if (bytes == 0) break;
        emit(bytes, nals, &coded, out);
    }
    return 0;
}

int mwVideoEncoder::emit(int frameSize, const void* nalsIn, const void* pictureIn,
                         std::vector<mwPacketRef>& out) {
    if (frameSize <= 0) return 0;
    const auto* nals = static_cast<const x264_nal_t*>(nalsIn);
    const auto* coded = static_cast<const x264_picture_t*>(pictureIn);
    auto packet = std::make_shared<mwPacket>();
    packet->video = true;
    packet->key = coded->b_keyframe != 0;
    packet->pts = coded->i_pts;
    packet->dts = coded->i_dts;
    packet->duration = fFrameDuration;
    // x264 lays the units of one picture out back to back.
    packet->Resize(static_cast<size_t>(frameSize));
    std::memcpy(packet->bytes.data(), nals[0].p_payload, static_cast<size_t>(frameSize));
    out.push_back(std::move(packet));
    return 0;
}
