#include "Media/Id3/CId3Frame.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Id3/CId3Tag.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

using Id3Bytes = std::vector<unsigned char>;

// Reads length bytes of frame data, refusing a length the stream cannot hold
// before anything is allocated for it.
int ReadId3FrameBytes(CBinaryReader* reader, int length, Id3Bytes& out) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int64_t left = reader->GetLength() - reader->GetPosition();
    if (left < length) return RESULT_END_OF_STREAM;
    out.resize(static_cast<size_t>(length));
    if (length == 0) return 0;
    const int result = reader->ReadBytes(out.data(), length);
    return result < 0 ? result : 0;
}

// A string of the data from at up to its terminator (one zero byte, or two
// aligned ones for the UTF-16 encodings 1 and 2), never beyond the data; at
// moves past the terminator.
std::string ReadId3String(const Id3Bytes& data, size_t& at, bool wide) {
    const size_t from = at;
    if (wide) {
        while (at + 1 < data.size() && !(data[at] == 0 && data[at + 1] == 0))
            at += 2;
        const size_t end = at < data.size() ? at : data.size();
        std::string text(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(end));
        at = at + 2 <= data.size() ? at + 2 : data.size();
        return text;
    }
    while (at < data.size() && data[at] != 0)
        ++at;
    std::string text(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(at));
    if (at < data.size()) ++at;
    return text;
}

CByteArray* Id3Array(const Id3Bytes& data, size_t from) {
    const size_t count = from < data.size() ? data.size() - from : 0;
    return new CByteArray(count > 0 ? data.data() + from : nullptr, static_cast<int>(count));
}

int WriteId3Array(CBinaryWriter* writer, CByteArray* array) {
    if (array == nullptr || array->GetLength() == 0) return 0;
    const int result = writer->WriteBytes(array->GetData(), array->GetLength());
    return result < 0 ? result : 0;
}

int WriteId3Text(CBinaryWriter* writer, const std::string& text, int terminator) {
    int result = 0;
    if (!text.empty() && (result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                                      static_cast<int>(text.size()))) < 0)
        return result;
    for (int i = 0; i < terminator; ++i)
        if ((result = writer->WriteByte(0)) < 0) return result;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- frame

