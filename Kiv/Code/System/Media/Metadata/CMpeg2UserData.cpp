#include "Media/Metadata/CMpeg2UserData.h"

#include "CByteArray.h"
#include "Console.h"
#include "Media/CMediaProperties.h"
#include "Media/CMediaSample.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CVendorUserData.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t GxfVbiLineType = 0x73522106;
constexpr uint32_t GxfC608Type = 0x73522107;

// Reads the signature words of a unit's bytes in order; a read past the end
// is the end of the stream.
class SignatureReader {
public:
    SignatureReader(const unsigned char* bytes, int length) : bytes(bytes), length(length) {}
    int Word(uint16_t& value) {
        if (position + 2 > length) return RESULT_END_OF_STREAM;
        value = static_cast<uint16_t>((bytes[position] << 8) | bytes[position + 1]);
        position += 2;
        return RESULT_OK;
    }
    int Byte(uint8_t& value) {
        if (position + 1 > length) return RESULT_END_OF_STREAM;
        value = bytes[position++];
        return RESULT_OK;
    }

private:
    const unsigned char* bytes;
    int length;
    int position = 0;
};

enum class Purpose { Split, Name };

// The kind a signature names. Splitting makes the caption kind whatever its
// count; naming tells the SCTE 21 form (fewer than three constructs) apart.
// unknown is set to the first word when no row of the table matches.
int Classify(const unsigned char* bytes, int length, Purpose purpose, uint32_t& type, int& unknown) {
    SignatureReader reader(bytes, length);
    type = 0;
    unknown = -1;
    uint16_t first = 0, second = 0;
    uint8_t code = 0;
    int result = reader.Word(first);
    if (result < 0) return result;
    switch (first) {
    case 0x0001:
        type = FourCharCode("esi ");
        return RESULT_OK;
    case 0x00D0:
        if ((result = reader.Word(second)) < 0) return result;
        if (second == 0x2801) type = FourCharCode("neon");
        return RESULT_OK;
    case 0x0209:
    case 0x020A:
        type = FourCharCode("divi");
        return RESULT_OK;
    case 0x0381:
        type = FourCharCode("sc20");
        return RESULT_OK;
    case 0x4343:
        type = FourCharCode("dvd ");
        return RESULT_OK;
    case 0x4454:
        if ((result = reader.Word(second)) < 0) return result;
        if (second == 0x4731) type = FourCharCode("a53a");
        return RESULT_OK;
    case 0x4741:
        if ((result = reader.Word(second)) < 0) return result;
        if (second != 0x3934) return RESULT_OK;
        if ((result = reader.Byte(code)) < 0) return result;
        if (code == 3) {
            if (purpose == Purpose::Split) {
                type = FourCharCode("a53c");
                return RESULT_OK;
            }
            uint8_t flags = 0;
            if ((result = reader.Byte(flags)) < 0) return result;
            type = (flags & 0x1F) < 3 ? FourCharCode("sc21") : FourCharCode("a53c");
        } else if (code == 6) {
            type = FourCharCode("a53b");
        }
        return RESULT_OK;
    case 0x5343:
        if ((result = reader.Word(second)) < 0) return result;
        if (purpose == Purpose::Name) unknown = first;
        return RESULT_OK;
    case 0x7352:
        if ((result = reader.Word(second)) < 0) return result;
        if (second == 0x2106) type = GxfVbiLineType;
        if (second == 0x2107) type = GxfC608Type;
        return RESULT_OK;
    default:
        unknown = first;
        return RESULT_OK;
    }
}

bool IsVideo(CMediaProperties* properties) {
    return dynamic_cast<CVideoProperties*>(properties) != nullptr;
}

RObject<CMpeg2VideoCodingUnit> CopyOf(unsigned char type, const unsigned char* bytes, int length) {
    return RObject<CMpeg2VideoCodingUnit>(new CMpeg2VideoCodingUnit(type, bytes, length));
}

