#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

using NalUnitBytes::ReadExactly;

int WriteExactly(CStream* stream, const unsigned char* data, int count) {
    if (count == 0) return RESULT_OK;
    const int written = stream->Write(data, count);
    if (written < 0) return written;
    return written == count ? RESULT_OK : RESULT_IO_ERROR;
}

int ReadSets(CStream* stream, int count, CList<CByteArray>* list) {
    for (int i = 0; i < count; ++i) {
        unsigned char size[2];
        int result = ReadExactly(stream, size, 2);
        if (result < 0) return result;
        const int length = (size[0] << 8) | size[1];
        CByteArray* set = new CByteArray(length);
        result = length > 0 ? ReadExactly(stream, set->GetData(), length) : RESULT_OK;
        if (result >= 0) list->Add(set);
        set->Release();
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int WriteSets(CStream* stream, const CList<CByteArray>* list) {
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CByteArray> set(list->Get(i));
        const int length = set != nullptr ? set->GetLength() : 0;
        const unsigned char size[2] = {static_cast<unsigned char>(length >> 8),
                                       static_cast<unsigned char>(length)};
        int result = WriteExactly(stream, size, 2);
        if (result >= 0 && length > 0) result = WriteExactly(stream, set->GetData(), length);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace

CMpeg4AvcDecoderConfiguration::CMpeg4AvcDecoderConfiguration()
    : CObject(FourCharCode("avcC")), sequenceParameterSets(new CList<CByteArray>()),
      pictureParameterSets(new CList<CByteArray>()) {}

CMpeg4AvcDecoderConfiguration::~CMpeg4AvcDecoderConfiguration() {
    sequenceParameterSets->Release();
    pictureParameterSets->Release();
}

int CMpeg4AvcDecoderConfiguration::SetProfile(unsigned char value) {
    profile = value;
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::SetCompatibility(unsigned char value) {
    compatibility = value;
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::SetLevel(unsigned char value) {
    level = value;
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::SetNalUnitLengthSize(int size) {
    lengthSize = static_cast<unsigned char>(((size - 1) % 4 + 4) % 4);
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::AddSequenceParameterSet(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return sequenceParameterSets->Add(bytes);
}

int CMpeg4AvcDecoderConfiguration::AddPictureParameterSet(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    return pictureParameterSets->Add(bytes);
}

int CMpeg4AvcDecoderConfiguration::GetSequenceParameterSet(int index, CByteArray*& out) const {
    if (index < 0 || index >= sequenceParameterSets->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = sequenceParameterSets->Get(index);
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::GetPictureParameterSet(int index, CByteArray*& out) const {
    if (index < 0 || index >= pictureParameterSets->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = pictureParameterSets->Get(index);
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::GetLength() const {
    int length = 7;
    for (const CList<CByteArray>* list : {sequenceParameterSets, pictureParameterSets})
        for (int i = 0; i < list->GetCount(); ++i) {
            RObject<CByteArray> set(list->Get(i));
            length += 2 + (set != nullptr ? set->GetLength() : 0);
        }
    return length;
}

int CMpeg4AvcDecoderConfiguration::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    CMemoryStream* stream = new CMemoryStream(bytes);
    const int result = Read(stream);
    stream->Release();
    return result;
}

int CMpeg4AvcDecoderConfiguration::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    // Byte by byte: a record cut short keeps the fields it got to.
    unsigned char* const fields[5] = {&configurationVersion, &profile, &compatibility, &level, &lengthSize};
    int result = RESULT_OK;
    for (unsigned char* field : fields)
        if ((result = ReadExactly(stream, field, 1)) < 0) return result;
    unsigned char spsCount = 0;
    if ((result = ReadExactly(stream, &spsCount, 1)) < 0) return result;
    result = ReadSets(stream, spsCount & 0x1F, sequenceParameterSets);
    if (result < 0) return result;
    unsigned char count = 0;
    result = ReadExactly(stream, &count, 1);
    if (result < 0) return result;
    return ReadSets(stream, count, pictureParameterSets);
}

int CMpeg4AvcDecoderConfiguration::Write(RObject<CByteArray>& out) const {
    RObject<CByteArray> bytes(new CByteArray(GetLength()));
    const int result = Write(bytes.ObjectPointer());
    if (result < 0) return result;
    out = bytes;
    return RESULT_OK;
}

int CMpeg4AvcDecoderConfiguration::Write(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->GetLength() < GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMemoryStream* stream = new CMemoryStream(bytes, 0, bytes->GetLength());
    const int result = Write(stream);
    stream->Release();
    return result;
}

int CMpeg4AvcDecoderConfiguration::Write(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    lengthSize |= 0xFC;
    const unsigned char head[6] = {
        configurationVersion, profile,
        compatibility,        level,
        lengthSize,           static_cast<unsigned char>(0xE0 | (sequenceParameterSets->GetCount() & 0x1F))};
    int result = WriteExactly(stream, head, 6);
    if (result >= 0) result = WriteSets(stream, sequenceParameterSets);
    const unsigned char count = static_cast<unsigned char>(pictureParameterSets->GetCount());
    if (result >= 0) result = WriteExactly(stream, &count, 1);
    if (result >= 0) result = WriteSets(stream, pictureParameterSets);
    return result < 0 ? result : RESULT_OK;
}

CMpeg4BitRate::CMpeg4BitRate() : CMpeg4Box(FourCharCode("btrt")) {}

CMpeg4BitRate::CMpeg4BitRate(long long position, unsigned int size)
    : CMpeg4Box(position, size, FourCharCode("btrt")) {}

int CMpeg4BitRate::SetMaximumBitRate(unsigned int value) {
    maxBitrate = value;
    return RESULT_OK;
}

int CMpeg4BitRate::SetAverageBitRate(unsigned int value) {
    avgBitrate = value;
    return RESULT_OK;
}

uint32_t CMpeg4BitRate::GetSize() {
    return 8 + 12;
}

int CMpeg4BitRate::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result >= 0) result = reader->ReadInt32(&bufferSizeDB);
    if (result >= 0) result = reader->ReadInt32(&maxBitrate);
    if (result >= 0) result = reader->ReadInt32(&avgBitrate);
    return result;
}

int CMpeg4BitRate::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result >= 0) result = writer->WriteInt32(bufferSizeDB);
    if (result >= 0) result = writer->WriteInt32(maxBitrate);
    if (result >= 0) result = writer->WriteInt32(avgBitrate);
    return result;
}

} // namespace Orvelle::Kiv
