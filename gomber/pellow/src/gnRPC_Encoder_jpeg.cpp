#include "gnRPC_Encoder_jpeg.h"

#include "gnEncoderBuffer.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through a call that must not return.
struct errorManager {
    jpeg_error_mgr base;
    jmp_buf escape;
};

void on_error(j_common_ptr info) {
    longjmp(reinterpret_cast<errorManager*>(info->err)->escape, 1);
}

void on_message(j_common_ptr) {}

// Writes into the output buffer, doubling it when full.
struct destination {
    jpeg_destination_mgr base;
    gnEncoderBuffer* out;
    bool failed;
};

void init_destination(j_compress_ptr info) {
    auto* d = reinterpret_cast<destination*>(info->dest);
    d->base.next_output_byte = d->out->Storage();
    d->base.free_in_buffer = d->out->Capacity();
}

boolean empty_output(j_compress_ptr info) {
    auto* d = reinterpret_cast<destination*>(info->dest);
    const uint32_t used = d->out->Capacity();
    const uint64_t wanted = uint64_t(used) * 2;
    if (wanted > 0xFFFFFFFFull || !d->out->Reserve(uint32_t(wanted))) {
        d->failed = true;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    d->base.next_output_byte = d->out->Storage() + used;
    d->base.free_in_buffer = d->out->Capacity() - used;
    return TRUE;
}

void term_destination(j_compress_ptr info) {
    auto* d = reinterpret_cast<destination*>(info->dest);
    d->out->SetSize(uint32_t(d->out->Capacity() - d->base.free_in_buffer));
}

} // namespace

gnEncoderBuffer* gnRPC_Encoder::NewBuffer() {
    return new gnEncoderBuffer;
}

uint32_t gnRPC_Encoder::QualityFromString(const char* text) {
    if (text && strcasecmp(text, "low") == 0) return kQualityLow;
    if (text && strcasecmp(text, "high") == 0) return kQualityHigh;
    return kQualityNormal;
}

double gnRPC_Encoder::CompressionQuality(uint32_t code) {
    switch (code) {
    case kQualityLow:
        return 0.0;
    case kQualityNormal:
        return 0.5;
    default:
        return 1.0;
    }
}

gnRPC_Encoder* gnRPC_Encoder::Factory(int width, int height, int rowBytes) {
    // libjpeg's limit is 65500 pixels a side.
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500 || rowBytes < width * 4) return nullptr;
    return new gnRPC_Encoder_jpeg(width, height, rowBytes);
}

gnRPC_Encoder_jpeg::gnRPC_Encoder_jpeg(int width, int height, int rowBytes)
    : fWidth(width), fHeight(height), fRowBytes(rowBytes) {}

int gnRPC_Encoder_jpeg::EncodeJPEG(gnEncoderBuffer* out, const void* pixels, uint32_t byteCount,
                                   uint32_t quality) {
    if (!out || !pixels) return -1;
    const uint64_t need = uint64_t(fRowBytes) * uint64_t(fHeight - 1) + uint64_t(fWidth) * 4;
    if (byteCount < need) return -1;
    // A first guess that most screen pictures fit: an eighth of the raw size.
    if (!out->Storage() && !out->Reserve(uint32_t(std::max<uint64_t>(4096, need / 8)))) return -1;

    const double q = CompressionQuality(quality);
    jpeg_compress_struct info;
    errorManager errors;
    destination dest;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.output_message = on_message;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        out->SetSize(0);
        return -1;
    }
    jpeg_create_compress(&info);
    dest.base.init_destination = init_destination;
    dest.base.empty_output_buffer = empty_output;
    dest.base.term_destination = term_destination;
    dest.out = out;
    dest.failed = false;
    info.dest = &dest.base;
    info.image_width = JDIMENSION(fWidth);
    info.image_height = JDIMENSION(fHeight);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    // 0.0 to 1.0 onto libjpeg's 1 to 100; the best quality keeps full colour resolution.
    const int jq = std::max(1, int(std::lround(q * 100.0)));
    jpeg_set_quality(&info, jq, TRUE);
    if (jq >= 100) {
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    const auto* base = static_cast<const unsigned char*>(pixels);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(base + size_t(info.next_scanline) * size_t(fRowBytes));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 0;
}