// A sequence header (and the sequence extension that follows it as a unit
// of its own) with the bit rate and buffer size raised for the captions the
// properties ask for, as new units: the access unit changes only once the
// whole attachment has succeeded.
int AdjustedHeader(CVideoProperties* video, CMpeg2VideoCodingUnit* header, CMpeg2VideoCodingUnit* extension,
                   RObject<CMpeg2VideoCodingUnit>& newHeader, RObject<CMpeg2VideoCodingUnit>& newExtension) {
    RObject<CByteArray> own(header->GetBuffer());
    RObject<CByteArray> next(extension != nullptr ? extension->GetBuffer() : nullptr);
    std::vector<unsigned char> joined;
    if (own != nullptr) joined.assign(own->GetData(), own->GetData() + own->GetLength());
    const size_t headerLength = joined.size();
    if (extension != nullptr) {
        joined.insert(joined.end(), {0x00, 0x00, 0x01, 0xB5});
        if (next != nullptr)
            joined.insert(joined.end(), next->GetData(), next->GetData() + next->GetLength());
    }
    RObject<CMpeg2VideoCodingUnit> work =
        CopyOf(CMpeg2VideoCodingUnit::SequenceHeaderCode, joined.data(), static_cast<int>(joined.size()));
    const int result = work->AdjustBitrate(video);
    if (result < 0) return result;
    RObject<CByteArray> adjusted(work->GetBuffer());
    const unsigned char* bytes = adjusted != nullptr ? adjusted->GetData() : nullptr;
    newHeader = CopyOf(CMpeg2VideoCodingUnit::SequenceHeaderCode, bytes, static_cast<int>(headerLength));
    if (extension != nullptr)
        newExtension = CopyOf(CMpeg2VideoCodingUnit::ExtensionStartCode, bytes + headerLength + 4,
                              static_cast<int>(joined.size() - headerLength - 4));
    return RESULT_OK;
}

} // namespace

CMpeg2UserData::CMpeg2UserData(uint32_t typeId) : CMetadataElement(typeId) {}

int CMpeg2UserData::GetTypeFromCodingUnit(CMpeg2VideoCodingUnit* unit, uint32_t& type) {
    type = 0;
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != UserDataStartCode) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr || bytes->length == 0) return RESULT_OK;
    int unknown = -1;
    const int result = Classify(bytes->GetData(), bytes->length, Purpose::Name, type, unknown);
    if (result < 0) return result;
    if (unknown >= 0)
        Console::SystemLog(
            3, "CMpeg2UserData::GetTypeFromCodingUnit: unrecognized user data signature 0x%04x\n", unknown);
    return RESULT_OK;
}

int CMpeg2UserData::Detach(CMediaProperties* properties, CMpeg2VideoCodingUnit* unit,
                           CMetadataElement*& out) {
    out = nullptr;
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (unit->GetUnitType() != UserDataStartCode || video == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr || bytes->length == 0) return RESULT_OK;
    uint32_t type = 0;
    int unknown = -1;
    const int result = Classify(bytes->GetData(), bytes->length, Purpose::Split, type, unknown);
    if (result < 0) return result;
    if (unknown >= 0)
        Console::SystemLog(3, "CMpeg2UserData::Detach: unrecognized user data signature 0x%04x\n", unknown);
    if (type == 0) return RESULT_OK;
    // The kinds are made by the element factory, but for DVD captions, whose
    // stored records the factory leaves dark; a type without a user-data class gives none.
    RObject<CMetadataElement> made =
        type == CDvdUserData::TypeId ? new CDvdUserData() : CMetadataElement::New(type);
    auto* kind = dynamic_cast<CMpeg2UserData*>(made.ObjectPointer());
    if (kind == nullptr) return RESULT_OK;
    out = made.SafeAcquire();
    const int parsed = kind->Detach(video, unit);
    return parsed < 0 ? parsed : RESULT_OK;
}

namespace {

// One user-data unit's element into the collection; the GXF VBI lines of a
// picture gather in one VBI element, made with the first of them.
int AddSplit(CMediaProperties* properties, CMpeg2VideoCodingUnit* coding, CMetadata* metadata,
             RObject<CMetadataElement>& gxfLines) {
    CMetadataElement* raw = nullptr;
    int result = CMpeg2UserData::Detach(properties, coding, raw);
    RObject<CMetadataElement> element = raw;
    if (result < 0) return result;
    if (element == nullptr) return RESULT_OK;
    if (element->GetType() == GxfVbiLineType) {
        if (gxfLines == nullptr) {
            gxfLines = CMetadataElement::New(FourCharCode("gxfv"));
            if ((result = metadata->AddElement(gxfLines.ObjectPointer())) < 0) return result;
        }
        result = gxfLines->AddElement(element.ObjectPointer());
    } else {
        result = metadata->AddElement(element.ObjectPointer());
    }
    return result < 0 ? result : RESULT_OK;
}

} // namespace

