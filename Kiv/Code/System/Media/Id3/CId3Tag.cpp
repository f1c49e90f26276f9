#include "Media/Id3/CId3Tag.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Id3/CId3Frame.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CId3Tag::CId3Tag() : CObject(0), frames(new CList<CId3Frame>()) {}

CId3Tag::~CId3Tag() {
    ReleaseReference(extendedHeader);
    frames->Release();
}

int CId3Tag::ReadInt32(CBinaryReader* reader, uint32_t& value) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[4];
    const int result = reader->ReadBytes(bytes, 4);
    if (result < 0) return result;
    value = 0;
    for (const unsigned char byte : bytes)
        value = value << 7 | (byte & 0x7F);
    return 0;
}

int CId3Tag::WriteInt32(CBinaryWriter* writer, uint32_t value) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 21 & 0x7F), static_cast<unsigned char>(value >> 14 & 0x7F),
        static_cast<unsigned char>(value >> 7 & 0x7F), static_cast<unsigned char>(value & 0x7F)};
    const int result = writer->WriteBytes(bytes, 4);
    return result < 0 ? result : 0;
}

int CId3Tag::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    unsigned char magic[3];
    int result = reader->ReadBytes(magic, 3);
    if (result < 0) return result;
    if (magic[0] != 'I' || magic[1] != 'D' || magic[2] != '3') return RESULT_FORMAT_ERROR;
    unsigned char header[3];
    if ((result = reader->ReadBytes(header, 3)) < 0) return result;
    majorVersion = header[0];
    revision = header[1];
    flags = header[2];
    uint32_t size = 0;
    if ((result = ReadInt32(reader, size)) < 0) return result;
    Console::SystemLog(4, "CId3Tag::Read: version: %d.%d, length: %ld\n", majorVersion, revision,
                       static_cast<long>(size));
    int64_t area = size;
    if (HasExtendedHeader()) {
        uint32_t extended = 0;
        if ((result = ReadInt32(reader, extended)) < 0) return result;
        if (extended < 4 || extended > size) return RESULT_END_OF_STREAM;
        // Refused before it is allocated when the stream cannot hold it, as the frame area is.
        if (int64_t(extended) - 4 > stream->GetLength() - stream->GetPosition()) return RESULT_END_OF_STREAM;
        RObject<CByteArray> data(new CByteArray(static_cast<int>(extended - 4)));
        if (data->GetLength() > 0 && (result = reader->ReadBytes(data->GetData(), data->GetLength())) < 0)
            return result;
        if ((result = SetExtendedHeader(data)) < 0) return result;
        area -= extended;
    }
    // The frame area in one piece; a size the stream cannot hold is refused before it is allocated.
    const int64_t left = stream->GetLength() - stream->GetPosition();
    if (area > left) return RESULT_END_OF_STREAM;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(area)));
    if (area > 0 && (result = reader->ReadBytes(bytes->GetData(), bytes->GetLength())) < 0) return result;
    RObject<CMemoryStream> frameArea(new CMemoryStream(bytes));
    while (frameArea->GetPosition() < frameArea->GetLength()) {
        RObject<CId3Frame> frame;
        if ((result = CId3Frame::Read(this, frameArea, *&frame)) < 0) return result;
        if (frame != nullptr && (result = AddFrame(frame)) < 0) return result;
    }
    return 0;
}

int CId3Tag::GetLength() const {
    int length = extendedHeader != nullptr ? extendedHeader->GetLength() + 4 : 0;
    const int header = majorVersion == 2 ? 6 : 10;
    for (int i = 0; i < frames->GetCount(); ++i) {
        RObject<CId3Frame> frame(frames->Get(i));
        length += frame->GetLength() + header;
    }
    return length;
}

int CId3Tag::Write(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    const unsigned char header[6] = {'I', 'D', '3', majorVersion, revision, flags};
    int result = writer->WriteBytes(header, 6);
    if (result < 0) return result;
    if ((result = WriteInt32(writer, static_cast<uint32_t>(GetLength()))) < 0) return result;
    if (HasExtendedHeader()) {
        const int length = extendedHeader != nullptr ? extendedHeader->GetLength() : 0;
        if ((result = WriteInt32(writer, static_cast<uint32_t>(length + 4))) < 0) return result;
        if (length > 0 && (result = writer->WriteBytes(extendedHeader->GetData(), length)) < 0) return result;
    }
    for (int i = 0; i < frames->GetCount(); ++i) {
        RObject<CId3Frame> frame(frames->Get(i));
        if ((result = frame->Write(const_cast<CId3Tag*>(this), writer)) < 0) return result;
    }
    return 0;
}

int CId3Tag::AddFrame(CId3Frame* frame) {
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    return frames->Add(frame);
}

CList<CId3Frame>* CId3Tag::GetFrames() const {
    return AddReference(frames);
}

CByteArray* CId3Tag::GetExtendedHeader() const {
    return AddReference(extendedHeader);
}

int CId3Tag::SetExtendedHeader(CByteArray* value) {
    CByteArray* previous = extendedHeader;
    extendedHeader = AddReference(value);
    ReleaseReference(previous);
    return 0;
}

} // namespace Orvelle::Kiv
