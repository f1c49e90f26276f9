#include "Media/Metadata/CA72UserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcSei.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>

#define A72_TRY(expression)                                                                                  \
    do {                                                                                                     \
        const int a72Result = (expression);                                                                  \
        if (a72Result < 0) return a72Result;                                                                 \
    } while (0)

namespace Orvelle::Kiv {

namespace {

constexpr int RegisteredType = 4;
constexpr unsigned char UsaCountryCode = 0xB5;
constexpr uint16_t AtscProviderCode = 0x0031;

int ReadPayload(CBinaryReader* reader, int length, CA53UserData* userData) {
    uint8_t country = 0;
    A72_TRY(reader->ReadByte(&country));
    if (country != UsaCountryCode) {
        Console::SystemLog(1, "CA72UserData::Detach: incorrect T.35 country code: %04x, expected 0xB5 (USA)\n",
                           country);
        return RESULT_NOT_SUPPORTED;
    }
    uint16_t provider = 0;
    A72_TRY(reader->ReadInt16(&provider));
    if (provider != AtscProviderCode) {
        Console::SystemLog(
            1, "CA72UserData::Detach: incorrect T.35 provider code: %04x, expected 0x0031 (ATSC A/53)\n",
            provider);
        return RESULT_NOT_SUPPORTED;
    }
    return userData->ReadUserData(reader, length - 3);
}

int Prefix(unsigned char (&prefix)[8], std::initializer_list<unsigned char> bytes) {
    int n = 0;
    for (unsigned char b : bytes)
        prefix[n++] = b;
    return n;
}

} // namespace

CA72UserData::CA72UserData(uint32_t typeId, CA53UserData* wrapped) : CT35UserData(typeId), userData(wrapped) {}

CA72UserData::~CA72UserData() {
    ReleaseReference(userData);
}

CMetadataElement* CA72UserData::GetElement() {
    return userData->GetElement();
}

int CA72UserData::SetElement(CMetadataElement* element) {
    return userData->SetElement(element);
}

int CA72UserData::Insert(CMetadataElement* element) {
    return userData->Insert(element);
}

int CA72UserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (userData->GetType() == typeId) {
        out = AddReference(static_cast<CMetadataElement*>(userData));
        return RESULT_OK;
    }
    return userData->Extract(typeId, out);
}

int CA72UserData::GetLength() {
    return 8 + userData->GetLength();
}

int CA72UserData::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t type = 0;
    int32_t length = 0;
    A72_TRY(reader->ReadFour(&type));
    if (type != userData->GetType()) return RESULT_NOT_SUPPORTED;
    A72_TRY(reader->ReadInt32(&length));
    return userData->Read(reader, length);
}

int CA72UserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    A72_TRY(writer->WriteFour(userData->GetType()));
    A72_TRY(writer->WriteInt32(static_cast<uint32_t>(userData->GetLength())));
    A72_TRY(userData->Write(writer));
    return RESULT_OK;
}

double CA72UserData::GetHeadroom(CVideoProperties*) const {
    return 0;
}

template <typename Unit, typename Message> int CA72UserData::AttachTo(CVideoProperties* properties, Unit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char prefix[8] = {};
    const int prefixLength = GetPrefix(prefix);
    A72_TRY(unit->RemoveSeiMessages(RegisteredType, prefix, prefixLength));
    const double headroom = GetHeadroom(properties);
    if (headroom != 0) A72_TRY(unit->AdjustNalHrdBitrate(headroom));

    const int length = userData->GetUserDataLength() + 3;
    RObject<CByteArray> payload(new CByteArray(length));
    RObject<CMemoryStream> stream(new CMemoryStream(payload.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    A72_TRY(writer->WriteByte(UsaCountryCode));
    A72_TRY(writer->WriteInt16(AtscProviderCode));
    A72_TRY(userData->WriteUserData(writer));
    RObject<Message> message(new Message());
    A72_TRY(message->SetPayloadType(RegisteredType));
    A72_TRY(message->SetPayload(payload));
    return unit->InsertSeiMessage(message);
}

int CA72UserData::Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) {
    return AttachTo<CMpeg4AvcAccessUnit, CMpeg4AvcSeiMessage>(properties, unit);
}

int CA72UserData::Attach(CVideoProperties* properties, CMpegHevcAccessUnit* unit) {
    return AttachTo<CMpegHevcAccessUnit, CMpegHevcSeiMessage>(properties, unit);
}

int CA72UserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> payload(message->GetPayload());
    if (payload == nullptr) return RESULT_END_OF_STREAM;
    RObject<CMemoryStream> stream(new CMemoryStream(payload.ObjectPointer()));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    return ReadPayload(reader, payload->GetLength(), userData);
}

int CA72UserData::Detach(CVideoProperties* properties, CMpegHevcSeiMessage* message) {
    return Detach(properties, static_cast<CMpeg4AvcSeiMessage*>(message));
}

CA72C708UserData::CA72C708UserData() : CA72UserData(FourCharCode("a72c"), new CA53C708UserData()) {}

int CA72C708UserData::Merge(CMetadataElement* other) {
    auto* captions = dynamic_cast<CA72C708UserData*>(other);
    if (captions == nullptr || other->GetType() != GetType()) return RESULT_TYPE_MISMATCH;
    return userData->Merge(captions->userData);
}

int CA72C708UserData::GetPrefix(unsigned char (&prefix)[8]) const {
    return Prefix(prefix, {0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03});
}

double CA72C708UserData::GetHeadroom(CVideoProperties* properties) const {
    if (properties == nullptr) return 0;
    const Rational<long long> rate = properties->GetFrameRate();
    if (rate.denominator == 0) return 0;
    const double fps = static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
    int bytes = 0;
    if (std::fabs(fps - 24000.0 / 1001) < 0.01)
        bytes = 88;
    else if (std::fabs(fps - 30000.0 / 1001) < 0.01)
        bytes = 73;
    else if (std::fabs(fps - 60000.0 / 1001) < 0.01)
        bytes = 43;
    return static_cast<double>(bytes) * 8 * static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
}

CA72BarUserData::CA72BarUserData() : CA72UserData(FourCharCode("a72b"), new CA53BarUserData()) {}

int CA72BarUserData::GetPrefix(unsigned char (&prefix)[8]) const {
    return Prefix(prefix, {0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x06});
}

CA72AfdUserData::CA72AfdUserData() : CA72UserData(FourCharCode("a72a"), new CA53AfdUserData()) {}

int CA72AfdUserData::GetPrefix(unsigned char (&prefix)[8]) const {
    return Prefix(prefix, {0xB5, 0x00, 0x31, 'D', 'T', 'G', '1'});
}

CA72DarkUserData::CA72DarkUserData() : CA72UserData(FourCharCode("a72_"), new CA53DarkUserData()) {}

int CA72DarkUserData::GetPrefix(unsigned char (&prefix)[8]) const {
    const uint32_t id = static_cast<CA53DarkUserData*>(userData)->GetUserDataIdentifier();
    return Prefix(prefix, {0xB5, 0x00, 0x31, static_cast<unsigned char>(id >> 24),
                           static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 8),
                           static_cast<unsigned char>(id)});
}

} // namespace Orvelle::Kiv