int CMpeg2UserData::Detach(CMediaProperties* properties, CMpeg2VideoAccessUnit* unit, CMetadata* metadata) {
    if (unit == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMetadataElement> gxfLines;
    for (int i = 0; i < unit->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> coding = unit->GetCodingUnit(i);
        if (coding == nullptr) continue;
        // Only sequence-, GOP- and picture-level user data counts.
        if (coding->GetUnitType() == CMpeg2VideoCodingUnit::SliceStartCode) return RESULT_OK;
        if (coding->GetUnitType() != UserDataStartCode) continue;
        const int result = AddSplit(properties, coding, metadata, gxfLines);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg2UserData::Detach(CMediaProperties* properties, CMpeg1VideoCodingUnit* unit,
                           CMetadataElement*& out) {
    out = nullptr;
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes = unit->GetBuffer();
    RObject<CMpeg2VideoCodingUnit> copy = new CMpeg2VideoCodingUnit();
    copy->SetUnitType(unit->GetUnitType());
    copy->SetBuffer(bytes);
    return Detach(properties, copy.ObjectPointer(), out);
}

int CMpeg2UserData::Detach(CMediaProperties* properties, CMpeg1VideoAccessUnit* unit, CMetadata* metadata) {
    if (unit == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMetadataElement> gxfLines;
    unit->ResetCodingUnits();
    while (unit->MoveNextCodingUnit()) {
        RObject<CMpeg1VideoCodingUnit> coding = unit->GetCurrentCodingUnit();
        if (coding == nullptr) continue;
        if (coding->GetUnitType() == CMpeg1VideoCodingUnit::SliceStartCode) return RESULT_OK;
        if (coding->GetUnitType() != UserDataStartCode) continue;
        RObject<CByteArray> bytes = coding->GetBuffer();
        RObject<CMpeg2VideoCodingUnit> copy = new CMpeg2VideoCodingUnit();
        copy->SetUnitType(UserDataStartCode);
        copy->SetBuffer(bytes);
        const int result = AddSplit(properties, copy, metadata, gxfLines);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg2UserData::Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    if (reference != nullptr && (reference->IsType(CMpeg1VideoDataReference::TypeId) ||
                                 reference->IsType(CMpeg2VideoDataReference::TypeId))) {
        RObject<CMpeg2VideoAccessUnit> unit =
            static_cast<CMpeg2VideoDataReference*>(reference.ObjectPointer())->GetAccessUnit();
        return Detach(properties, unit.ObjectPointer(), metadata);
    }
    Console::SystemLog(2, "CMpeg2UserData::Detach: missing 'mp1v' or 'mp2v' data reference\n");
    return RESULT_OK;
}

int CMpeg2UserData::Attach(CMediaProperties* properties, CMediaSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (!VideoFormat::IsFormat(properties->GetFormat(), FourCharCode("mp2v"))) return RESULT_OK;
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    if (reference == nullptr || !reference->IsType(CMpeg2VideoDataReference::TypeId))
        return RESULT_NOT_IMPLEMENTED;
    RObject<CMpeg2VideoAccessUnit> unit =
        static_cast<CMpeg2VideoDataReference*>(reference.ObjectPointer())->GetAccessUnit();
    const int result = Attach(properties, unit.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2UserData::Attach(CMediaProperties* properties, CMpeg2VideoAccessUnit* unit) {
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (!IsVideo(properties) || video == nullptr) return RESULT_ERROR;
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2VideoCodingUnit> userData = new CMpeg2VideoCodingUnit();
    userData->SetUnitType(UserDataStartCode);
    int result = Attach(video, userData.ObjectPointer());
    if (result < 0) return result;
    std::vector<RObject<CMpeg2VideoCodingUnit>> kept;
    for (int i = 0; i < unit->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> coding = unit->GetCodingUnit(i);
        if (coding == nullptr) continue;
        const unsigned char type = coding->GetUnitType();
        if (type == CMpeg2VideoCodingUnit::SliceStartCode) {
            kept.push_back(userData);
        } else if (type == CMpeg2VideoCodingUnit::SequenceHeaderCode) {
            // The stream's rate and buffer size make room for the units placed.
            RObject<CMpeg2VideoCodingUnit> extension = unit->GetCodingUnit(i + 1);
            if (extension == nullptr || extension->GetExtensionIdentifier() != 1) extension = nullptr;
            RObject<CMpeg2VideoCodingUnit> header, raised;
            if ((result = AdjustedHeader(video, coding, extension, header, raised)) < 0) return result;
            kept.push_back(header);
            if (raised != nullptr) {
                kept.push_back(raised);
                ++i;
            }
            continue;
        } else if (type == UserDataStartCode) {
            uint32_t named = 0;
            if ((result = GetTypeFromCodingUnit(coding.ObjectPointer(), named)) < 0) return result;
            if (named == GetType()) continue;
        }
        kept.push_back(coding);
    }
    unit->ClearCodingUnits();
    for (const auto& coding : kept)
        if ((result = unit->AddCodingUnit(coding.ObjectPointer())) < 0) return result;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