int CId3Frame::Read(CId3Tag* tag, CMemoryStream* stream, CId3Frame*& out) {
    out = nullptr;
    if (tag == nullptr || stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int version = tag->GetMajorVersion();
    int idLength = 0;
    if (version == 3 || version == 4)
        idLength = 4;
    else if (version == 2)
        idLength = 3;
    else
        return RESULT_NOT_SUPPORTED;
    uint32_t id = 0;
    for (int i = 0; i < idLength; ++i) {
        const int byte = stream->ReadByte();
        if (byte < 0) return byte;
        // Padding: the frames end here.
        if (byte == 0) return 0;
        id = id << 8 | static_cast<uint32_t>(byte);
    }
    if (idLength == 3) id <<= 8;
    RObject<CId3Frame> frame;
    if (id == CId3AttachedPictureFrame::TypeId)
        frame = new CId3AttachedPictureFrame();
    else if (id == CId3PrivateFrame::TypeId)
        frame = new CId3PrivateFrame();
    else
        frame = new CId3DarkFrame(id);
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    const int result = frame->Read(tag, reader);
    if (result < 0) return result;
    out = frame.SafeAcquire();
    return 0;
}

int CId3Frame::Read(CId3Tag* tag, CBinaryReader* reader) {
    if (tag == nullptr || reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t size = 0;
    int result = 0;
    switch (tag->GetMajorVersion()) {
    case 4:
        result = CId3Tag::ReadInt32(reader, size);
        break;
    case 3:
        result = reader->ReadInt32(&size);
        break;
    case 2: {
        unsigned char bytes[3];
        result = reader->ReadBytes(bytes, 3);
        size = static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
        break;
    }
    default:
        return RESULT_NOT_SUPPORTED;
    }
    if (result < 0) return result;
    if (tag->GetMajorVersion() != 2 && (result = reader->ReadBytes(flags, 2)) < 0) return result;
    if (size > 0x7FFFFFFF) return RESULT_END_OF_STREAM;
    return ReadData(reader, static_cast<int>(size));
}

int CId3Frame::Write(CId3Tag* tag, CBinaryWriter* writer) const {
    if (tag == nullptr || writer == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t id = GetType();
    const uint32_t length = static_cast<uint32_t>(GetLength());
    int result = 0;
    if (tag->GetMajorVersion() == 2) {
        // Three-character IDs and 24-bit sizes, no flags.
        const unsigned char header[6] = {
            static_cast<unsigned char>(id >> 24),    static_cast<unsigned char>(id >> 16),
            static_cast<unsigned char>(id >> 8),     static_cast<unsigned char>(length >> 16),
            static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
        if ((result = writer->WriteBytes(header, 6)) < 0) return result;
    } else {
        if ((result = writer->WriteFour(id)) < 0) return result;
        // ID3v2.3 sizes are plain integers; only ID3v2.4 makes them syncsafe.
        result =
            tag->GetMajorVersion() == 3 ? writer->WriteInt32(length) : CId3Tag::WriteInt32(writer, length);
        if (result < 0) return result;
        if ((result = writer->WriteBytes(flags, 2)) < 0) return result;
    }
    result = WriteData(writer);
    return result < 0 ? result : 0;
}

// ---------------------------------------------------------------- private frame

CId3PrivateFrame::CId3PrivateFrame() : CId3Frame(TypeId) {}

CId3PrivateFrame::~CId3PrivateFrame() {
    ReleaseReference(value);
}

int CId3PrivateFrame::SetIdentifier(const char* text) {
    hasIdentifier = text != nullptr;
    identifier = text != nullptr ? text : "";
    return 0;
}

CByteArray* CId3PrivateFrame::GetValue() const {
    return AddReference(value);
}

int CId3PrivateFrame::GetValue(int64_t& out) const {
    if (value == nullptr) return RESULT_NULL_POINTER;
    if (value->GetLength() < 8) return RESULT_END_OF_STREAM;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | value->GetData(i);
    out = static_cast<int64_t>(bits);
    return 0;
}

int CId3PrivateFrame::SetValue(CByteArray* array) {
    CByteArray* previous = value;
    value = AddReference(array);
    ReleaseReference(previous);
    return 0;
}

int CId3PrivateFrame::SetValue(int64_t number) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(number) >> (56 - 8 * i));
    RObject<CByteArray> array(new CByteArray(bytes, 8));
    return SetValue(array);
}

int CId3PrivateFrame::GetLength() const {
    return (hasIdentifier ? static_cast<int>(identifier.size()) : 0) + 1 +
           (value != nullptr ? value->GetLength() : 0);
}

int CId3PrivateFrame::ReadData(CBinaryReader* reader, int length) {
    Id3Bytes data;
    const int result = ReadId3FrameBytes(reader, length, data);
    if (result < 0) return result;
    size_t at = 0;
    identifier = ReadId3String(data, at, false);
    hasIdentifier = true;
    Console::SystemLog(4, "CId3PrivateFrame::Read: identifier '%s', length: %ld\n", identifier.c_str(),
                       static_cast<long>(data.size() - at));
    RObject<CByteArray> rest(Id3Array(data, at));
    return SetValue(rest);
}

int CId3PrivateFrame::WriteData(CBinaryWriter* writer) const {
    const int result = WriteId3Text(writer, hasIdentifier ? identifier : std::string(), 1);
    return result < 0 ? result : WriteId3Array(writer, value);
}

// ---------------------------------------------------------------- attached picture

CId3AttachedPictureFrame::CId3AttachedPictureFrame() : CId3Frame(TypeId) {}

CId3AttachedPictureFrame::~CId3AttachedPictureFrame() {
    ReleaseReference(value);
}

int CId3AttachedPictureFrame::SetMimeType(const char* text) {
    mimeType = text != nullptr ? text : "";
    return 0;
}

CByteArray* CId3AttachedPictureFrame::GetValue() const {
    return AddReference(value);
}

int CId3AttachedPictureFrame::SetValue(CByteArray* array) {
    CByteArray* previous = value;
    value = AddReference(array);
    ReleaseReference(previous);
    return 0;
}

int CId3AttachedPictureFrame::GetLength() const {
    const int terminator = textEncoding == 1 || textEncoding == 2 ? 2 : 1;
    return 1 + static_cast<int>(mimeType.size()) + 1 + 1 + static_cast<int>(description.size()) + terminator +
           (value != nullptr ? value->GetLength() : 0);
}

int CId3AttachedPictureFrame::ReadData(CBinaryReader* reader, int length) {
    Id3Bytes data;
    const int result = ReadId3FrameBytes(reader, length, data);
    if (result < 0) return result;
    // A frame too short for its fixed fields is read as far as it goes.
    size_t at = 0;
    textEncoding = data.empty() ? 0 : data[at++];
    // ISO-8859-1 and UTF-8 end their strings with one zero byte, UTF-16 with two.
    if (textEncoding > 3) {
        Console::SystemLog(1, "CId3AttachedPictureFrame::Read: unsupported text encoding (%d)\n",
                           textEncoding);
        return RESULT_NOT_SUPPORTED;
    }
    mimeType = ReadId3String(data, at, false);
    pictureType = at < data.size() ? data[at++] : DefaultPictureType;
    description = ReadId3String(data, at, textEncoding == 1 || textEncoding == 2);
    Console::SystemLog(4, "CId3AttachedPictureFrame::Read: MIME '%s', length: %ld\n", mimeType.c_str(),
                       static_cast<long>(data.size() - at));
    RObject<CByteArray> picture(Id3Array(data, at));
    return SetValue(picture);
}

int CId3AttachedPictureFrame::WriteData(CBinaryWriter* writer) const {
    int result = 0;
    if ((result = writer->WriteByte(textEncoding)) < 0) return result;
    if ((result = WriteId3Text(writer, mimeType, 1)) < 0) return result;
    if ((result = writer->WriteByte(pictureType)) < 0) return result;
    if ((result = WriteId3Text(writer, description, textEncoding == 1 || textEncoding == 2 ? 2 : 1)) < 0)
        return result;
    return WriteId3Array(writer, value);
}

// ---------------------------------------------------------------- dark frame

CId3DarkFrame::CId3DarkFrame(uint32_t id) : CId3Frame(id) {}

CId3DarkFrame::~CId3DarkFrame() {
    ReleaseReference(data);
}

CByteArray* CId3DarkFrame::GetData() const {
    return AddReference(data);
}

int CId3DarkFrame::SetData(CByteArray* value) {
    CByteArray* previous = data;
    data = AddReference(value);
    ReleaseReference(previous);
    return 0;
}

int CId3DarkFrame::GetLength() const {
    return data != nullptr ? data->GetLength() : 0;
}

int CId3DarkFrame::ReadData(CBinaryReader* reader, int length) {
    Id3Bytes bytes;
    const int result = ReadId3FrameBytes(reader, length, bytes);
    if (result < 0) return result;
    RObject<CByteArray> array(Id3Array(bytes, 0));
    return SetData(array);
}

int CId3DarkFrame::WriteData(CBinaryWriter* writer) const {
    return WriteId3Array(writer, data);
}

} // namespace Orvelle::Kiv
