#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

using NalUnitBytes::ReadExactly;

int ReadBig(CStream* stream, int count, uint32_t& value) {
    unsigned char bytes[4] = {};
    const int result = ReadExactly(stream, bytes, count);
    if (result < 0) return result;
    value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return RESULT_OK;
}

void PutBig(std::vector<unsigned char>& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

int GetFrom(const CList<CByteArray>* list, int index, CByteArray*& out) {
    if (index < 0 || index >= list->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = list->Get(index);
    return RESULT_OK;
}

} // namespace

CMpegHevcDecoderConfiguration::CMpegHevcDecoderConfiguration()
    : CObject(FourCharCode("hvcC")), videoParameterSets(new CList<CByteArray>()),
      sequenceParameterSets(new CList<CByteArray>()), pictureParameterSets(new CList<CByteArray>()),
      seiUnits(new CList<CByteArray>()) {}

CMpegHevcDecoderConfiguration::~CMpegHevcDecoderConfiguration() {
    videoParameterSets->Release();
    sequenceParameterSets->Release();
    pictureParameterSets->Release();
    seiUnits->Release();
}

int CMpegHevcDecoderConfiguration::SetProfileSpace(unsigned char value) {
    if (value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    profileByte = static_cast<unsigned char>((profileByte & 0x3F) | value << 6);
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetTier(bool value) {
    profileByte = static_cast<unsigned char>((profileByte & ~0x20) | (value ? 0x20 : 0));
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetProfile(unsigned char value) {
    if (value > 31) return RESULT_ARGUMENT_OUT_OF_RANGE;
    profileByte = static_cast<unsigned char>((profileByte & 0xE0) | value);
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetProfileCompatibility(unsigned int value) {
    compatibility = value;
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetContraints(unsigned short value) {
    constraints = value;
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetLevel(unsigned char value) {
    level = value;
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetMinimumSpatialSegmentation(unsigned short value) {
    segmentation = value;
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetParallelismType(unsigned char value) {
    if (value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    parallelism = static_cast<unsigned char>(0xFC | value);
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetChromaFormat(unsigned char value) {
    if (value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    chromaFormat = static_cast<unsigned char>(0xFC | value);
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetLumaBitDepth(unsigned char value) {
    if (value < 8 || value > 15) return RESULT_ARGUMENT_OUT_OF_RANGE;
    lumaDepth = static_cast<unsigned char>(0xF8 | (value - 8));
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetChromaBitDepth(unsigned char value) {
    if (value < 8 || value > 15) return RESULT_ARGUMENT_OUT_OF_RANGE;
    chromaDepth = static_cast<unsigned char>(0xF8 | (value - 8));
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetAverageFrameRate(unsigned short value) {
    averageFrameRate = value;
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetTemporalLayerCount(unsigned char value) {
    if (value > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    flags = static_cast<unsigned char>((flags & ~0x38) | value << 3);
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetTemporalIdNested(bool value) {
    flags = static_cast<unsigned char>((flags & ~0x04) | (value ? 0x04 : 0));
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::SetNalUnitLengthSize(int size) {
    if (size < 1 || size > 4) return RESULT_ARGUMENT_OUT_OF_RANGE;
    flags = static_cast<unsigned char>((flags & ~0x03) | (size - 1));
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::GetVideoParameterSet(int index, CByteArray*& out) const {
    return GetFrom(videoParameterSets, index, out);
}

int CMpegHevcDecoderConfiguration::GetSequenceParameterSet(int index, CByteArray*& out) const {
    return GetFrom(sequenceParameterSets, index, out);
}

int CMpegHevcDecoderConfiguration::GetPictureParameterSet(int index, CByteArray*& out) const {
    return GetFrom(pictureParameterSets, index, out);
}

int CMpegHevcDecoderConfiguration::GetSupplementalEnhancementInformation(int index, CByteArray*& out) const {
    return GetFrom(seiUnits, index, out);
}

int CMpegHevcDecoderConfiguration::AddVideoParameterSet(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return videoParameterSets->Add(bytes) < 0 ? RESULT_ERROR : RESULT_OK;
}

int CMpegHevcDecoderConfiguration::AddSequenceParameterSet(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return sequenceParameterSets->Add(bytes) < 0 ? RESULT_ERROR : RESULT_OK;
}

int CMpegHevcDecoderConfiguration::AddPictureParameterSet(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return pictureParameterSets->Add(bytes) < 0 ? RESULT_ERROR : RESULT_OK;
}

int CMpegHevcDecoderConfiguration::GetLength() const {
    int length = 23;
    for (const CList<CByteArray>* list :
         {videoParameterSets, sequenceParameterSets, pictureParameterSets, seiUnits}) {
        if (list->GetCount() == 0) continue;
        length += 3;
        for (int i = 0; i < list->GetCount(); ++i) {
            RObject<CByteArray> unit(list->Get(i));
            length += 2 + (unit != nullptr ? unit->GetLength() : 0);
        }
    }
    return length;
}

int CMpegHevcDecoderConfiguration::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const bool draft = bytes->GetLength() >= 14 && bytes->GetData(10) == 0xFC && bytes->GetData(11) == 0xFD &&
                       bytes->GetData(12) == 0xF8 && bytes->GetData(13) == 0xF8;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    return Read(stream.ObjectPointer(), draft);
}

int CMpegHevcDecoderConfiguration::Read(CStream* stream, bool draft) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t value = 0;
    int result = ReadBig(stream, 1, value);
    if (result < 0) return result;
    configurationVersion = static_cast<unsigned char>(value);
    if ((result = ReadBig(stream, 1, value)) < 0) return result;
    profileByte = static_cast<unsigned char>(value);
    if ((result = ReadBig(stream, 4, compatibility)) < 0) return result;
    if ((result = ReadBig(stream, 2, value)) < 0) return result;
    constraints = static_cast<uint16_t>(value);
    if (!draft && (result = ReadBig(stream, 4, value)) < 0) return result;
    if ((result = ReadBig(stream, 1, value)) < 0) return result;
    level = static_cast<unsigned char>(value);
    if ((result = ReadBig(stream, draft ? 1 : 2, value)) < 0) return result;
    segmentation = static_cast<uint16_t>(value);
    unsigned char format[4] = {};
    if ((result = ReadExactly(stream, format, 4)) < 0) return result;
    parallelism = format[0];
    chromaFormat = format[1];
    lumaDepth = format[2];
    chromaDepth = format[3];
    if ((result = ReadBig(stream, 2, value)) < 0) return result;
    averageFrameRate = static_cast<uint16_t>(value);
    if ((result = ReadBig(stream, 1, value)) < 0) return result;
    flags = static_cast<unsigned char>(value);
    uint32_t arrays = 0;
    if ((result = ReadBig(stream, 1, arrays)) < 0) return result;
    for (uint32_t a = 0; a < arrays; ++a) {
        uint32_t type = 0, count = 0;
        if ((result = ReadBig(stream, 1, type)) < 0) return result;
        if ((result = ReadBig(stream, 2, count)) < 0) return result;
        type &= 0x3F;
        CList<CByteArray>* list = type == 32   ? videoParameterSets
                                  : type == 33 ? sequenceParameterSets
                                  : type == 34 ? pictureParameterSets
                                  : type == 39 ? seiUnits
                                               : nullptr;
        if (list == nullptr) {
            Console::SystemLog(2, "CMpegHevcDecoderConfiguration::Read: unsupported NAL_unit_type %d\n",
                               static_cast<int>(type));
            return RESULT_NOT_SUPPORTED;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t length = 0;
            if ((result = ReadBig(stream, 2, length)) < 0) return result;
            // A unit shorter than its header bytes cannot be a NAL unit.
            if (length < 2) return RESULT_ARGUMENT_OUT_OF_RANGE;
            RObject<CByteArray> unit(new CByteArray(static_cast<int>(length)));
            if ((result = ReadExactly(stream, unit->GetData(), static_cast<int>(length))) < 0) return result;
            list->Add(unit.ObjectPointer());
        }
    }
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::Write(RObject<CByteArray>& out) const {
    RObject<CByteArray> bytes(new CByteArray(GetLength()));
    const int result = Write(bytes.ObjectPointer());
    if (result < 0) return result;
    out = bytes;
    return RESULT_OK;
}

int CMpegHevcDecoderConfiguration::Write(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->GetLength() < GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes, 0, bytes->GetLength()));
    return Write(stream.ObjectPointer());
}

int CMpegHevcDecoderConfiguration::Write(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    std::vector<unsigned char> out;
    out.reserve(static_cast<size_t>(GetLength()));
    out.push_back(configurationVersion);
    out.push_back(profileByte);
    PutBig(out, compatibility, 4);
    PutBig(out, constraints, 2);
    PutBig(out, 0, 4);
    out.push_back(level);
    PutBig(out, segmentation | 0xF000u, 2);
    out.push_back(parallelism | 0xFC);
    out.push_back(chromaFormat | 0xFC);
    out.push_back(lumaDepth | 0xF8);
    out.push_back(chromaDepth | 0xF8);
    PutBig(out, averageFrameRate, 2);
    out.push_back(flags);
    const CList<CByteArray>* lists[4] = {videoParameterSets, sequenceParameterSets, pictureParameterSets,
                                         seiUnits};
    const unsigned char types[4] = {32, 33, 34, 39};
    unsigned char arrays = 0;
    for (const CList<CByteArray>* list : lists)
        arrays += list->GetCount() > 0 ? 1 : 0;
    out.push_back(arrays);
    for (int k = 0; k < 4; ++k) {
        if (lists[k]->GetCount() == 0) continue;
        out.push_back(types[k]);
        PutBig(out, static_cast<uint32_t>(lists[k]->GetCount()), 2);
        for (int i = 0; i < lists[k]->GetCount(); ++i) {
            RObject<CByteArray> unit(lists[k]->Get(i));
            const int length = unit != nullptr ? unit->GetLength() : 0;
            if (length > 0xFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
            PutBig(out, static_cast<uint32_t>(length), 2);
            if (length > 0) out.insert(out.end(), unit->GetData(), unit->GetData() + length);
        }
    }
    const int written = stream->Write(out.data(), static_cast<int>(out.size()));
    if (written < 0) return written;
    return written == static_cast<int>(out.size()) ? RESULT_OK : RESULT_IO_ERROR;
}

} // namespace Orvelle::Kiv
