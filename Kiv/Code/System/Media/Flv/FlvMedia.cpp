#include "Media/Flv/FlvMedia.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

// --- media tag ---

CFlvMediaTag::CFlvMediaTag(unsigned char tagType) : CFlvTag(tagType) {}

CFlvMediaTag::~CFlvMediaTag() {
    ReleaseReference(buffer);
}

CByteArray* CFlvMediaTag::GetBuffer() const {
    return AddReference(buffer);
}

void CFlvMediaTag::SetBuffer(CByteArray* value) {
    AddReference(value);
    ReleaseReference(buffer);
    buffer = value;
}

int CFlvMediaTag::ReadPayload(CBinaryReader* reader) {
    position = reader->GetPosition();
    if (buffer == nullptr) return 0;
    if (buffer->length < length) return RESULT_INDEX_OUT_OF_RANGE;
    if (length == 0) return 0;
    const int result = reader->ReadBytes(buffer->GetData(), length);
    return result < 0 ? result : 0;
}

int CFlvMediaTag::WritePayload(CBinaryWriter* writer) {
    position = writer->GetPosition();
    if (buffer == nullptr) return 0;
    if (buffer->length < length) return RESULT_INDEX_OUT_OF_RANGE;
    const int result = writer->WriteBytes(buffer->GetData(), length);
    return result < 0 ? result : 0;
}

// --- audio ---

CFlvAudioTag::CFlvAudioTag() : CFlvMediaTag(AudioTagType) {}

int CFlvAudioTag::GetDataSize() {
    return length + 1 + (IsAac() ? 1 : 0);
}

int CFlvAudioTag::ReadData(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    // Too small for its own media header: no payload can follow.
    if (dataSize < 1) return RESULT_FORMAT_ERROR;
    length = dataSize - 1;
    int result = reader->ReadByte(&header);
    if (result < 0) return result;
    if (IsAac()) {
        if (length < 1) return RESULT_FORMAT_ERROR;
        length--;
        if ((result = reader->ReadByte(&aacPacketType)) < 0) return result;
        if (aacPacketType == AacSequenceHeader) {
            ReleaseReference(buffer);
            buffer = new CByteArray(length);
        }
    }
    return ReadPayload(reader);
}

int CFlvAudioTag::WriteData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(header);
    if (result >= 0 && IsAac()) result = writer->WriteByte(aacPacketType);
    if (result < 0) return result;
    return WritePayload(writer);
}

// --- video ---

CFlvVideoTag::CFlvVideoTag() : CFlvMediaTag(VideoTagType) {}

int CFlvVideoTag::GetDataSize() {
    return length + 1 + (IsAvc() ? 4 : 0);
}

int CFlvVideoTag::ReadData(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (dataSize < 1) return RESULT_FORMAT_ERROR;
    length = dataSize - 1;
    int result = reader->ReadByte(&header);
    if (result < 0) return result;
    if (IsAvc()) {
        if (length < 4) return RESULT_FORMAT_ERROR;
        length -= 4;
        unsigned char bytes[4] = {};
        if ((result = reader->ReadBytes(bytes, 4)) < 0) return result;
        avcPacketType = bytes[0];
        // A signed 24-bit value, sign-extended.
        const uint32_t raw =
            static_cast<uint32_t>(bytes[1]) << 16 | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
        compositionOffset = static_cast<int>(raw ^ 0x800000) - 0x800000;
        if (avcPacketType == AvcSequenceHeader) {
            ReleaseReference(buffer);
            buffer = new CByteArray(length);
        }
    }
    return ReadPayload(reader);
}

int CFlvVideoTag::WriteData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(header);
    if (result >= 0 && IsAvc()) {
        const auto offset = static_cast<uint32_t>(compositionOffset);
        const unsigned char bytes[4] = {avcPacketType, static_cast<unsigned char>(offset >> 16),
                                        static_cast<unsigned char>(offset >> 8),
                                        static_cast<unsigned char>(offset)};
        result = writer->WriteBytes(bytes, 4);
    }
    if (result < 0) return result;
    return WritePayload(writer);
}

} // namespace Orvelle::Kiv
