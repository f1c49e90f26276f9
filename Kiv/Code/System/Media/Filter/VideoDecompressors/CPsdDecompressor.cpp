#include "Media/Filter/VideoDecompressors/CPsdDecompressor.h"

#include "CBinaryReader.h"
#include "CMemoryStream.h"
#include "Media/Filter/CFilter.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "RObject.h"
#include "ComponentCatalogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

int CPsdDecompressor::ReadHeader(const unsigned char* data, int length, PsdHeader& header) {
    header = PsdHeader{};
    if (data == nullptr || length < 0) length = 0;
    RObject<CMemoryStream> stream(NewFilterObject<CMemoryStream>(length, const_cast<unsigned char*>(data)));
    if (stream.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    RObject<CBinaryReader> reader(NewFilterObject<CBinaryReader>(stream.ObjectPointer(), CBinary::BigEndian));
    if (reader.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    CBinaryReader& in = *reader;
    int result = in.ReadInt32(&header.signature);
    if (result < 0) return result;
    if (header.signature != FourCharCode("8BPS")) return RESULT_NOT_SUPPORTED;
    if ((result = in.ReadInt16(&header.version)) < 0) return result;
    if (header.version != 1) return RESULT_OK;
    if ((result = in.Skip(6)) < 0) return result;
    if ((result = in.ReadInt16(&header.channels)) < 0) return result;
    if ((result = in.ReadInt32(&header.height)) < 0) return result;
    if ((result = in.ReadInt32(&header.width)) < 0) return result;
    if ((result = in.ReadInt16(&header.depth)) < 0) return result;
    if ((result = in.ReadInt16(&header.colorMode)) < 0) return result;
    if ((result = in.ReadInt32(&header.colorModeDataLength)) < 0) return result;
    if ((result = in.Skip(header.colorModeDataLength)) < 0) return result;
    if ((result = in.ReadInt32(&header.imageResourcesLength)) < 0) return result;
    if ((result = in.Skip(header.imageResourcesLength)) < 0) return result;
    if ((result = in.ReadInt32(&header.layerAndMaskLength)) < 0) return result;
    // An empty layer and mask section holds no layer information: what
    // follows is already the image data.
    if (header.layerAndMaskLength != 0 && (result = in.ReadInt32(&header.layerInfoLength)) < 0) return result;
    if (header.layerInfoLength == 0) {
        header.decodeChannels = header.channels;
        return RESULT_OK;
    }
    if ((result = in.ReadInt16(&header.layerCount)) < 0) return result;
    const int layers = std::abs(int(header.layerCount));
    for (int layer = 0; layer < layers; ++layer) {
        int32_t bounds[4];
        for (int32_t& edge : bounds)
            if ((result = in.ReadInt32(&edge)) < 0) return result;
        uint16_t channels = 0;
        if ((result = in.ReadInt16(&channels)) < 0) return result;
        for (int channel = 0; channel < channels; ++channel) {
            int16_t id = 0;
            uint32_t dataLength = 0;
            if ((result = in.ReadInt16(&id)) < 0) return result;
            if ((result = in.ReadInt32(&dataLength)) < 0) return result;
        }
        uint32_t blendKey = 0, extraLength = 0;
        uint8_t opacity = 0;
        if ((result = in.Skip(4)) < 0) return result;
        if ((result = in.ReadInt32(&blendKey)) < 0) return result;
        if ((result = in.ReadByte(&opacity)) < 0) return result;
        if ((result = in.Skip(3)) < 0) return result;
        if ((result = in.ReadInt32(&extraLength)) < 0) return result;
        if ((result = in.Skip(extraLength)) < 0) return result;
        header.decodeChannels = channels;
    }
    return RESULT_OK;
}

CValueList<unsigned int>* CPsdDecompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode(".psd")});
}

CValueList<unsigned int>* CPsdDecompressor::GetOutputFormats() const {
    return FormatListOf({FourCharCode("RGBA"), 24u});
}

