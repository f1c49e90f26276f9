#include "grJpeg2000Encoder.h"

#include <QImage>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The codestream as the encoder writes it, seeks in it included.
struct Sink {
    std::string bytes;
    size_t position = 0;
};

OPJ_SIZE_T Write(void* data, OPJ_SIZE_T count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->position + count > sink->bytes.size()) sink->bytes.resize(sink->position + count);
    memcpy(&sink->bytes[sink->position], data, count);
    sink->position += count;
    return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (count < 0 && static_cast<size_t>(-count) > sink->position) return -1;
    sink->position = static_cast<size_t>(static_cast<OPJ_OFF_T>(sink->position) + count);
    if (sink->position > sink->bytes.size()) sink->bytes.resize(sink->position);
    return count;
}

OPJ_BOOL Seek(OPJ_OFF_T to, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (to < 0) return OPJ_FALSE;
    sink->position = static_cast<size_t>(to);
    if (sink->position > sink->bytes.size()) sink->bytes.resize(sink->position);
    return OPJ_TRUE;
}

// The library reports through callbacks; a picture that cannot be coded shows in the result.
void Quiet(const char*, void*) {}

} // namespace

int grEncodeJPEG2000(const QImage& source, std::string* out) {
    if (!out || source.isNull() || source.width() <= 0 || source.height() <= 0) return -1;
    const QImage pixels = source.convertToFormat(QImage::Format_RGBA8888);
    if (pixels.isNull()) return -1;
    const int width = pixels.width();
    const int height = pixels.height();

    opj_image_cmptparm_t parameters[4];
    memset(parameters, 0, sizeof parameters);
    for (opj_image_cmptparm_t& component : parameters) {
        component.dx = 1;
        component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(width);
        component.h = static_cast<OPJ_UINT32>(height);
        component.prec = 8;
        component.sgnd = 0;
    }
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create(4, parameters, OPJ_CLRSPC_SRGB), opj_image_destroy);
    if (!image) return -1;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    image->comps[3].alpha = 1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = pixels.constScanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                image->comps[c].data[static_cast<size_t>(y) * width + x] = row[4 * x + c];
    }

    opj_cparameters_t coding;
    opj_set_default_encoder_parameters(&coding);
    // No rates given: one lossless layer with the reversible wavelet. The
    // colour transform is only for three components; small pictures need
    // fewer resolution levels than the default five.
    coding.tcp_numlayers = 1;
    coding.tcp_rates[0] = 0;
    coding.cp_disto_alloc = 1;
    coding.irreversible = 0;
    coding.tcp_mct = 0;
    int levels = 1;
    while (levels < 6 && (std::min(width, height) >> levels) > 0)
        ++levels;
    coding.numresolution = std::min(levels, 6);

    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(OPJ_CODEC_J2K),
                                                               opj_destroy_codec);
    if (!codec) return -1;
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    if (!opj_setup_encoder(codec.get(), &coding, image.get())) return -1;

    Sink sink;
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 16, OPJ_FALSE),
                                                                  opj_stream_destroy);
    if (!stream) return -1;
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), Write);
    opj_stream_set_skip_function(stream.get(), Skip);
    opj_stream_set_seek_function(stream.get(), Seek);
    if (!opj_start_compress(codec.get(), image.get(), stream.get())) return -1;
    if (!opj_encode(codec.get(), stream.get())) return -1;
    if (!opj_end_compress(codec.get(), stream.get())) return -1;
    stream.reset();
    out->swap(sink.bytes);
    return 0;
}
