#include "Media/Metadata/CSeiMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CMediaSample.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CA72UserData.h"
#include "Media/Metadata/CAvcIntraUserData.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcSei.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <vector>

#define META_TRY(expression)                                                                                 \
    do {                                                                                                     \
        const int metaResult = (expression);                                                                 \
        if (metaResult < 0) return metaResult;                                                               \
    } while (0)

namespace Orvelle::Kiv {

namespace {

constexpr int PictureTimingType = 1;
constexpr int RegisteredType = 4;
constexpr int UnregisteredType = 5;
constexpr unsigned char AvcHdTimeCodeTag = 0x13;

bool IsTimeCodeType(uint32_t type) {
    return type == FourCharCode("ltc ") || type == FourCharCode("vtc1") || type == FourCharCode("vtc2");
}

// A big-endian reader over the message's whole payload (an empty one without payload).
struct PayloadReader {
    explicit PayloadReader(CMpeg4AvcSeiMessage* message) {
        payload = message->GetPayload();
        if (payload == nullptr) payload = new CByteArray(0);
        stream = new CMemoryStream(payload.ObjectPointer());
        reader = new CBinaryReader(stream, CBinary::BigEndian);
    }
    int Length() const { return payload->GetLength(); }
    RObject<CByteArray> payload;
    RObject<CMemoryStream> stream;
    RObject<CBinaryReader> reader;
};

int ReadArray(CBinaryReader* reader, int count, CByteArray*& out) {
    if (count < 0) return RESULT_END_OF_STREAM;
    RObject<CByteArray> bytes(new CByteArray(count));
    if (count > 0) {
        const int64_t left = reader->GetLength() - reader->GetPosition();
        if (left < count) return RESULT_END_OF_STREAM;
        META_TRY(reader->ReadBytes(bytes->GetData(), count));
    }
    ReleaseReference(out);
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

// The message of the given type holding the bytes.
RObject<CMpeg4AvcSeiMessage> NewMessage(int type, const unsigned char* bytes, int length) {
    RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
    message->SetPayloadType(type);
    RObject<CByteArray> payload(new CByteArray(bytes, length));
    message->SetPayload(payload);
    return message;
}

void AppendGuid(std::vector<unsigned char>& bytes, const _Guid& guid) {
    unsigned char raw[16];
    RObject<CMemoryStream> stream(new CMemoryStream(16));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    writer->WriteGuid(guid);
    std::memcpy(raw, stream->GetData(), 16);
    bytes.insert(bytes.end(), raw, raw + 16);
}

void AppendArray(std::vector<unsigned char>& bytes, CByteArray* array) {
    if (array != nullptr && array->GetLength() > 0)
        bytes.insert(bytes.end(), array->GetData(), array->GetData() + array->GetLength());
}

int InsertH264(CMpeg4AvcAccessUnit* unit, int type, const std::vector<unsigned char>& bytes) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcSeiMessage> message = NewMessage(type, bytes.data(), static_cast<int>(bytes.size()));
    return unit->InsertSeiMessage(message);
}

int InsertH265(CMpegHevcAccessUnit* unit, int type, const std::vector<unsigned char>& bytes) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpegHevcSeiMessage> message(new CMpegHevcSeiMessage());
    message->SetPayloadType(type);
    RObject<CByteArray> payload(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    message->SetPayload(payload);
    return unit->InsertSeiMessage(message);
}

// The kind of a registered message from its first bytes; the reader is left past them.
int ChooseRegistered(CBinaryReader* reader, RObject<CSeiMetadata>& element) {
    element = new CT35DarkUserData();
    uint8_t country = 0;
    META_TRY(reader->ReadByte(&country));
    if (country != 0xB5) return RESULT_OK;
    uint16_t provider = 0;
    META_TRY(reader->ReadInt16(&provider));
    if (provider != 0x0031) return RESULT_OK;
    element = new CA72DarkUserData();
    uint32_t identifier = 0;
    META_TRY(reader->ReadFour(&identifier));
    if (identifier == FourCharCode("GA94")) {
        uint8_t typeCode = 0;
        META_TRY(reader->ReadByte(&typeCode));
        if (typeCode == 3)
            element = new CA72C708UserData();
        else if (typeCode == 6)
            element = new CA72BarUserData();
    } else if (identifier == FourCharCode("DTG1")) {
        element = new CA72AfdUserData();
    }
    return RESULT_OK;
}

int ChooseUnregistered(CBinaryReader* reader, bool compare, RObject<CSeiMetadata>& element) {
    _Guid identifier;
    META_TRY(reader->ReadGuid(&identifier));
    element = new CUuidDarkUserData();
    if (!compare) return RESULT_OK;
    if (identifier.Equals(CSeiMetadata::X264Identifier))
        element = new CX264UserData();
    else if (identifier.Equals(CSeiMetadata::AvcHdIdentifier))
        element = new CAvcHdUserData();
    else if (identifier.Equals(CSeiMetadata::IpvIdentifier))
        element = new CIpvUserData();
    else if (identifier.Equals(CSeiMetadata::AvcIntraIdentifier)) {
        // Without a whole indicator the message stays a dark one.
        uint32_t indicator = 0;
        if (reader->GetLength() - reader->GetPosition() < 4) return RESULT_OK;
        META_TRY(reader->ReadFour(&indicator));
        if (indicator == FourCharCode("UMID"))
            element = new CAvcIntraUmidUserData();
        else if (indicator == FourCharCode("VANC"))
            element = new CAvcIntraVancUserData();
    }
    return RESULT_OK;
}

int MessageStep(CVideoProperties* properties, CMpeg4AvcSeiMessage* message, CMetadata* metadata) {
    PayloadReader payload(message);
    RObject<CSeiMetadata> element;
    switch (message->GetPayloadType()) {
    case PictureTimingType:
        element = new CSeiPictureTimingMetadata();
        break;
    case RegisteredType:
        META_TRY(ChooseRegistered(payload.reader, element));
        break;
    case UnregisteredType:
        META_TRY(ChooseUnregistered(payload.reader, true, element));
        break;
    default:
        return RESULT_OK;
    }
    META_TRY(element->Detach(properties, message));
    return metadata->AddElement(element);
}

int MessageStep(CVideoProperties* properties, CMpegHevcSeiMessage* message, CMetadata* metadata) {
    PayloadReader payload(message);
    RObject<CSeiMetadata> element;
    switch (message->GetPayloadType()) {
    case RegisteredType:
        META_TRY(ChooseRegistered(payload.reader, element));
        break;
    case UnregisteredType:
        META_TRY(ChooseUnregistered(payload.reader, false, element));
        break;
    default:
        return RESULT_OK;
    }
    META_TRY(element->Detach(properties, message));
    return metadata->AddElement(element);
}

} // namespace

const _Guid CSeiMetadata::X264Identifier(0xDC85FFFF, 0xE945, 0xE6BD, 0xD9, 0x48, 0xB7, 0x96, 0x2C, 0xD8, 0x20,
                                         0xD9);
const _Guid CSeiMetadata::AvcHdIdentifier(0x17EE8C60, 0xF84D, 0x11D9, 0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A,
                                          0x66);
const _Guid CSeiMetadata::IpvIdentifier(0x5677C277, 0xF358, 0x4748, 0x89, 0x97, 0x9F, 0x39, 0xEC, 0xFD, 0xF1, 0xB9);
const _Guid CSeiMetadata::AvcIntraIdentifier(0xF7493EB3, 0xD400, 0x4796, 0x86, 0x86, 0xC9, 0x70, 0x7B, 0x64, 0x37,
                                             0x2A);

// ---- CSeiMetadata

int CSeiMetadata::Attach(CVideoProperties*, CMpegHevcAccessUnit*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CSeiMetadata::Detach(CVideoProperties*, CMpegHevcSeiMessage*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CSeiMetadata::Attach(CMediaProperties* properties, CMediaSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (video == nullptr) return RESULT_TYPE_MISMATCH;
    const unsigned format = properties->GetFormat();
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    int result = RESULT_OK;
    if (format == FourCharCode("avc1") || format == FourCharCode("h264")) {
        if (reference == nullptr || !reference->IsType(CMpeg4AvcDataReference::TypeId)) return RESULT_NULL_POINTER;
        RObject<CMpeg4AvcAccessUnit> unit(
            static_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer())->GetAccessUnit());
        result = Attach(video, unit.ObjectPointer());
    } else if (format == FourCharCode("hvc1") || format == FourCharCode("h265")) {
        if (reference == nullptr || !reference->IsType(CMpegHevcDataReference::TypeId)) return RESULT_NULL_POINTER;
        RObject<CMpegHevcAccessUnit> unit(
            static_cast<CMpegHevcDataReference*>(reference.ObjectPointer())->GetAccessUnit());
        result = Attach(video, unit.ObjectPointer());
    }
    return result < 0 ? result : RESULT_OK;
}

int CSeiMetadata::Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata) {
    if (properties == nullptr || sample == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (video == nullptr) return RESULT_TYPE_MISMATCH;
    const unsigned format = VideoFormat::GetCanonicalFormat(properties->GetFormat());
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    if (format == FourCharCode("avc1") || format == FourCharCode("h264")) {
        if (reference == nullptr || !reference->IsType(CMpeg4AvcDataReference::TypeId)) {
            Console::SystemLog(2, "CSeiMetadata::Detach: missing 'h264' data reference\n");
            return RESULT_OK;
        }
        RObject<CMpeg4AvcAccessUnit> unit(
            static_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer())->GetAccessUnit());
        return Detach(video, unit.ObjectPointer(), metadata);
    }
    if (format == FourCharCode("h265") || format == FourCharCode("hvc1")) {
        if (reference == nullptr || !reference->IsType(CMpegHevcDataReference::TypeId)) {
            Console::SystemLog(2, "CSeiMetadata::Detach: missing 'h265' data reference\n");
            return RESULT_OK;
        }
        RObject<CMpegHevcAccessUnit> unit(
            static_cast<CMpegHevcDataReference*>(reference.ObjectPointer())->GetAccessUnit());
        return Detach(video, unit.ObjectPointer(), metadata);
    }
    return RESULT_NOT_SUPPORTED;
}

int CSeiMetadata::Detach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit, CMetadata* metadata) {
    if (unit == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CMpeg4AvcNalUnit>> units(unit->GetNalUnits());
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> nal(units->Get(i));
        if (nal == nullptr || nal->GetUnitType() != 6) continue;
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        META_TRY(sei->Read(nal));
        for (int m = 0; m < sei->GetCount(); ++m) {
            RObject<CMpeg4AvcSeiMessage> message(sei->Get(m));
            if (message != nullptr) META_TRY(MessageStep(properties, message.ObjectPointer(), metadata));
        }
    }
    return RESULT_OK;
}