namespace {

unsigned Read16(const unsigned char* p) {
    return unsigned(p[0]) << 8 | p[1];
}

// The composite image into the picture; reads stay within the file and writes
// within the picture, and a file that ends early leaves the rest as it was.
int DecodePsdImage(const unsigned char* file, int length, const CPsdDecompressor::PsdHeader& header,
                   unsigned char* picture, int stride, int pictureLength, int bytesPerPixel) {
    const int64_t width = header.width, height = header.height;
    if (width == 0 || height == 0) return RESULT_OK;
    if (int64_t(stride) < width * bytesPerPixel ||
        int64_t(stride) * (height - 1) + width * bytesPerPixel > pictureLength)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int64_t start =
        38 + int64_t(header.colorModeDataLength) + header.imageResourcesLength + header.layerAndMaskLength;
    if (start + 2 > length) return RESULT_END_OF_STREAM;
    const unsigned compression = Read16(file + start);
    const unsigned char* data = file + start + 2;
    const int64_t available = length - (start + 2);

    // A layered file names its transparency channel last; a flat one is
    // taken whole (red, green, blue, then alpha).
    int bound = header.decodeChannels;
    if (header.layerCount != 0) bound -= 1;
    if (header.decodeChannels == 0) bound = header.channels;
    const int decoded = std::clamp(std::min<int>(bound, header.channels), 0, bytesPerPixel);

    auto fillRest = [&] {
        for (int64_t y = 0; y < height; ++y) {
            unsigned char* row = picture + y * stride;
            for (int64_t x = 0; x < width; ++x)
                for (int c = decoded; c < bytesPerPixel; ++c)
                    row[x * bytesPerPixel + c] = 255;
        }
    };

    if (compression == 0) {
        if (header.depth != 8 && header.depth != 16) return RESULT_NOT_SUPPORTED;
        const int64_t sampleBytes = header.depth / 8;
        const int64_t plane = width * height * sampleBytes;
        fillRest();
        for (int c = 0; c < decoded; ++c) {
            if ((c + 1) * plane > available) return RESULT_END_OF_STREAM;
            const unsigned char* source = data + c * plane;
            for (int64_t y = 0; y < height; ++y) {
                unsigned char* target = picture + y * stride + c;
                const unsigned char* line = source + y * width * sampleBytes;
                // The high byte of a 16-bit sample comes first.
                for (int64_t x = 0; x < width; ++x)
                    target[x * bytesPerPixel] = line[x * sampleBytes];
            }
        }
        return RESULT_OK;
    }
    if (compression != 1) return RESULT_NOT_SUPPORTED;

    const int64_t rows = height * header.channels;
    if (rows * 2 > available) return RESULT_END_OF_STREAM;
    const unsigned char* counts = data;
    const unsigned char* runs = data + rows * 2;
    const unsigned char* end = data + available;
    fillRest();
    for (int c = 0; c < decoded; ++c) {
        for (int64_t y = 0; y < height; ++y) {
            const int64_t count = Read16(counts + 2 * (c * height + y));
            if (count > end - runs) return RESULT_END_OF_STREAM;
            const unsigned char* in = runs;
            const unsigned char* rowEnd = runs + count;
            runs = rowEnd;
            unsigned char* target = picture + y * stride + c;
            int64_t x = 0;
            while (in < rowEnd) {
                const unsigned n = *in++;
                if (n < 128) {
                    const int64_t copy = std::min<int64_t>({int64_t(n) + 1, rowEnd - in, width - x});
                    for (int64_t i = 0; i < copy; ++i)
                        target[(x + i) * bytesPerPixel] = in[i];
                    in += n + 1;
                    x += copy;
                } else if (n > 128) {
                    if (in >= rowEnd) break;
                    const unsigned char value = *in++;
                    const int64_t repeat = std::min<int64_t>(257 - n, width - x);
                    for (int64_t i = 0; i < repeat; ++i)
                        target[(x + i) * bytesPerPixel] = value;
                    x += repeat;
                }
            }
        }
    }
    return RESULT_OK;
}

} // namespace

int CPsdDecompressor::Decompress(CVideoSample* input, CVideoSample*& output, int& pending) {
    pending = 0;
    if (input == nullptr) return RESULT_OK;
    RObject<CLockedDataReference> bytes(input->GetLockedDataReference());
    const unsigned char* file = bytes->GetData();
    const int length = bytes->GetLength();
    PsdHeader header;
    int result = ReadHeader(file, file != nullptr ? length : 0, header);
    if (result < 0) return result;
    if (outputProperties == nullptr) return RESULT_FILTER_NO_OUTPUT_FORMAT;
    if (header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if ((result = outputProperties->SetWidth(int(header.width))) < 0) return result;
    if ((result = outputProperties->SetHeight(int(header.height))) < 0) return result;
    if (outputProperties->GetSampleLength() < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int bytesPerPixel = outputProperties->GetFormat() == 24 ? 3 : 4;
    if (output == nullptr && (result = GetOutputSample(output)) < 0) return result;

    RObject<CLockedDataReference> picture(output->GetLockedDataReference());
    const int64_t rowBytes = int64_t(header.width) * bytesPerPixel;
    if (header.height > 0 &&
        (picture->GetData() == nullptr || picture->GetStride() < rowBytes ||
         int64_t(picture->GetStride()) * (header.height - 1) + rowBytes > picture->GetLength())) {
        // A pooled picture of an earlier, smaller size: give it a buffer of this size.
        picture = nullptr;
        CPixelDataReference* pixels = nullptr;
        result = CreateDataReference(outputProperties, pixels);
        if (result >= 0) result = output->SetDataReference(pixels);
        ReleaseReference(pixels);
        if (result < 0) return result;
        picture = output->GetLockedDataReference();
    }
    if (picture->GetData() != nullptr)
        DecodePsdImage(file, length, header, picture->GetData(), picture->GetStride(), picture->GetLength(),
                       bytesPerPixel);
    picture = nullptr;

    result = CopySampleMetadata(output, input);
    if (result >= 0) result = output->SetPictureType(0);
    if (result >= 0 && input->GetDuration() == 0)
        result = output->SetDuration(int(outputProperties->GetFrameDuration()));
    return result < 0 ? result : RESULT_OK;
}

namespace {
const bool psdAdded =
    ComponentCatalogue::AddClass<CVideoDecompressor, CPsdDecompressor>(ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
