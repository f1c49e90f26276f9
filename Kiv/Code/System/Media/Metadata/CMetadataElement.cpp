#include "Media/Metadata/CMetadataElement.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Metadata/CA72UserData.h"
#include "Media/Metadata/CAfdBarMetadata.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAvcIntraUserData.h"
#include "Media/Metadata/CBarMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CDarkMetadataElement.h"
#include "Media/Metadata/CDifMetadata.h"
#include "Media/Metadata/CEsiUserData.h"
#include "Media/Metadata/CGxfUserData.h"
#include "Media/Metadata/CMpeg2GopTimeCode.h"
#include "Media/Metadata/CScteUserData.h"
#include "Media/Metadata/CSeachangeUserData.h"
#include "Media/Metadata/CSeiMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVendorUserData.h"
#include "Media/Metadata/CVbiMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMetadataElement::CMetadataElement(uint32_t typeId) : CObject(typeId) {}

CMetadataElement::~CMetadataElement() {
    ReleaseReference(dataReference);
}

CMetadataElement* CMetadataElement::New(uint32_t typeId) {
    switch (typeId) {
    case FourCharCode("a53a"):
        return new CA53AfdUserData();
    case FourCharCode("a53b"):
        return new CA53BarUserData();
    case FourCharCode("a53c"):
        return new CA53C708UserData();
    case FourCharCode("a53_"):
        return new CA53DarkUserData();
    case FourCharCode("afd "):
        return new CAfdMetadata();
    case FourCharCode("afdb"):
        return new CAfdBarMetadata();
    case FourCharCode("bar "):
        return new CBarMetadata();
    case FourCharCode("anc "):
        return new CAncillaryMetadata();
    case FourCharCode("c618"):
    case FourCharCode("c628"):
        return new CC608Metadata(typeId);
    case FourCharCode("c708"):
        return new CC708Metadata();
    case FourCharCode("cdp "):
        return new CCdpMetadata();
    case FourCharCode("ltc "):
    case FourCharCode("vtc1"):
    case FourCharCode("vtc2"):
        return new CTimeCodeMetadata(typeId);
    case FourCharCode("gopt"):
        return new CMpeg2GopTimeCode();
    case FourCharCode("vbi "):
        return new CVbiMetadata();
    case FourCharCode("mxfa"):
        return new CMxfAncillaryMetadata();
    case FourCharCode("mov6"):
        return new CMovC608Metadata();
    case FourCharCode("movc"):
        return new CMovCdpMetadata();
    case FourCharCode("a72a"):
        return new CA72AfdUserData();
    case FourCharCode("a72b"):
        return new CA72BarUserData();
    case FourCharCode("a72c"):
        return new CA72C708UserData();
    case FourCharCode("a72_"):
        return new CA72DarkUserData();
    case FourCharCode("dift"):
        return new CDifTimeCodeMetadata();
    case FourCharCode("difc"):
        return new CDifC608Metadata();
    case FourCharCode("difa"):
        return new CDifAncMetadata();
    case FourCharCode("gxfv"):
        return new CGxfVbiMetadata();
    case CGxfVbiLineUserData::TypeId:
        return new CGxfVbiLineUserData();
    case CGxfC608UserData::TypeId:
        return new CGxfC608UserData();
    case FourCharCode("esi "):
        return new CEsiUserData();
    case FourCharCode("neon"):
        return new COmneonUserData();
    case FourCharCode("divi"):
        return new CDivicomUserData();
    case CSeachangeVbiUserData::TypeId:
        return new CSeachangeVbiUserData();
    case CSeachangeAncUserData::TypeId:
        return new CSeachangeAncUserData();
    case FourCharCode("sc20"):
        return new CScteUserData(typeId);
    case FourCharCode("sc21"):
        return new CScte21UserData();
    case FourCharCode("pic "):
        return new CSeiPictureTimingMetadata();
    case FourCharCode("t35_"):
        return new CT35DarkUserData();
    case FourCharCode("uid_"):
        return new CUuidDarkUserData();
    case FourCharCode("x264"):
        return new CX264UserData();
    case FourCharCode("ipv "):
        return new CIpvUserData();
    case FourCharCode("MDPM"):
        return new CAvcHdUserData();
    case FourCharCode("avc1"):
        return new CAvcIntraUmidUserData();
    case FourCharCode("avc2"):
        return new CAvcIntraVancUserData();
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

CMetadataElement* CMetadataElement::GetElement() {
    return nullptr;
}

CList<CMetadataElement>* CMetadataElement::GetElements() {
    return nullptr;
}

int CMetadataElement::SetElement(CMetadataElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMetadataElement::AddElement(CMetadataElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

bool CMetadataElement::RemoveElement(CMetadataElement*) {
    return false;
}

int CMetadataElement::Insert(CMetadataElement*) {
    return RESULT_NOT_SUPPORTED;
}

int CMetadataElement::Extract(uint32_t, CMetadataElement*&) {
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

int CMetadataElement::Detach(CMediaProperties*, CMediaSample*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMetadataElement::Encode(CMediaProperties*) {
    return RESULT_OK;
}

int CMetadataElement::Decode(CMediaProperties*) {
    return RESULT_OK;
}

int CMetadataElement::SetSourceType(uint32_t type) {
    sourceType = type;
    return RESULT_OK;
}

int CMetadataElement::SetDataReference(CMediaSampleDataReference* reference) {
    CMediaSampleDataReference* added = AddReference(reference);
    ReleaseReference(dataReference);
    dataReference = added;
    return RESULT_OK;
}

CMediaSampleDataReference* CMetadataElement::GetDataReferenceOfKind(uint32_t kind) const {
    if (dataReference == nullptr || !dataReference->IsType(kind)) return nullptr;
    return AddReference(dataReference);
}

} // namespace Orvelle::Kiv
