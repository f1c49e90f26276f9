#include "Media/Metadata/CGxfUserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSample.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataElementList.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "RObject.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint16_t VbiSignature = 0x8553;
constexpr uint32_t Field1 = FourCharCode("c618");
constexpr uint32_t Field2 = FourCharCode("c628");

int SetUnit(CMpeg2VideoCodingUnit* unit, CByteArray* bytes) {
    unit->SetUnitType(CMpeg2UserData::UserDataStartCode);
    const int result = unit->SetBuffer(bytes);
    return result < 0 ? result : RESULT_OK;
}

RObject<CBinaryReader> ReaderOf(CMpeg2VideoCodingUnit* unit) {
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr) bytes = new CByteArray(0);
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    return RObject<CBinaryReader>(new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian));
}

void Nibbles(const CC608Metadata* pair, unsigned char* out) {
    if (pair == nullptr || !pair->IsValid()) {
        memset(out, 0x40, 4);
        return;
    }
    uint8_t c1 = 0, c2 = 0;
    pair->GetData(c1, c2);
    out[0] = static_cast<unsigned char>(0x80 | (c1 & 0x0F));
    out[1] = static_cast<unsigned char>(0x80 | (c1 >> 4));
    out[2] = static_cast<unsigned char>(0x80 | (c2 & 0x0F));
    out[3] = static_cast<unsigned char>(0x80 | (c2 >> 4));
}

uint8_t Low(uint8_t byte) {
    return (byte & 0x80) != 0 ? (byte & 0x0F) : 0;
}

} // namespace

// ---- one VBI line

CGxfVbiLineUserData::CGxfVbiLineUserData() : CMpeg2UserData(TypeId) {}

CGxfVbiLineUserData::~CGxfVbiLineUserData() {
    ReleaseReference(line);
}

CMetadataElement* CGxfVbiLineUserData::GetElement() {
    return AddReference(static_cast<CMetadataElement*>(line));
}

int CGxfVbiLineUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (line != nullptr && line->GetType() == typeId)
        out = AddReference(static_cast<CMetadataElement*>(line));
    return RESULT_OK;
}

int CGxfVbiLineUserData::GetLength() {
    return line != nullptr ? line->GetLength() + 8 : 0;
}

int CGxfVbiLineUserData::Read(CBinaryReader* reader, int) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    ReleaseReference(line);
    line = nullptr;
    RObject<CVbiLine> made;
    switch (type) {
    case FourCharCode("vbi6"):
        made = new CVbiC608Line();
        break;
    case FourCharCode("vbit"):
        made = new CVbiVitcLine();
        break;
    case FourCharCode("vbi_"):
        made = new CVbiDarkLine();
        break;
    default:
        Console::SystemLog(1, "CGxfVbiLineUserData::Read: unsupported Vbi type '%d'\n",
                           static_cast<int>(type));
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = CMetadataElementList::ReadBody(reader, length, made.ObjectPointer())) < 0) return result;
    line = made.SafeAcquire();
    return RESULT_OK;
}

int CGxfVbiLineUserData::Write(CBinaryWriter* writer) {
    return CMetadataElementList::WriteRecord(writer, line);
}

int CGxfVbiLineUserData::Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (line == nullptr) return RESULT_NULL_POINTER;
    const int height = properties != nullptr ? properties->GetHeight() : 0;
    int field = 0, relative = 0;
    int result = CVbiLine::GetRelativeLineNumber(height, line->GetLineNumber(), field, relative);
    if (result < 0) return result;
    const int pixels = line->GetPixelFormat();
    uint8_t format = 0;
    if (pixels == 4) format = field == 2 ? 6 : field == 1 ? 5 : 0;
    if (pixels == 5) format = field == 2 ? 2 : field == 1 ? 1 : 0;
    unsigned char samples[SampleCount] = {};
    CByteArray* raw = nullptr;
    if ((result = line->GetLineData(raw)) < 0 && result != RESULT_NULL_POINTER) return result;
    RObject<CByteArray> data(raw);
    if (data != nullptr) memcpy(samples, data->GetData(), std::min(data->length, SampleCount));
    // 0x00 and 0xFF are the start code and fill bytes of the stream around.
    for (unsigned char& sample : samples)
        sample = sample == 0x00 ? 0x01 : sample == 0xFF ? 0xFE : sample;
    RObject<CByteArray> bytes(new CByteArray(UnitLength));
    RObject<CMemoryStream> stream(new CMemoryStream(bytes.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian));
    result = writer->WriteInt32(TypeId);
    if (result >= 0) result = writer->WriteInt16(VbiSignature);
    if (result >= 0) result = writer->WriteInt16(static_cast<uint16_t>(relative));
    if (result >= 0) result = writer->WriteByte(format);
    if (result >= 0) result = writer->WriteBytes(samples, SampleCount);
    if (result < 0) return result;
    return SetUnit(unit, bytes.ObjectPointer());
}