int CSeiMetadata::Detach(CVideoProperties* properties, CMpegHevcAccessUnit* unit, CMetadata* metadata) {
    if (unit == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CMpegHevcNalUnit>> units(unit->GetNalUnits());
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> nal(units->Get(i));
        if (nal == nullptr || nal->GetUnitType() != 39) continue;
        RObject<CMpegHevcSeiNalUnit> sei(new CMpegHevcSeiNalUnit());
        META_TRY(sei->Read(nal));
        for (int m = 0; m < sei->GetCount(); ++m) {
            RObject<CMpegHevcSeiMessage> message(sei->Get(m));
            if (message != nullptr) META_TRY(MessageStep(properties, message.ObjectPointer(), metadata));
        }
    }
    return RESULT_OK;
}

// ---- CSeiPictureTimingMetadata

CSeiPictureTimingMetadata::CSeiPictureTimingMetadata()
    : CSeiPictureTimingMetadata(FourCharCode("pic "), "CSeiPictureTimingMetadata") {}

CSeiPictureTimingMetadata::CSeiPictureTimingMetadata(uint32_t typeId, const char* kindName)
    : CSeiMetadata(typeId), name(kindName) {}

CSeiPictureTimingMetadata::~CSeiPictureTimingMetadata() {
    ReleaseReference(timeCode);
}

