#include "Media/Mxf/CMxfContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "Console.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/Jpeg2000/CJpeg2000Properties.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/PropertyKeys.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr const char* kStorageOrderKey = "mxf.storage_order";

// 4-byte big-endian NAL unit lengths into four-byte start codes.
int LengthPrefixedToStartCodes(const unsigned char* data, int length, std::vector<unsigned char>& out) {
    int at = 0;
    while (at < length) {
        if (length - at < 4) return RESULT_FORMAT_ERROR;
        const uint32_t n = (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
                           (uint32_t{data[at + 2]} << 8) | data[at + 3];
        at += 4;
        if (n > static_cast<uint32_t>(length - at)) return RESULT_FORMAT_ERROR;
        const unsigned char code[4] = {0, 0, 0, 1};
        out.insert(out.end(), code, code + 4);
        out.insert(out.end(), data + at, data + at + n);
        at += static_cast<int>(n);
    }
    return RESULT_OK;
}

// The picture header's coding type and temporal reference, and whether a
// sequence or GOP header comes before it.
struct Mpeg2PictureHeader {
    bool found = false;
    bool restarts = false;
    int type = 0;
    int temporalReference = 0;
};

Mpeg2PictureHeader ReadMpeg2PictureHeader(const unsigned char* data, int length) {
    Mpeg2PictureHeader header;
    for (int i = 0; i + 5 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const unsigned char code = data[i + 3];
        if (code == 0xB3 || code == 0xB8) header.restarts = true;
        if (code != 0x00) continue;
        header.found = true;
        header.temporalReference = (data[i + 4] << 2) | (data[i + 5] >> 6);
        const int coding = (data[i + 5] >> 3) & 7;
        header.type = coding == 1 ? 0 : coding == 2 ? 1 : coding == 3 ? 2 : -1;
        break;
    }
    return header;
}

} // namespace

int CMxfContainerWriter::FlushAndClose(CStream* stream) {
    if (stream == nullptr) return RESULT_OK;
    const int flushed = stream->Flush();
    const int closed = stream->Close();
    if (flushed < 0) return flushed;
    return closed < 0 ? closed : RESULT_OK;
}

int CMxfContainerWriter::GetStorageOrder(CVideoProperties* properties, int32_t& order) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    order = 0;
    return properties->GetProperty(kStorageOrderKey, order);
}

int CMxfContainerWriter::SetStorageOrder(CVideoProperties* properties, int32_t order) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    return properties->SetProperty(kStorageOrderKey, 4, reinterpret_cast<const unsigned char*>(&order));
}

