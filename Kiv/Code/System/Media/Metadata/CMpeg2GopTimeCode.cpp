#include "Media/Metadata/CMpeg2GopTimeCode.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMediaProperties.h"
#include "Media/CMediaSample.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

bool IsTimeCodeType(uint32_t type) {
    return type == FourCharCode("ltc ") || type == FourCharCode("vtc1") || type == FourCharCode("vtc2");
}

} // namespace

CMpeg2GopTimeCode::CMpeg2GopTimeCode() : CMetadataElement(FourCharCode("gopt")) {}

CMpeg2GopTimeCode::~CMpeg2GopTimeCode() {
    ReleaseReference(timeCode);
}

CMetadataElement* CMpeg2GopTimeCode::GetElement() {
    return AddReference(timeCode);
}

int CMpeg2GopTimeCode::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CTimeCodeMetadata*>(element);
    if (value == nullptr || !IsTimeCodeType(value->GetType())) return RESULT_NOT_IMPLEMENTED;
    CTimeCodeMetadata* previous = timeCode;
    timeCode = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CMpeg2GopTimeCode::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (timeCode != nullptr && timeCode->GetType() == typeId) out = AddReference(timeCode);
    return RESULT_OK;
}

int CMpeg2GopTimeCode::GetLength() {
    return timeCode != nullptr ? 8 + timeCode->GetLength() : 0;
}

int CMpeg2GopTimeCode::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ReleaseReference(timeCode);
    timeCode = nullptr;
    uint32_t type = 0;
    int32_t length = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    if (!IsTimeCodeType(type)) {
        Console::SystemLog(1, "CMpeg2GopTimeCode::Read: unsupported element type '%s'\n",
                           FourString(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CTimeCodeMetadata> value = new CTimeCodeMetadata(type);
    timeCode = value.SafeAcquire();
    result = timeCode->Read(reader, length);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2GopTimeCode::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (timeCode == nullptr) return RESULT_OK;
    int result = writer->WriteFour(timeCode->GetType());
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(timeCode->GetLength()))) < 0) return result;
    result = timeCode->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2GopTimeCode::Detach(CMediaProperties*, CMediaSample* sample, CMetadata* metadata) {
    if (sample == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    if (reference == nullptr || !reference->IsType(CMpeg2VideoDataReference::TypeId)) {
        Console::SystemLog(2, "CMpeg2GopTimeCode::Detach: missing 'mp2v' data reference\n");
        return RESULT_OK;
    }
    RObject<CMpeg2VideoAccessUnit> unit =
        static_cast<CMpeg2VideoDataReference*>(reference.ObjectPointer())->GetAccessUnit();
    RObject<CMpeg2VideoCodingUnit> gop = unit->GetCodingUnitOfType(CMpeg2VideoCodingUnit::GroupStartCode);
    if (gop == nullptr) return RESULT_OK;
    CMpeg2VideoGopHeader header;
    int result = header.Read(gop.ObjectPointer());
    if (result < 0) return result;
    RObject<CTimeCodeMetadata> value = new CTimeCodeMetadata(FourCharCode("vtc2"));
    auto bcd = [](int binary) { return CTimeCode::BinaryToDecimal(static_cast<unsigned char>(binary)); };
    value->SetTimeCode(bcd(header.hours), bcd(header.minutes), bcd(header.seconds),
                       static_cast<uint8_t>(bcd(header.pictures) | (header.dropFrame ? 0x40 : 0)));
    RObject<CMpeg2GopTimeCode> element = new CMpeg2GopTimeCode();
    element->SetElement(value.ObjectPointer());
    result = metadata->AddElement(element.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2GopTimeCode::Attach(CMediaProperties*, CMpeg2VideoAccessUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2VideoCodingUnit> gop = unit->GetCodingUnitOfType(CMpeg2VideoCodingUnit::GroupStartCode);
    if (gop == nullptr) return RESULT_OK;
    CMpeg2VideoGopHeader header;
    int result = header.Read(gop.ObjectPointer());
    if (result < 0) return result;
    if (timeCode != nullptr) {
        uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
        timeCode->GetTimeCode(hours, minutes, seconds, frames);
        header.dropFrame = (frames & 0x40) != 0;
        result = header.SetTimeCode(
            CTimeCode::DecimalToBinary(hours & 0x3F), CTimeCode::DecimalToBinary(minutes & 0x7F),
            CTimeCode::DecimalToBinary(seconds & 0x7F), CTimeCode::DecimalToBinary(frames & 0x3F));
        if (result < 0) return result;
    }
    result = header.Write(gop.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2GopTimeCode::Attach(CMediaProperties* properties, CMediaSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (!VideoFormat::IsFormat(properties->GetFormat(), FourCharCode("mp2v"))) return RESULT_OK;
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    if (reference == nullptr || !reference->IsType(FourCharCode("bdr "))) return RESULT_NOT_IMPLEMENTED;
    auto* buffer = static_cast<CBufferDataReference*>(reference.ObjectPointer());
    RObject<CByteArray> bytes = buffer->GetBuffer();
    if (bytes == nullptr) return RESULT_OK;
    RObject<CMpeg2VideoAccessUnit> unit = new CMpeg2VideoAccessUnit();
    int result = unit->Read(bytes.ObjectPointer(), buffer->GetLength(), false);
    if (result < 0) return result;
    if ((result = Attach(properties, unit.ObjectPointer())) < 0) return result;
    const int length = unit->GetWrittenLength();
    RObject<CByteArray> written = new CByteArray(length);
    unit->Write(written->GetData());
    RObject<CBufferDataReference> replaced = new CBufferDataReference(written.ObjectPointer(), length);
    result = sample->SetDataReference(replaced.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