CMetadataElement* CSeiPictureTimingMetadata::GetElement() {
    return AddReference(timeCode);
}

int CSeiPictureTimingMetadata::ReplaceTimeCode(CTimeCodeMetadata* value) {
    CTimeCodeMetadata* previous = timeCode;
    timeCode = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CSeiPictureTimingMetadata::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CTimeCodeMetadata*>(element);
    if (value == nullptr || !IsTimeCodeType(value->GetType())) return RESULT_NOT_SUPPORTED;
    return ReplaceTimeCode(value);
}

int CSeiPictureTimingMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (timeCode != nullptr && timeCode->GetType() == typeId) out = AddReference(timeCode);
    return RESULT_OK;
}

int CSeiPictureTimingMetadata::GetLength() {
    return timeCode != nullptr ? 8 + timeCode->GetLength() : 0;
}

int CSeiPictureTimingMetadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ReplaceTimeCode(nullptr);
    if (count == 0) return RESULT_OK;
    uint32_t type = 0;
    int32_t length = 0;
    META_TRY(reader->ReadFour(&type));
    META_TRY(reader->ReadInt32(&length));
    if (!IsTimeCodeType(type)) {
        Console::SystemLog(1, "%s::Read: unsupported element type '%s'\n", name, FourString(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CTimeCodeMetadata> value(new CTimeCodeMetadata(type));
    META_TRY(value->Read(reader, length));
    return ReplaceTimeCode(value);
}

int CSeiPictureTimingMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (timeCode == nullptr) return RESULT_OK;
    META_TRY(writer->WriteFour(timeCode->GetType()));
    META_TRY(writer->WriteInt32(static_cast<uint32_t>(timeCode->GetLength())));
    const int result = timeCode->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

int CSeiPictureTimingMetadata::Attach(CVideoProperties*, CMpeg4AvcAccessUnit*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CSeiPictureTimingMetadata::Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcProperties> avc(properties != nullptr ? properties->GetExtension<CMpeg4AvcProperties>()
                                                           : nullptr);
    if (avc == nullptr) {
        Console::SystemLog(1, "CSeiPictureTimingMetadata::Detach: missing 'avcc' info\n");
        return RESULT_ERROR;
    }
    RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
    // Timing cannot be read without the sequence it refers to.
    if (sps == nullptr) {
        Console::SystemLog(1, "CSeiPictureTimingMetadata::Detach: missing 'avcc' info\n");
        return RESULT_ERROR;
    }
    RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
    META_TRY(timing->Read(message, sps));
    ReplaceTimeCode(nullptr);
    for (int i = 0; i < timing->GetTimeStampCount(); ++i) {
        unsigned char hours = 0, minutes = 0, seconds = 0, frames = 0;
        if (!timing->GetTimeCode(i, hours, minutes, seconds, frames)) continue;
        RObject<CTimeCodeMetadata> value(new CTimeCodeMetadata(FourCharCode("vtc1")));
        META_TRY(value->SetTimeCode(hours, minutes, seconds, frames));
        ReplaceTimeCode(value);
    }
    return RESULT_OK;
}

// ---- CT35DarkUserData

CT35DarkUserData::CT35DarkUserData() : CT35UserData(FourCharCode("t35_")) {}

CT35DarkUserData::~CT35DarkUserData() {
    ReleaseReference(payload);
}

CByteArray* CT35DarkUserData::GetPayload() const {
    return AddReference(payload);
}

int CT35DarkUserData::GetLength() {
    return 1 + (countryCode == 0xFF ? 1 : 0) + (payload != nullptr ? payload->GetLength() : 0);
}

int CT35DarkUserData::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t code = 0;
    uint8_t extension = 0xFF;
    META_TRY(reader->ReadByte(&code));
    int left = count - 1;
    if (code == 0xFF) {
        META_TRY(reader->ReadByte(&extension));
        --left;
    }
    META_TRY(ReadArray(reader, left, payload));
    countryCode = code;
    countryCodeExtension = extension;
    return RESULT_OK;
}

int CT35DarkUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    META_TRY(writer->WriteByte(countryCode));
    if (countryCode == 0xFF) META_TRY(writer->WriteByte(countryCodeExtension));
    if (payload != nullptr) META_TRY(writer->WriteBytes(payload));
    return RESULT_OK;
}

