#include "Media/Filter/VideoDecompressors/CAnimationDecompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "RObject.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

CAnimationDecompressor::~CAnimationDecompressor() {
    ReleaseReference(previous);
    previous = nullptr;
}

int CAnimationDecompressor::InputDepth() const {
    if (inputProperties == nullptr) return 0;
    CDecoderBufferProperties* extension = inputProperties->GetExtension<CDecoderBufferProperties>();
    if (extension == nullptr) return 0;
    CByteArray* buffer = extension->GetDecoderBuffer();
    extension->Release();
    int32_t depth = 0;
    if (buffer != nullptr && buffer->GetLength() >= 4) std::memcpy(&depth, buffer->GetData(), 4);
    ReleaseReference(buffer);
    return depth;
}

CValueList<unsigned int>* CAnimationDecompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("rle ")});
}

CValueList<unsigned int>* CAnimationDecompressor::GetOutputFormats() const {
    const int depth = InputDepth();
    if (depth == 0) return FormatListOf({32u});
    if (depth == 24) return FormatListOf({24u});
    if (depth == 32) return FormatListOf({32u});
    return FormatListOf({});
}

int CAnimationDecompressor::CoreBegin() {
    switch (InputDepth()) {
    case 0:
    case 32:
        bytesPerPixel = 4;
        break;
    case 8:
        bytesPerPixel = 1;
        break;
    case 16:
        bytesPerPixel = 2;
        break;
    case 24:
        bytesPerPixel = 3;
        break;
    default:
        break;
    }
    return RESULT_OK;
}

int CAnimationDecompressor::CoreEnd() {
    ReleaseReference(previous);
    previous = nullptr;
    return RESULT_OK;
}

void CAnimationDecompressor::Flush() {
    CVideoDecompressor::Flush();
    ReleaseReference(previous);
    previous = nullptr;
}

namespace {

// One chunk onto the picture. Runs are cut at the row's end and the frame
// ends where the chunk does, so neither buffer is passed.
void DecodeAnimationChunk(const unsigned char* chunk, int64_t size, unsigned char* picture, int stride,
                          int width, int height, int bpp) {
    auto read16 = [chunk](int64_t at) { return unsigned(chunk[at]) << 8 | chunk[at + 1]; };
    if (size < 6) return;
    int line = 0;
    int last = height - 1;
    int64_t at = 6;
    if (read16(4) == 0x0008) {
        if (size < 14) return;
        line = int(read16(6));
        last = int(uint16_t(read16(6) + read16(10) - 1));
        at = 14;
    }
    last = std::min(last, height - 1);
    while (at < size) {
        int skip = chunk[at++];
        if (skip == 0 || line > last) return;
        int64_t x = skip - 1;
        unsigned char* row = picture + int64_t(line) * stride;
        for (;;) {
            if (at >= size) return;
            const int code = int8_t(chunk[at++]);
            if (code == 0) {
                if (at >= size) return;
                x += int(chunk[at++]) - 1;
                if (x < 0) return;
            } else if (code == -1) {
                ++line;
                break;
            } else if (code > 0) {
                if (size - at < int64_t(code) * bpp) return;
                const int64_t count = std::clamp<int64_t>(width - x, 0, code);
                std::memcpy(row + x * bpp, chunk + at, size_t(count * bpp));
                at += int64_t(code) * bpp;
                x += code;
            } else {
                if (size - at < bpp) return;
                const unsigned char* pixel = chunk + at;
                at += bpp;
                const int64_t count = std::clamp<int64_t>(width - x, 0, -code);
                for (int64_t i = 0; i < count; ++i)
                    std::memcpy(row + (x + i) * bpp, pixel, size_t(bpp));
                x -= code;
            }
        }
    }
}

} // namespace

int CAnimationDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return 1;
    int result = RESULT_OK;
    if (previous != nullptr) {
        output = NewFilterObject<CVideoSample>(previous);
        if (output == nullptr) return RESULT_OUT_OF_MEMORY;
    } else if ((result = GetBlackOutputSample(output)) < 0) {
        return result;
    }
    CMediaSampleDataReference* reference = output->GetDataReference();
    const bool pixels = reference != nullptr && reference->IsType(FourCharCode("pbdr"));
    ReleaseReference(reference);
    if (!pixels) return RESULT_NOT_IMPLEMENTED;

    {
        RObject<CLockedDataReference> in(input->GetLockedDataReference());
        RObject<CLockedDataReference> picture(output->GetLockedDataReference());
        const unsigned char* chunk = in->GetData();
        const int length = chunk != nullptr ? in->GetLength() : 0;
        const int width = outputProperties->GetWidth();
        const int height = outputProperties->GetHeight();
        const int stride = picture->GetStride();
        const int64_t need = height > 0 ? int64_t(stride) * (height - 1) + int64_t(width) * bytesPerPixel : 0;
        if (length >= 4 && picture->GetData() != nullptr && stride >= int64_t(width) * bytesPerPixel &&
            need <= picture->GetLength()) {
            int64_t size =
                int64_t(chunk[0] & 0x0F) << 24 | int64_t(chunk[1]) << 16 | int64_t(chunk[2]) << 8 | chunk[3];
            size = std::min<int64_t>(size, length);
            DecodeAnimationChunk(chunk, size, picture->GetData(), stride, width, height, bytesPerPixel);
        }
    }

    result = CopySampleMetadata(output, input);
    if (result >= 0 && input->GetDuration() == 0)
        result = output->SetDuration(int(outputProperties->GetFrameDuration()));
    if (result < 0) return result;
    CVideoSample* chained = NewFilterObject<CVideoSample>(output);
    if (chained == nullptr) return RESULT_OUT_OF_MEMORY;
    ReleaseReference(previous);
    previous = chained;
    return RESULT_OK;
}

namespace {
const bool animationAdded = ComponentCatalogue::AddClass<CVideoDecompressor, CAnimationDecompressor>(
    ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
