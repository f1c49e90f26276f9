#include "Media/Metadata/CMetadataElement.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CDarkMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMetadataElement::CMetadataElement(uint32_t typeId) : CObject(typeId) {}

CMetadataElement::~CMetadataElement() = default;

CMetadataElement* CMetadataElement::New(uint32_t typeId) {
    switch (typeId) {
    case FourCharCode("anc "):
        return new CAncillaryMetadata();
    case FourCharCode("c618"):
    case FourCharCode("c628"):
        return new CC608Metadata(typeId);
    case FourCharCode("ltc "):
    case FourCharCode("vtc1"):
    case FourCharCode("vtc2"):
        return new CTimeCodeMetadata(typeId);
    default:
        return new CDarkMetadataElement(typeId);
    }
}

bool CMetadataElement::IsDisplayOrder() const {
    return false;
}

int CMetadataElement::SetDisplayOrder(bool) {
    return RESULT_NOT_SUPPORTED;
}

int CMetadataElement::Merge(CMetadataElement* other) {
    if (other == nullptr || other->GetType() != GetType()) return RESULT_TYPE_MISMATCH;
    return RESULT_OK;
}

CBinary::ByteOrder CMetadataElement::GetByteOrder() const {
    return CBinary::BigEndian;
}

int CMetadataElement::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream = new CMemoryStream(bytes);
    return Read(stream.ObjectPointer(), bytes->length);
}

int CMetadataElement::Read(CStream* stream, int count) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryReader> reader = new CBinaryReader(stream, GetByteOrder());
    return Read(reader.ObjectPointer(), count);
}

int CMetadataElement::Read(CBinaryReader*, int) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMetadataElement::Write(CByteArray*& out) {
    const int length = GetLength();
    if (length < 0) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> bytes = new CByteArray(length);
    bytes->Clear();
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    const int result = Write(stream.ObjectPointer());
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return result;
}

int CMetadataElement::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream, GetByteOrder());
    return Write(writer.ObjectPointer());
}

int CMetadataElement::Write(CBinaryWriter*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMetadataElement::Attach(CMediaProperties*, CMediaSample*) {
    return 1;
}

} // namespace Orvelle::Kiv