int CGxfVbiLineUserData::Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryReader> reader = ReaderOf(unit);
    uint32_t identifier = 0;
    int result = reader->ReadInt32(&identifier);
    if (result < 0) return result;
    if (identifier != TypeId) {
        Console::SystemLog(1, "CGxfVbiLineUserData::Detach: unsupported GXF identifier\n");
        return RESULT_NOT_SUPPORTED;
    }
    uint16_t signature = 0, relative = 0;
    uint8_t format = 0;
    if ((result = reader->ReadInt16(&signature)) < 0) return result;
    if (signature != VbiSignature) return RESULT_ERROR;
    if ((result = reader->ReadInt16(&relative)) < 0) return result;
    if ((result = reader->ReadByte(&format)) < 0) return result;
    RObject<CByteArray> samples(new CByteArray(SampleCount));
    if ((result = reader->ReadBytes(samples->GetData(), SampleCount)) < 0) return result;
    const int height = properties != nullptr ? properties->GetHeight() : 0;
    const int lines = CVbiLine::GetLinesPerFrame(height);
    const int field = (format == 1 || format == 5) ? 1 : (format == 2 || format == 6) ? 2 : 0;
    int absolute = 0;
    if ((result = CVbiLine::GetAbsoluteLineNumber(height, field, relative, absolute)) < 0) return result;
    const int pixels = (format == 1 || format == 2) ? 5 : 4;
    result = CVbiLine::Create(lines, true, absolute, SampleCount, pixels, samples.ObjectPointer(), line);
    return result < 0 ? result : RESULT_OK;
}

// ---- CEA-608 pairs

CGxfC608UserData::CGxfC608UserData() : CMpeg2UserData(TypeId) {}

CGxfC608UserData::~CGxfC608UserData() {
    ReleaseReference(field1);
    ReleaseReference(field2);
}

CList<CMetadataElement>* CGxfC608UserData::GetElements() {
    auto* list = new CList<CMetadataElement>();
    if (field1 != nullptr) list->Add(field1);
    if (field2 != nullptr) list->Add(field2);
    return list;
}

int CGxfC608UserData::AddElement(CMetadataElement* element) {
    auto* pair = dynamic_cast<CC608Metadata*>(element);
    if (pair == nullptr || (pair->GetType() != Field1 && pair->GetType() != Field2))
        return RESULT_NOT_SUPPORTED;
    CC608Metadata*& slot = pair->GetType() == Field1 ? field1 : field2;
    AddReference(pair);
    ReleaseReference(slot);
    slot = pair;
    return RESULT_OK;
}

int CGxfC608UserData::Insert(CMetadataElement* element) {
    const int result = AddElement(element);
    return result < 0 ? result : RESULT_OK;
}

int CGxfC608UserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId == Field1) {
        out = AddReference(static_cast<CMetadataElement*>(field1));
        return RESULT_OK;
    }
    if (typeId == Field2) {
        out = AddReference(static_cast<CMetadataElement*>(field2));
        return RESULT_OK;
    }
    return 1;
}

int CGxfC608UserData::GetLength() {
    int length = 0;
    for (CC608Metadata* pair : {field1, field2})
        if (pair != nullptr) length += pair->GetLength() + 8;
    return length;
}

int CGxfC608UserData::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ReleaseReference(field1);
    ReleaseReference(field2);
    field1 = field2 = nullptr;
    while (count > 0) {
        uint32_t type = 0;
        int result = reader->ReadFour(&type);
        if (result < 0) return result;
        if (type != Field1 && type != Field2) return RESULT_OK;
        int32_t length = 0;
        if ((result = reader->ReadInt32(&length)) < 0) return result;
        RObject<CC608Metadata> pair(new CC608Metadata(type));
        if ((result = CMetadataElementList::ReadBody(reader, length, pair.ObjectPointer())) < 0)
            return result;
        AddElement(pair.ObjectPointer());
        count -= length + 8;
    }
    return RESULT_OK;
}

