#include "Media/Mxf/CMxfMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// The bytes behind the element's buffer data reference; null when there are none.
RObject<CByteArray> BufferOf(const CMetadataElement* element, int& length) {
    length = 0;
    RObject<CBufferDataReference> reference(
        element->GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    if (reference == nullptr) return RObject<CByteArray>();
    RObject<CByteArray> bytes(reference->GetBuffer());
    if (bytes == nullptr) return bytes;
    length = std::min(reference->GetLength(), bytes->GetLength());
    return bytes;
}

// A reader over the first length bytes of the array.
struct ArrayReader {
    ArrayReader(CByteArray* bytes, int length)
        : stream(new CMemoryStream(bytes, 0, length)), reader(stream, CBinary::BigEndian) {}
    RObject<CMemoryStream> stream;
    CBinaryReader reader;
    int64_t Left() { return stream->GetLength() - stream->GetPosition(); }
};

// A new array of size bytes installed as the element's buffer data
// reference, with a writer over it.
struct ArrayWriter {
    ArrayWriter(CMetadataElement* element, int size)
        : bytes(new CByteArray(size)), stream(new CMemoryStream(bytes, 0, size)),
          writer(stream, CBinary::BigEndian) {
        RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
        element->SetDataReference(reference);
    }
    RObject<CByteArray> bytes;
    RObject<CMemoryStream> stream;
    CBinaryWriter writer;
};

// The held frame element itself when its type is asked, else what it gives out.
int ExtractFrom(CMetadataElement* held, uint32_t typeId, CMetadataElement*& out) {
    if (held == nullptr) return RESULT_OK;
    if (held->GetType() == typeId) {
        out = AddReference(held);
        return RESULT_OK;
    }
    return held->Extract(typeId, out);
}

int CheckVideo(CMediaProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (!properties->IsType(CVideoProperties::TypeId)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return RESULT_OK;
}

// Skips the rest of an entry's array; an array smaller than what was read is damaged.
int SkipRest(ArrayReader& in, uint32_t a, uint32_t b, int64_t taken) {
    const int64_t rest = static_cast<int64_t>(a) * b - taken;
    if (rest < 0 || rest > in.Left()) return RESULT_FORMAT_ERROR;
    return rest > 0 ? in.reader.Skip(rest) : RESULT_OK;
}

int ReadRecordHeader(CBinaryReader* reader, int count, uint32_t& type, uint32_t& length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = reader->ReadFour(&type);
    if (result >= 0) result = reader->ReadInt32(&length);
    if (result < 0) return result;
    if (length > static_cast<uint32_t>(count - 8)) return RESULT_FORMAT_ERROR;
    return RESULT_OK;
}

int WriteRecord(CBinaryWriter* writer, CMetadataElement* element) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (element == nullptr) return RESULT_OK;
    int result = writer->WriteFour(element->GetType());
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()));
    if (result >= 0) result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

} // namespace

// Time code kinds

CMxfHeldTimeCode::CMxfHeldTimeCode(uint32_t typeId, const char* readMessage)
    : CMetadataElement(typeId), readMessage(readMessage) {}

CMxfHeldTimeCode::~CMxfHeldTimeCode() = default;

CMetadataElement* CMxfHeldTimeCode::GetElement() {
    return element.SafeAcquire();
}

int CMxfHeldTimeCode::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (element == nullptr) return RESULT_NULL_POINTER;
    if (element->GetType() == typeId) out = element.SafeAcquire();
    return RESULT_OK;
}

int CMxfHeldTimeCode::GetLength() {
    return element != nullptr ? element->GetLength() + 8 : 0;
}