int CT35DarkUserData::Attach(CVideoProperties*, CMpeg4AvcAccessUnit* unit) {
    std::vector<unsigned char> bytes = {countryCode};
    if (countryCode == 0xFF) bytes.push_back(countryCodeExtension);
    AppendArray(bytes, payload);
    return InsertH264(unit, RegisteredType, bytes);
}

int CT35DarkUserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    PayloadReader payloadReader(message);
    return Read(payloadReader.reader, payloadReader.Length());
}

// ---- CUuidDarkUserData

CUuidDarkUserData::CUuidDarkUserData() : CUuidUserData(FourCharCode("uid_")) {}

CUuidDarkUserData::~CUuidDarkUserData() {
    ReleaseReference(payload);
}

CByteArray* CUuidDarkUserData::GetPayload() const {
    return AddReference(payload);
}

int CUuidDarkUserData::GetLength() {
    return 16 + (payload != nullptr ? payload->GetLength() : 0);
}

int CUuidDarkUserData::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    _Guid guid;
    META_TRY(reader->ReadGuid(&guid));
    META_TRY(ReadArray(reader, count - 16, payload));
    identifier = guid;
    return RESULT_OK;
}

int CUuidDarkUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    META_TRY(writer->WriteGuid(identifier));
    if (payload != nullptr) META_TRY(writer->WriteBytes(payload));
    return RESULT_OK;
}

int CUuidDarkUserData::Attach(CVideoProperties*, CMpeg4AvcAccessUnit* unit) {
    std::vector<unsigned char> bytes;
    AppendGuid(bytes, identifier);
    AppendArray(bytes, payload);
    return InsertH264(unit, UnregisteredType, bytes);
}