int CGxfC608UserData::Write(CBinaryWriter* writer) {
    int result = CMetadataElementList::WriteRecord(writer, field1);
    if (result >= 0) result = CMetadataElementList::WriteRecord(writer, field2);
    return result;
}

int CGxfC608UserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[UnitLength] = {0x73, 0x52, 0x21, 0x07};
    Nibbles(field1, bytes + 4);
    Nibbles(field2, bytes + 8);
    RObject<CByteArray> array(new CByteArray(bytes, UnitLength));
    return SetUnit(unit, array.ObjectPointer());
}

int CGxfC608UserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryReader> reader = ReaderOf(unit);
    uint32_t identifier = 0;
    int result = reader->ReadInt32(&identifier);
    if (result < 0) return result;
    if (identifier != TypeId) {
        Console::SystemLog(1, "CGxfC608UserData::Detach: unsupported GXF OEM/caption identifier\n");
        return RESULT_NOT_SUPPORTED;
    }
    for (uint32_t type : {Field1, Field2}) {
        unsigned char d[4];
        if ((result = reader->ReadBytes(d, 4)) < 0) return result;
        RObject<CC608Metadata> pair(new CC608Metadata(type));
        const uint8_t c1 = static_cast<uint8_t>(Low(d[0]) | Low(d[1]) << 4);
        const uint8_t c2 = static_cast<uint8_t>(Low(d[2]) | Low(d[3]) << 4);
        if ((result = pair->SetData(c1, c2)) < 0) return result;
        AddElement(pair.ObjectPointer());
    }
    return RESULT_OK;
}

// ---- the lines of one picture

CGxfVbiMetadata::CGxfVbiMetadata() : CMetadataElement(TypeId) {}

CGxfVbiMetadata::~CGxfVbiMetadata() = default;

CList<CMetadataElement>* CGxfVbiMetadata::GetElements() {
    return lines.Copy();
}

int CGxfVbiMetadata::AddElement(CMetadataElement* element) {
    if (dynamic_cast<CGxfVbiLineUserData*>(element) == nullptr) return RESULT_NOT_SUPPORTED;
    return lines.Add(element);
}

bool CGxfVbiMetadata::RemoveElement(CMetadataElement* element) {
    return lines.Remove(element);
}

int CGxfVbiMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId != FourCharCode("c608") && typeId != Field1 && typeId != Field2 &&
        typeId != FourCharCode("c638"))
        return RESULT_OK;
    for (int i = 0; i < lines.GetCount(); ++i) {
        RObject<CMetadataElement> held = lines.Get(i);
        RObject<CMetadataElement> line(held->GetElement());
        if (line == nullptr || line->GetType() != FourCharCode("vbi6")) continue;
        return line->Extract(typeId, out);
    }
    return RESULT_OK;
}

int CGxfVbiMetadata::GetLength() {
    return lines.GetLength();
}

int CGxfVbiMetadata::Read(CBinaryReader* reader, int count) {
    return lines.Read(reader, count, [](uint32_t type) -> CMetadataElement* {
        if (type == CGxfVbiLineUserData::TypeId) return new CGxfVbiLineUserData();
        Console::SystemLog(1, "CGxfVbiMetadata::Read: unsupported '%08x'\n", type);
        return nullptr;
    });
}

int CGxfVbiMetadata::Write(CBinaryWriter* writer) {
    return lines.Write(writer);
}

int CGxfVbiMetadata::Detach(CMediaProperties* properties, CMediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (!sample->HasDataReference()) return RESULT_OK;
    RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_OK;
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    int result = unit->Read(locked->GetData(), locked->GetLength(), false);
    if (result < 0) return result;
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (video == nullptr) return RESULT_TYPE_MISMATCH;
    result = Detach(video, unit.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CGxfVbiMetadata::Detach(CVideoProperties* properties, CMpeg2VideoAccessUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < unit->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> coding = unit->GetCodingUnit(i);
        if (coding == nullptr || coding->GetUnitType() != CMpeg2UserData::UserDataStartCode) continue;
        RObject<CBinaryReader> reader = ReaderOf(coding.ObjectPointer());
        uint32_t identifier = 0;
        int result = reader->ReadInt32(&identifier);
        if (result < 0) return result;
        if (identifier != CGxfVbiLineUserData::TypeId) continue;
        RObject<CGxfVbiLineUserData> line(new CGxfVbiLineUserData());
        if ((result = line->Detach(properties, coding.ObjectPointer())) < 0) return result;
        if ((result = lines.Add(line.ObjectPointer())) < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