int CMxfHeldTimeCode::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0, length = 0;
    int result = ReadRecordHeader(reader, count, type, length);
    if (result < 0) return result;
    element = nullptr;
    if (type != FourCharCode("vtc1") && type != FourCharCode("vtc2") && type != FourCharCode("ltc ")) {
        const char text[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        Console::SystemLog(1, readMessage, text);
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CTimeCodeMetadata> made(new CTimeCodeMetadata(type));
    if ((result = made->Read(reader, static_cast<int>(length))) < 0) return result;
    element = made;
    return RESULT_OK;
}

int CMxfHeldTimeCode::Write(CBinaryWriter* writer) {
    return WriteRecord(writer, element);
}

CMxfTimeCodeMetadata::CMxfTimeCodeMetadata(const CTimeCode& timeCode)
    : CMxfHeldTimeCode(TypeId, "CMxfTimeCodeMetadata::Read: unsupported element type '%s'\n") {
    element = new CTimeCodeMetadata(FourCharCode("ltc "));
    element->SetTimeCode(timeCode);
}

CMxfSystemItemTimeCode::CMxfSystemItemTimeCode(const MxfUL& key)
    : CMxfHeldTimeCode(TypeId, "CMxfSystemItemTimeCode::Read: unsupported element type '%s'\n"), key(key) {}

int CMxfSystemItemTimeCode::Decode(CMediaProperties*) {
    int length = 0;
    RObject<CByteArray> bytes = BufferOf(this, length);
    if (bytes == nullptr) return RESULT_OK;
    CTimeCode code;
    if (key == MXF_SDTI_CP_SYSTEM_METADATA_ELEMENT) {
        RObject<CMxfSdtiSystemMetadataElement> item(new CMxfSdtiSystemMetadataElement());
        int result = item->ReadValue(bytes);
        if (result >= 0) result = item->GetTimeCode(code);
        if (result < 0) return result;
    } else if (key == MXF_GC_SYSTEM_SCHEME1_FIRST_ELEMENT) {
        RObject<CMxfSystemScheme1Element> item(new CMxfSystemScheme1Element(key));
        int result = item->ReadValue(bytes);
        if (result >= 0) result = item->GetTimeCode(code);
        if (result < 0) return result;
    }
    element = new CTimeCodeMetadata(FourCharCode("vtc1"));
    element->SetTimeCode(code);
    return RESULT_OK;
}

// ANC

CMxfAncillaryMetadata::CMxfAncillaryMetadata()
    : CMetadataElement(TypeId), element(new CAncillaryMetadata()) {}

CMxfAncillaryMetadata::~CMxfAncillaryMetadata() = default;

CMetadataElement* CMxfAncillaryMetadata::GetElement() {
    return element.SafeAcquire();
}

int CMxfAncillaryMetadata::SetElement(CMetadataElement* value) {
    if (value == nullptr || value->GetType() != FourCharCode("anc ")) return RESULT_NOT_IMPLEMENTED;
    element = RObject<CAncillaryMetadata>(static_cast<CAncillaryMetadata*>(AddReference(value)));
    return RESULT_OK;
}

int CMxfAncillaryMetadata::Insert(CMetadataElement* value) {
    return SetElement(value);
}

int CMxfAncillaryMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    return ExtractFrom(element, typeId, out);
}

int CMxfAncillaryMetadata::Decode(CMediaProperties* properties) {
    int result = CheckVideo(properties);
    if (result < 0) return result;
    int length = 0;
    RObject<CByteArray> bytes = BufferOf(this, length);
    if (bytes == nullptr || length == 0) return RESULT_OK;
    ArrayReader in(bytes, length);
    uint16_t count = 0;
    if ((result = in.reader.ReadInt16(&count)) < 0) return result;
    element->ClearPackets();
    for (int i = 0; i < count; ++i) {
        uint16_t line = 0, samples = 0;
        uint8_t wrapping = 0, coding = 0, did = 0, sdid = 0, dc = 0;
        uint32_t arrayCount = 0, arraySize = 0;
        if ((result = in.reader.ReadInt16(&line)) < 0 || (result = in.reader.ReadByte(&wrapping)) < 0)
            return result;
        int code = 0;
        if (wrapping >= 1 && wrapping <= 4)
            code = 0;
        else if (wrapping >= 0x11 && wrapping <= 0x14)
            code = 2;
        else {
            Console::SystemLog(1, "CMxfAncillaryMetadata::Decode: unsupported wrapping type (%d)\n",
                               wrapping);
            return RESULT_NOT_SUPPORTED;
        }
        if ((result = in.reader.ReadByte(&coding)) < 0 || (result = in.reader.ReadInt16(&samples)) < 0)
            return result;
        if (coding == 4)
            code += 1;
        else if (coding != 5) {
            Console::SystemLog(1, "CMxfAncillaryMetadata::Decode: unsupported sample coding (%d)\n", coding);
            return RESULT_NOT_SUPPORTED;
        }
        if ((result = in.reader.ReadInt32(&arrayCount)) < 0 ||
            (result = in.reader.ReadInt32(&arraySize)) < 0 || (result = in.reader.ReadByte(&did)) < 0 ||
            (result = in.reader.ReadByte(&sdid)) < 0 || (result = in.reader.ReadByte(&dc)) < 0)
            return result;
        RObject<CByteArray> words(new CByteArray(dc));
        if (dc > 0 && (result = in.reader.ReadBytes(words->GetData(), dc)) < 0) return result;
        if ((result = SkipRest(in, arrayCount, arraySize, dc + 3)) < 0) return result;
        if ((result = element->AddPacket(line, code, did, sdid, dc, words, 0)) < 0) return result;
    }
    return RESULT_OK;
}

