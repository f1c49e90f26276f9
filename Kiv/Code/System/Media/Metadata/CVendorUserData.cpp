#include "Media/Metadata/CVendorUserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "RObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Field1 = FourCharCode("c618");
constexpr uint32_t Field2 = FourCharCode("c628");
constexpr uint32_t Ltc = FourCharCode("ltc ");
constexpr uint32_t Vbi = FourCharCode("vbi ");
constexpr uint32_t OmneonIdentifier = 0x00D02801;
// Field-2 lines of the mask are counted on from field 1 by this much.
constexpr int SecondFieldOffset = 243;

RObject<CBinaryReader> ReaderOf(CMpeg2VideoCodingUnit* unit, int& length) {
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr) bytes = new CByteArray(0);
    length = bytes->length;
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    return RObject<CBinaryReader>(new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian));
}

struct Writer {
    explicit Writer(int length) : bytes(new CByteArray(length)) {
        bytes->Clear();
        RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
        writer = new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian);
    }
    int Hand(CMpeg2VideoCodingUnit* unit) {
        unit->SetUnitType(CMpeg2UserData::UserDataStartCode);
        const int result = unit->SetBuffer(bytes.ObjectPointer());
        return result < 0 ? result : RESULT_OK;
    }
    RObject<CByteArray> bytes;
    RObject<CBinaryWriter> writer;
};

} // namespace

// ---- Omneon

COmneonUserData::COmneonUserData() : CMpeg2UserData(TypeId) {}

int COmneonUserData::AddElement(CMetadataElement* element) {
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    const uint32_t type = element->GetType();
    if (type != Field1 && type != Field2 && type != Ltc && type != Vbi) return RESULT_NOT_SUPPORTED;
    return children.Add(element);
}

int COmneonUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    CMetadataElement* found = children.First(typeId);
    if (found == nullptr) return 1;
    out = found;
    return RESULT_OK;
}

int COmneonUserData::Read(CBinaryReader* reader, int count) {
    return children.Read(reader, count, [](uint32_t type) -> CMetadataElement* {
        if (type == Field1 || type == Field2) return new CC608Metadata(type);
        if (type == Ltc || type == FourCharCode("vtc1") || type == FourCharCode("vtc2"))
            return new CTimeCodeMetadata(type);
        if (type == Vbi) return new CVbiMetadata();
        return nullptr;
    });
}

int COmneonUserData::GetNativeLength() {
    RObject<CMetadataElement> vbi;
    for (int i = 0; i < children.GetCount(); ++i) {
        RObject<CMetadataElement> child = children.Get(i);
        if (child->GetType() == Vbi) vbi = child;
    }
    if (vbi == nullptr) return 17;
    int length = 26;
    RObject<CList<CMetadataElement>> lines(vbi->GetElements());
    for (int i = 0; lines != nullptr && i < lines->GetCount(); ++i) {
        RObject<CMetadataElement> line = lines->Get(i);
        if (auto* held = dynamic_cast<CVbiLine*>(line.ObjectPointer())) length += held->GetLineWidth();
    }
    return length;
}

int COmneonUserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char nibbles[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t flags = 0xFF;
    uint8_t pairs[2][2] = {{0xFF, 0xFF}, {0xFF, 0xFF}};
    RObject<CMetadataElement> vbi;
    for (int i = 0; i < children.GetCount(); ++i) {
        RObject<CMetadataElement> child = children.Get(i);
        const uint32_t type = child->GetType();
        if (type == Ltc) {
            uint8_t time[4];
            static_cast<CTimeCodeMetadata*>(child.ObjectPointer())
                ->GetTimeCode(time[3], time[2], time[1], time[0]);
            for (int k = 0; k < 8; ++k) {
                const uint8_t nibble = (k % 2 == 0) ? (time[k / 2] & 0x0F) : (time[k / 2] >> 4);
                nibbles[k] = nibble == 0 ? 0x01 : nibble;
                if (nibble == 0)
                    flags |= static_cast<uint8_t>(1 << k);
                else
                    flags &= static_cast<uint8_t>(~(1 << k));
            }
        } else if (type == Field1 || type == Field2) {
            uint8_t* pair = pairs[type == Field1 ? 0 : 1];
            static_cast<CC608Metadata*>(child.ObjectPointer())->GetData(pair[0], pair[1]);
            for (int k = 0; k < 2; ++k)
                if (pair[k] == 0x00) pair[k] = 0x80;
        } else if (type == Vbi) {
            vbi = child;
        }
    }
    Writer out(GetNativeLength());
    CBinaryWriter* w = out.writer.ObjectPointer();
    int result = w->WriteInt32(OmneonIdentifier);
    if (result >= 0) result = w->WriteBytes(nibbles, 8);
    if (result >= 0) result = w->WriteByte(flags);
    for (const auto& pair : pairs)
        if (result >= 0) result = w->WriteBytes(pair, 2);
    if (result >= 0 && vbi != nullptr) {
        uint32_t mask = 0;
        std::vector<RObject<CByteArray>> data;
        RObject<CList<CMetadataElement>> lines(vbi->GetElements());
        for (int i = 0; lines != nullptr && i < lines->GetCount(); ++i) {
            RObject<CMetadataElement> line = lines->Get(i);
            auto* held = dynamic_cast<CVbiLine*>(line.ObjectPointer());
            if (held == nullptr) continue;
            const int number = held->GetLineNumber();
            const int bit = number <= 242 ? number : number - SecondFieldOffset;
            if (bit >= 0 && bit < 24) mask |= 1u << bit;
            CByteArray* raw = nullptr;
            held->GetLineData(raw);
            RObject<CByteArray> bytes(raw);
            // A line's bytes take its width in the unit, whatever it holds.
            RObject<CByteArray> sized(new CByteArray(held->GetLineWidth()));
            sized->Clear();
            if (bytes != nullptr)
                memcpy(sized->GetData(), bytes->GetData(), std::min(bytes->length, sized->length));
            data.push_back(sized);
        }
        const unsigned char header[4] = {0x09, 0x01, 0x02, 0xFF};
        result = w->WriteBytes(header, 4);
        uint8_t maskFlags = 0x8F;
        for (int i = 0; i < 3 && result >= 0; ++i) {
            uint8_t byte = static_cast<uint8_t>(mask >> (8 * i));
            if (byte == 0) {
                byte = 0x01;
                maskFlags |= static_cast<uint8_t>(1 << (4 + i));
            }
            result = w->WriteByte(byte);
        }
        if (result >= 0) result = w->WriteByte(0x81);
        if (result >= 0) result = w->WriteByte(maskFlags);
        for (const auto& bytes : data)
            if (result >= 0) result = w->WriteBytes(bytes.ObjectPointer());
    }
    if (result < 0) return result;
    return out.Hand(unit);
}

int COmneonUserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int length = 0;
    RObject<CBinaryReader> reader = ReaderOf(unit, length);
    uint32_t identifier = 0;
    int result = reader->ReadInt32(&identifier);
    if (result < 0) return result;
    if (identifier != OmneonIdentifier) {
        Console::SystemLog(1, "COmneonUserData::Detach: unsupported identifier 0x%08x\n", identifier);
        return RESULT_NOT_SUPPORTED;
    }
    unsigned char nibbles[8];
    uint8_t flags = 0;
    if ((result = reader->ReadBytes(nibbles, 8)) < 0) return result;
    if ((result = reader->ReadByte(&flags)) < 0) return result;
    for (int k = 0; k < 8; ++k)
        if (nibbles[k] == 0x01 && (flags & (1 << k)) != 0) nibbles[k] = 0;
    uint8_t time[4];
    for (int k = 0; k < 4; ++k)
        time[k] = static_cast<uint8_t>((nibbles[2 * k] & 0x0F) | (nibbles[2 * k + 1] << 4));
    RObject<CTimeCodeMetadata> code(new CTimeCodeMetadata(Ltc));
    if ((result = code->SetTimeCode(time[3], time[2], time[1], time[0])) < 0) return result;
    if ((result = AddElement(code.ObjectPointer())) < 0) return result;
    for (uint32_t type : {Field1, Field2}) {
        uint8_t pair[2];
        if ((result = reader->ReadBytes(pair, 2)) < 0) return result;
        if (pair[0] == 0xFF || pair[1] == 0xFF) continue;
        RObject<CC608Metadata> caption(new CC608Metadata(type));
        if ((result = caption->SetData(pair[0], pair[1])) < 0) return result;
        if ((result = AddElement(caption.ObjectPointer())) < 0) return result;
    }
    int position = 4 + 8 + 1 + 4;
    if (position >= length) return RESULT_OK;
    unsigned char header[9];
    if ((result = reader->ReadBytes(header, 9)) < 0) return result;
    position += 9;
    uint32_t mask = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t byte = header[4 + i];
        if (byte == 0x01 && (header[8] & (1 << (4 + i))) != 0) byte = 0;
        mask |= static_cast<uint32_t>(byte) << (8 * i);
    }
    RObject<CVbiMetadata> vbi(new CVbiMetadata());
    for (int field = 0; field < 2; ++field) {
        for (int k = 1; k <= 23; ++k) {
            if ((mask & (1u << k)) == 0) continue;
            if (length - position < LineLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
            RObject<CByteArray> samples(new CByteArray(LineLength));
            if ((result = reader->ReadBytes(samples->GetData(), LineLength)) < 0) return result;
            position += LineLength;
            const int line = field == 0 ? k : k + SecondFieldOffset;
            if ((result = vbi->AddVbiLine(samples.ObjectPointer(), 525, true, line, LineLength, 4)) < 0)
                return result;
        }
    }
    return AddElement(vbi.ObjectPointer());
}

// ---- DVD

CDvdUserData::CDvdUserData() : CMpeg2UserData(TypeId), captions(new CC708Metadata()) {}

CDvdUserData::~CDvdUserData() {
    ReleaseReference(captions);
}

CMetadataElement* CDvdUserData::GetElement() {
    return AddReference(static_cast<CMetadataElement*>(captions));
}

int CDvdUserData::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CC708Metadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("c708")) return RESULT_NOT_IMPLEMENTED;
    AddReference(value);
    ReleaseReference(captions);
    captions = value;
    return RESULT_OK;
}

int CDvdUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (captions != nullptr && captions->GetType() == typeId)
        out = AddReference(static_cast<CMetadataElement*>(captions));
    return RESULT_OK;
}

int CDvdUserData::GetLength() {
    return 8 + captions->GetLength();
}

int CDvdUserData::Read(CBinaryReader* reader, int) {
    uint32_t type = 0;
    int32_t length = 0;
    int result = CMetadataElementList::ReadHeader(reader, type, length);
    if (result < 0) return result;
    if (type != FourCharCode("c708")) return RESULT_NOT_SUPPORTED;
    RObject<CC708Metadata> read(new CC708Metadata());
    if ((result = CMetadataElementList::ReadBody(reader, length, read.ObjectPointer())) < 0) return result;
    return SetElement(read.ObjectPointer());
}

int CDvdUserData::Write(CBinaryWriter* writer) {
    return CMetadataElementList::WriteRecord(writer, captions);
}

int CDvdUserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const int count = captions->GetCaptionCount();
    Writer out(3 * count + 5);
    CBinaryWriter* w = out.writer.ObjectPointer();
    int result = w->WriteInt16(0x4343);
    if (result >= 0) result = w->WriteInt16(0);
    if (result >= 0) result = w->WriteByte(static_cast<uint8_t>(count | 0x80));
    for (int i = 0; i < count && result >= 0; ++i) {
        RObject<CC708Caption> entry(captions->GetCaption(i));
        uint8_t a = 0x80, b = 0x80;
        if (entry != nullptr) entry->GetData(a, b);
        result = w->WriteByte(entry != nullptr && entry->IsValid() ? 0xFF : 0xFE);
        if (result >= 0) result = w->WriteByte(a);
        if (result >= 0) result = w->WriteByte(b);
    }
    if (result < 0) return result;
    return out.Hand(unit);
}

int CDvdUserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int length = 0;
    RObject<CBinaryReader> reader = ReaderOf(unit, length);
    uint16_t identifier = 0, skipped = 0;
    uint8_t count = 0;
    int result = reader->ReadInt16(&identifier);
    if (result < 0) return result;
    if (identifier != 0x4343) return RESULT_ERROR;
    if ((result = reader->ReadInt16(&skipped)) < 0) return result;
    if ((result = reader->ReadByte(&count)) < 0) return result;
    count &= 0x3F;
    captions->ClearCaptions();
    for (int i = 0; i < count; ++i) {
        uint8_t entry[3];
        if ((result = reader->ReadBytes(entry, 3)) < 0) return result;
        RObject<CC708Caption> caption(new CC708Caption());
        // The unit names no field: the entries are taken as field 1 pairs.
        caption->SetCaptionType(0);
        caption->SetValid((entry[0] & 0x01) != 0);
        caption->SetData(entry[1], entry[2]);
        if ((result = captions->AddCaption(caption.ObjectPointer())) < 0) return result;
    }
    return RESULT_OK;
}

// ---- Divicom

CDivicomUserData::CDivicomUserData() : CMpeg2UserData(TypeId) {}

int CDivicomUserData::AddElement(CMetadataElement* element) {
    if (element == nullptr || (element->GetType() != Field1 && element->GetType() != Field2))
        return RESULT_NOT_SUPPORTED;
    return children.Add(element);
}

int CDivicomUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    CMetadataElement* found = children.First(typeId);
    if (found != nullptr) out = found;
    return RESULT_OK;
}

int CDivicomUserData::Read(CBinaryReader* reader, int count) {
    return children.Read(reader, count, [](uint32_t type) -> CMetadataElement* {
        return type == Field1 || type == Field2 ? new CC608Metadata(type) : nullptr;
    });
}

int CDivicomUserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const int count = children.GetCount();
    Writer out(4 * count);
    int result = RESULT_OK;
    for (int i = 0; i < count && result >= 0; ++i) {
        RObject<CMetadataElement> child = children.Get(i);
        uint8_t a = 0x80, b = 0x80;
        if (auto* pair = dynamic_cast<CC608Metadata*>(child.ObjectPointer())) pair->GetData(a, b);
        const unsigned char group[4] = {
            0x02, static_cast<unsigned char>(child->GetType() == Field1 ? 0x09 : 0x0A), a, b};
        result = out.writer->WriteBytes(group, 4);
    }
    if (result < 0) return result;
    return out.Hand(unit);
}

int CDivicomUserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    children.Clear();
    int length = 0;
    RObject<CBinaryReader> reader = ReaderOf(unit, length);
    for (int at = 0, group = 0; at < length; ++group) {
        uint8_t lead = 0, field = 0;
        int result = reader->ReadByte(&lead);
        if (result < 0) return result;
        if (lead != 0x02) return RESULT_OK;
        if ((result = reader->ReadByte(&field)) < 0) return result;
        if (field != 0x09 && field != 0x0A) return RESULT_OK;
        uint8_t pair[2];
        if ((result = reader->ReadBytes(pair, 2)) < 0) return result;
        at += 4;
        // The groups alternate between the fields, whatever their field byte says.
        RObject<CC608Metadata> caption(new CC608Metadata(group % 2 == 0 ? Field1 : Field2));
        if ((result = caption->SetData(pair[0], pair[1])) < 0) return result;
        if ((result = children.Add(caption.ObjectPointer())) < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