int CMxfContainerWriter::SetPictureSample(CVideoProperties* properties, CVideoSample* video,
                                          CMxfPictureSample* picture, int64_t* decoderDelay,
                                          int32_t* storageOrder) {
    if (properties == nullptr || video == nullptr || picture == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CLockedDataReference> locked(video->GetLockedDataReference());
    const int length = locked != nullptr ? locked->GetLength() : 0;
    const unsigned char* data = length > 0 ? locked->GetData() : nullptr;
    if (length < 0 || (length > 0 && data == nullptr)) return RESULT_NULL_POINTER;

    const unsigned format = properties->GetFormat();
    RObject<CByteArray> bytes;
    if (format == FourCharCode("avc1")) {
        std::vector<unsigned char> converted;
        const int result = LengthPrefixedToStartCodes(data, length, converted);
        if (result < 0) return result;
        bytes = new CByteArray(converted.data(), static_cast<int>(converted.size()));
    } else {
        // A copy taken while the sample is locked here: the picture element
        // keeps its bytes past this call, until a thread other than the one
        // that locked the sample (the client's, when the file ends) lets them
        // go, and that thread cannot give the lock back.
        bytes = new CByteArray(data, length);
    }
    int result = picture->SetBuffer(bytes->GetLength(), bytes);
    if (result < 0) return result;
    picture->SetPictureType(video->GetPictureType());
    picture->SetDisplayOffset(0);

    if (VideoFormat::IsFormat(format, FourCharCode("mp2v"))) {
        const Mpeg2PictureHeader header = ReadMpeg2PictureHeader(data, length);
        // Without its picture header a sample has no place in display order.
        if (!header.found) {
            Console::SystemLog(5, "CMxfContainerWriter::SetPictureSample: MPEG-2 picture header not found\n");
            return RESULT_ERROR;
        }
        int32_t stored = 0;
        if (storageOrder != nullptr) {
            stored = *storageOrder;
        } else {
            result = properties->GetProperty(kStorageOrderKey, stored);
            if (result < 0) return result;
        }
        if (header.restarts) stored = 0;
        const int offset = header.temporalReference - stored;
        picture->SetDisplayOffset(static_cast<int8_t>(offset < -128 ? -128 : offset > 127 ? 127 : offset));
        if (header.type >= 0) picture->SetPictureType(header.type);
        ++stored;
        if (storageOrder != nullptr) {
            *storageOrder = stored;
        } else {
            result = SetStorageOrder(properties, stored);
            if (result < 0) return result;
        }
    } else if (decoderDelay != nullptr &&
               (VideoFormat::IsFormat(format, FourCharCode("h264")) || format == FourCharCode("avc1"))) {
        // Samples come in decoding order with their composition offsets; the
        // first picture's offset is the decoder's delay and is shown at once.
        const int64_t composition = video->GetCompositionOffset();
        if (*decoderDelay < 0) *decoderDelay = composition;
        int64_t frame = properties->GetFrameDuration();
        if (frame <= 0) frame = video->GetDuration();
        if (frame > 0) {
            const int64_t shift = composition - *decoderDelay;
            // To the nearest frame, either side of zero.
            const int64_t offset = shift >= 0 ? (shift + frame / 2) / frame : -((-shift + frame / 2) / frame);
            picture->SetDisplayOffset(static_cast<int8_t>(offset < -128  ? -128
                                                          : offset > 127 ? 127
                                                                         : offset));
        }
    }
    return RESULT_OK;
}

int CMxfContainerWriter::NewJpeg2000Marker(CVideoProperties* properties, CJpeg2000SizeMarker*& marker) {
    marker = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CJpeg2000Properties> parsed(properties->GetExtension<CJpeg2000Properties>());
    if (parsed != nullptr && (marker = parsed->GetMarker()) != nullptr) return RESULT_OK;
    RObject<CDecoderBufferProperties> given(properties->GetExtension<CDecoderBufferProperties>());
    RObject<CByteArray> body(given != nullptr ? given->GetDecoderBuffer() : nullptr);
    if (body == nullptr) return RESULT_OK;
    RObject<CJpeg2000SizeMarker> read(new CJpeg2000SizeMarker());
    const int result = read->SetDecoderSpecificInfo(body);
    if (result < 0) return result;
    marker = read.SafeAcquire();
    return RESULT_OK;
}

int CMxfContainerWriter::NewJpeg2000Marker(const unsigned char* data, int length,
                                           CJpeg2000SizeMarker*& marker) {
    marker = nullptr;
    // SOC, then SIZ with its length and body.
    if (data == nullptr || length < 6 || data[0] != 0xFF || data[1] != 0x4F || data[2] != 0xFF ||
        data[3] != 0x51)
        return RESULT_OK;
    const int segment = (data[4] << 8) | data[5];
    if (segment < 2 || segment > length - 4) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> body(new CByteArray(data + 6, segment - 2));
    RObject<CJpeg2000SizeMarker> read(new CJpeg2000SizeMarker());
    const int result = read->SetDecoderSpecificInfo(body);
    if (result < 0) return result;
    marker = read.SafeAcquire();
    return RESULT_OK;
}

int CMxfContainerWriter::NewJpeg2000CodingStyle(CVideoProperties* properties, CByteArray*& body) {
    body = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> given(properties->GetProperty(VideoProperty::Jpeg2000CodingStyle));
    if (given == nullptr) return RESULT_OK;
    if (!CMxfJpeg2000PictureSubDescriptor::IsCodingStyleBody(given->GetData(), given->GetLength()))
        return RESULT_FORMAT_ERROR;
    body = given.SafeAcquire();
    return RESULT_OK;
}

int CMxfContainerWriter::NewJpeg2000CodingStyle(const unsigned char* data, int length, CByteArray*& body) {
    body = nullptr;
    if (data == nullptr || length < 2 || data[0] != 0xFF || data[1] != 0x4F) return RESULT_OK;
    // Every marker of the main header after SOC has a length, up to the first tile.
    for (int at = 2; at + 4 <= length;) {
        if (data[at] != 0xFF) return RESULT_FORMAT_ERROR;
        const int marker = data[at + 1];
        if (marker == 0x90 || marker == 0x93 || marker == 0xD9) return RESULT_OK;
        const int segment = (data[at + 2] << 8) | data[at + 3];
        if (segment < 2 || segment > length - at - 2) return RESULT_FORMAT_ERROR;
        if (marker == 0x52) {
            if (!CMxfJpeg2000PictureSubDescriptor::IsCodingStyleBody(data + at + 4, segment - 2))
                return RESULT_FORMAT_ERROR;
            body = new CByteArray(data + at + 4, segment - 2);
            return RESULT_OK;
        }
        at += 2 + segment;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