int CMxfAncillaryMetadata::Encode(CMediaProperties*) {
    struct Packet {
        int line;
        bool field, field1;
        int code;
        uint8_t did, sdid, dc;
        RObject<CByteArray> words;
    };
    std::vector<Packet> packets;
    int64_t total = 2;
    element->ResetPackets();
    while (element->MoveNextPacket()) {
        Packet p{};
        CByteArray* words = nullptr;
        uint16_t checksum = 0;
        const int result = element->GetCurrentPacket(p.line, p.field, p.field1, p.code, p.did, p.sdid, p.dc,
                                                     words, checksum);
        p.words = words;
        if (result < 0) return result;
        total += 17 + p.dc;
        packets.push_back(std::move(p));
    }
    const int fill = static_cast<int>((4 - total % 4) % 4);
    if (packets.size() > 0xFFFF || total + fill > INT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ArrayWriter out(this, static_cast<int>(total + fill));
    CBinaryWriter& w = out.writer;
    int result = w.WriteInt16(static_cast<uint16_t>(packets.size()));
    for (size_t i = 0; i < packets.size() && result >= 0; ++i) {
        const Packet& p = packets[i];
        const uint8_t wrapping = !p.field ? 1 : p.field1 ? 2 : 3;
        const uint32_t arrayCount = p.dc + 3u + (i + 1 == packets.size() ? fill : 0);
        if ((result = w.WriteInt16(static_cast<uint16_t>(p.line))) < 0 ||
            (result = w.WriteByte(wrapping)) < 0 || (result = w.WriteByte((p.code & 1) != 0 ? 4 : 5)) < 0 ||
            (result = w.WriteInt16(static_cast<uint16_t>(p.dc + 3))) < 0 ||
            (result = w.WriteInt32(arrayCount)) < 0 || (result = w.WriteInt32(1)) < 0 ||
            (result = w.WriteByte(p.did)) < 0 || (result = w.WriteByte(p.sdid)) < 0 ||
            (result = w.WriteByte(p.dc)) < 0)
            break;
        if (p.dc > 0 && p.words != nullptr) {
            if (p.words->GetLength() < p.dc) return RESULT_FORMAT_ERROR;
            result = w.WriteBytes(p.words->GetData(), p.dc);
        }
    }
    for (int i = 0; i < fill && result >= 0; ++i)
        result = w.WriteByte(0);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAncillaryMetadata::GetLength() {
    return element != nullptr ? element->GetLength() + 8 : 0;
}

int CMxfAncillaryMetadata::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0, length = 0;
    int result = ReadRecordHeader(reader, count, type, length);
    if (result < 0) return result;
    if (type != FourCharCode("anc ")) {
        Console::SystemLog(1, "CMxfAncillaryMetadata::Read: unexpected type\n");
        return RESULT_ERROR;
    }
    RObject<CAncillaryMetadata> made(new CAncillaryMetadata());
    element = made;
    return made->Read(reader, count - 8);
}

int CMxfAncillaryMetadata::Write(CBinaryWriter* writer) {
    return WriteRecord(writer, element);
}

// VBI

CMxfVbiMetadata::CMxfVbiMetadata() : CMetadataElement(TypeId), element(new CVbiMetadata()) {}

CMxfVbiMetadata::~CMxfVbiMetadata() = default;

CMetadataElement* CMxfVbiMetadata::GetElement() {
    return element.SafeAcquire();
}

int CMxfVbiMetadata::SetElement(CMetadataElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMxfVbiMetadata::Insert(CMetadataElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMxfVbiMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    return ExtractFrom(element, typeId, out);
}

int CMxfVbiMetadata::Decode(CMediaProperties* properties) {
    int result = CheckVideo(properties);
    if (result < 0) return result;
    int length = 0;
    RObject<CByteArray> bytes = BufferOf(this, length);
    if (bytes == nullptr || length == 0) return RESULT_OK;
    ArrayReader in(bytes, length);
    uint16_t count = 0;
    if ((result = in.reader.ReadInt16(&count)) < 0) return result;
    element->ClearLines();
    const int lines = CVbiLine::GetLinesPerFrame(static_cast<CVideoProperties*>(properties)->GetHeight());
    for (int i = 0; i < count; ++i) {
        uint16_t line = 0, samples = 0;
        uint8_t wrapping = 0, coding = 0;
        uint32_t a = 0, b = 0;
        if ((result = in.reader.ReadInt16(&line)) < 0 || (result = in.reader.ReadByte(&wrapping)) < 0)
            return result;
        if (wrapping < 1 || wrapping > 4) {
            Console::SystemLog(1, "CMxfVbiMetadata::Decode: unsupported wrapping type (%d)\n", wrapping);
            return RESULT_NOT_SUPPORTED;
        }
        if ((result = in.reader.ReadByte(&coding)) < 0 || (result = in.reader.ReadInt16(&samples)) < 0)
            return result;
        if (coding != 4 && coding != 5) {
            Console::SystemLog(1, "CMxfVbiMetadata::Decode: unsupported sample coding (%d)\n", coding);
            return RESULT_NOT_SUPPORTED;
        }
        if ((result = in.reader.ReadInt32(&a)) < 0 || (result = in.reader.ReadInt32(&b)) < 0) return result;
        if (samples > in.Left()) return RESULT_END_OF_STREAM;
        RObject<CByteArray> data(new CByteArray(samples));
        if (samples > 0 && (result = in.reader.ReadBytes(data->GetData(), samples)) < 0) return result;
        if ((result = SkipRest(in, a, b, samples)) < 0) return result;
        if ((result = element->AddVbiLine(data, lines, true, line, samples, coding)) < 0) return result;
    }
    return RESULT_OK;
}

int CMxfVbiMetadata::Encode(CMediaProperties*) {
    struct Line {
        int number, width, format;
        bool interlaced;
        RObject<CByteArray> data;
    };
    std::vector<Line> lines;
    int64_t total = 2;
    element->ResetLines();
    while (element->MoveNextLine()) {
        CVbiLine* current = nullptr;
        int result = element->GetCurrentLine(current);
        RObject<CVbiLine> line(current);
        if (result < 0) return result;
        CByteArray* data = nullptr;
        result = line->GetLineData(data);
        Line l{line->GetLineNumber(), line->GetLineWidth(), line->GetPixelFormat(), line->IsInterlaced(),
               RObject<CByteArray>(data)};
        if (result < 0) return result;
        if (l.format != 4 && l.format != 5) {
            Console::SystemLog(1, "CMxfVbiMetadata::Encode: unsupported pixel format\n");
            return RESULT_NOT_SUPPORTED;
        }
        total += 14 + (l.data != nullptr ? l.data->GetLength() : 0);
        lines.push_back(std::move(l));
    }
    const int fill = static_cast<int>((4 - total % 4) % 4);
    if (lines.size() > 0xFFFF || total + fill > INT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ArrayWriter out(this, static_cast<int>(total + fill));
    CBinaryWriter& w = out.writer;
    int result = w.WriteInt16(static_cast<uint16_t>(lines.size()));
    for (size_t i = 0; i < lines.size() && result >= 0; ++i) {
        const Line& l = lines[i];
        const int bytes = l.data != nullptr ? l.data->GetLength() : 0;
        const uint32_t size = static_cast<uint32_t>(bytes) + (i + 1 == lines.size() ? fill : 0);
        if ((result = w.WriteInt16(static_cast<uint16_t>(l.number))) < 0 ||
            (result = w.WriteByte(l.interlaced ? 1 : 4)) < 0 ||
            (result = w.WriteByte(static_cast<uint8_t>(l.format))) < 0 ||
            (result = w.WriteInt16(static_cast<uint16_t>(l.width))) < 0 || (result = w.WriteInt32(1)) < 0 ||
            (result = w.WriteInt32(size)) < 0)
            break;
        if (bytes > 0) result = w.WriteBytes(l.data->GetData(), bytes);
    }
    for (int i = 0; i < fill && result >= 0; ++i)
        result = w.WriteByte(0);
    return result < 0 ? result : RESULT_OK;
}

int CMxfVbiMetadata::GetLength() {
    return element != nullptr ? element->GetLength() + 8 : 0;
}

int CMxfVbiMetadata::Read(CBinaryReader* reader, int count) {
    uint32_t type = 0, length = 0;
    int result = ReadRecordHeader(reader, count, type, length);
    if (result < 0) return result;
    RObject<CVbiMetadata> made(new CVbiMetadata());
    element = made;
    return made->Read(reader, count - 8);
}

int CMxfVbiMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteFour(FourCharCode("vbi "));
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()));
    if (result >= 0) result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