int CUuidDarkUserData::Attach(CVideoProperties*, CMpegHevcAccessUnit* unit) {
    std::vector<unsigned char> bytes;
    AppendGuid(bytes, identifier);
    AppendArray(bytes, payload);
    return InsertH265(unit, UnregisteredType, bytes);
}

int CUuidDarkUserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    PayloadReader payloadReader(message);
    return Read(payloadReader.reader, payloadReader.Length());
}

// ---- CUuidPayloadUserData, CX264UserData, CIpvUserData

CUuidPayloadUserData::CUuidPayloadUserData(uint32_t typeId, const _Guid& kindIdentifier, const char* kindName)
    : CUuidUserData(typeId), identifier(kindIdentifier), name(kindName) {}

CUuidPayloadUserData::~CUuidPayloadUserData() {
    ReleaseReference(payload);
}

CByteArray* CUuidPayloadUserData::GetPayload() const {
    return AddReference(payload);
}

int CUuidPayloadUserData::SetPayload(CByteArray* value) {
    AddReference(value);
    ReleaseReference(payload);
    payload = value;
    return RESULT_OK;
}

int CUuidPayloadUserData::GetLength() {
    return payload != nullptr ? payload->GetLength() : 0;
}

int CUuidPayloadUserData::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    return ReadArray(reader, count, payload);
}

int CUuidPayloadUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (payload != nullptr) META_TRY(writer->WriteBytes(payload));
    return RESULT_OK;
}

int CUuidPayloadUserData::Attach(CVideoProperties*, CMpeg4AvcAccessUnit* unit) {
    if (payload == nullptr) return RESULT_OK;
    std::vector<unsigned char> bytes;
    AppendGuid(bytes, identifier);
    AppendArray(bytes, payload);
    return InsertH264(unit, UnregisteredType, bytes);
}

int CUuidPayloadUserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    PayloadReader payloadReader(message);
    _Guid guid;
    META_TRY(payloadReader.reader->ReadGuid(&guid));
    if (!guid.Equals(identifier)) {
        Console::SystemLog(1, "%s::Detach: incorrect user data identifier\n", name);
        return RESULT_NOT_SUPPORTED;
    }
    return ReadArray(payloadReader.reader, payloadReader.Length() - 16, payload);
}

CX264UserData::CX264UserData() : CUuidPayloadUserData(FourCharCode("x264"), X264Identifier, "CX264UserData") {}

CIpvUserData::CIpvUserData() : CUuidPayloadUserData(FourCharCode("ipv "), IpvIdentifier, "CIpvUserData") {}

// ---- CAvcHdUserData

CAvcHdUserData::CAvcHdUserData() : CSeiPictureTimingMetadata(FourCharCode("MDPM"), "CAvcHdUserData") {}

int CAvcHdUserData::Attach(CVideoProperties*, CMpeg4AvcAccessUnit* unit) {
    if (timeCode == nullptr) return RESULT_OK;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    timeCode->GetTimeCode(hours, minutes, seconds, frames);
    std::vector<unsigned char> bytes;
    AppendGuid(bytes, AvcHdIdentifier);
    bytes.insert(bytes.end(), {'M', 'D', 'P', 'M', 1, AvcHdTimeCodeTag, frames, seconds, minutes, hours});
    return InsertH264(unit, UnregisteredType, bytes);
}

int CAvcHdUserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    PayloadReader payloadReader(message);
    CBinaryReader* reader = payloadReader.reader;
    _Guid guid;
    META_TRY(reader->ReadGuid(&guid));
    if (!guid.Equals(AvcHdIdentifier)) {
        Console::SystemLog(1, "CAvcHdUserData::Detach: incorrect user data identifier\n");
        return RESULT_NOT_SUPPORTED;
    }
    uint32_t mark = 0;
    META_TRY(reader->ReadFour(&mark));
    if (mark != FourCharCode("MDPM")) return RESULT_NOT_SUPPORTED;
    uint8_t count = 0;
    META_TRY(reader->ReadByte(&count));
    ReplaceTimeCode(nullptr);
    int left = payloadReader.Length() - 21;
    while (count != 0 && left >= 5) {
        unsigned char entry[5];
        META_TRY(reader->ReadBytes(entry, 5));
        left -= 5;
        --count;
        if (entry[0] != AvcHdTimeCodeTag) continue;
        RObject<CTimeCodeMetadata> value(new CTimeCodeMetadata(FourCharCode("vtc1")));
        META_TRY(value->SetTimeCode(entry[4], entry[3], entry[2], entry[1]));
        ReplaceTimeCode(value);
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
