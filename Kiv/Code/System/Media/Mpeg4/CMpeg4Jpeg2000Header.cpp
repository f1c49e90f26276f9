#include "Media/Mpeg4/CMpeg4Jpeg2000Header.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CStream.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kImageHeaderBytes = 14;
constexpr uint8_t kEnumerated = 1;
constexpr uint8_t kRestrictedIcc = 2;

} // namespace

// --- ihdr ---

CMpeg4Jpeg2000ImageHeader::CMpeg4Jpeg2000ImageHeader() : CMpeg4Box(FourCharCode("ihdr")) {}

CMpeg4Jpeg2000ImageHeader::CMpeg4Jpeg2000ImageHeader(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("ihdr")) {}

uint32_t CMpeg4Jpeg2000ImageHeader::GetSize() {
    return CMpeg4Box::GetSize() + kImageHeaderBytes;
}

int CMpeg4Jpeg2000ImageHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result >= 0) result = reader->ReadInt32(&height);
    if (result >= 0) result = reader->ReadInt32(&width);
    if (result >= 0) result = reader->ReadInt16(&componentCount);
    if (result >= 0) result = reader->ReadByte(&bitsPerComponent);
    if (result >= 0) result = reader->ReadByte(&compression);
    if (result >= 0) result = reader->ReadByte(&unknownColorSpace);
    if (result >= 0) result = reader->ReadByte(&intellectualProperty);
    return result < 0 ? result : 0;
}

int CMpeg4Jpeg2000ImageHeader::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result >= 0) result = writer->WriteInt32(height);
    if (result >= 0) result = writer->WriteInt32(width);
    if (result >= 0) result = writer->WriteInt16(componentCount);
    if (result >= 0) result = writer->WriteByte(bitsPerComponent);
    if (result >= 0) result = writer->WriteByte(compression);
    if (result >= 0) result = writer->WriteByte(unknownColorSpace);
    if (result >= 0) result = writer->WriteByte(intellectualProperty);
    return result < 0 ? result : 0;
}

int CMpeg4Jpeg2000ImageHeader::GetProperties(CJpeg2000SizeMarker* marker) {
    if (marker == nullptr) return RESULT_ARGUMENT_NULL;
    int result = marker->SetXsiz(width);
    if (result >= 0) result = marker->SetXTsiz(width);
    if (result >= 0) result = marker->SetYsiz(height);
    if (result >= 0) result = marker->SetYTsiz(height);
    if (result >= 0) result = marker->SetXOsiz(0);
    if (result >= 0) result = marker->SetYOsiz(0);
    if (result >= 0) result = marker->SetXTOsiz(0);
    if (result >= 0) result = marker->SetYTOsiz(0);
    if (result >= 0) result = marker->SetCsiz(componentCount);
    CJpeg2000SizeMarker::_Component component;
    component.Ssiz = bitsPerComponent;
    for (int i = 0; i < componentCount && result >= 0; i++)
        result = marker->SetComponent(i, component);
    return result < 0 ? result : 0;
}

int CMpeg4Jpeg2000ImageHeader::SetProperties(CJpeg2000SizeMarker* marker) {
    if (marker == nullptr) return RESULT_ARGUMENT_NULL;
    width = marker->GetXsiz() - marker->GetXOsiz();
    height = marker->GetYsiz() - marker->GetYOsiz();
    componentCount = marker->GetCsiz();
    // The common depth; 0 when the components differ (and for 1-bit ones).
    uint8_t depth = 0;
    for (int i = 0; i < componentCount; i++) {
        CJpeg2000SizeMarker::_Component component;
        if (marker->GetComponent(i, component) < 0) break;
        if (component.Ssiz == depth) continue;
        if (depth != 0) {
            depth = 0;
            break;
        }
        depth = component.Ssiz;
    }
    bitsPerComponent = depth;
    return 0;
}

// --- colr ---

CMpeg4Jpeg2000ColorSpecification::CMpeg4Jpeg2000ColorSpecification() : CMpeg4Box(FourCharCode("colr")) {}

CMpeg4Jpeg2000ColorSpecification::CMpeg4Jpeg2000ColorSpecification(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("colr")) {}

uint32_t CMpeg4Jpeg2000ColorSpecification::GetSize() {
    return CMpeg4Box::GetSize() + (method == kEnumerated ? 7 : 3);
}

int CMpeg4Jpeg2000ColorSpecification::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result >= 0) result = reader->ReadByte(&method);
    if (result >= 0) result = reader->ReadByte(&precedence);
    if (result >= 0) result = reader->ReadByte(&approximation);
    if (result < 0) return result;
    if (method == kRestrictedIcc) return RESULT_NOT_IMPLEMENTED;
    if (method == kEnumerated) result = reader->ReadInt32(&enumeratedColorSpace);
    return result < 0 ? result : 0;
}

int CMpeg4Jpeg2000ColorSpecification::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result >= 0) result = writer->WriteByte(method);
    if (result >= 0) result = writer->WriteByte(precedence);
    if (result >= 0) result = writer->WriteByte(approximation);
    if (result < 0) return result;
    if (method == kRestrictedIcc) return RESULT_NOT_IMPLEMENTED;
    if (method == kEnumerated) result = writer->WriteInt32(enumeratedColorSpace);
    return result < 0 ? result : 0;
}

// --- jp2h ---

CMpeg4Jpeg2000Header::CMpeg4Jpeg2000Header()
    : CMpeg4Box(FourCharCode("jp2h")), imageHeader(new CMpeg4Jpeg2000ImageHeader()),
      colorSpecification(new CMpeg4Jpeg2000ColorSpecification()) {}

CMpeg4Jpeg2000Header::CMpeg4Jpeg2000Header(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("jp2h")) {}

CMpeg4Jpeg2000Header::~CMpeg4Jpeg2000Header() {
    ReleaseReference(imageHeader);
    ReleaseReference(colorSpecification);
}

uint32_t CMpeg4Jpeg2000Header::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    if (imageHeader != nullptr) total += imageHeader->GetSize();
    if (colorSpecification != nullptr) total += colorSpecification->GetSize();
    return total;
}

int CMpeg4Jpeg2000Header::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t childPosition = 0;
        uint32_t childSize = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &childPosition, &childSize, &type)) < 0) return result;
        CMpeg4Box* child = nullptr;
        if (type == FourCharCode("ihdr")) {
            ReleaseReference(imageHeader);
            imageHeader = new CMpeg4Jpeg2000ImageHeader(childPosition, childSize);
            child = imageHeader;
        } else if (type == FourCharCode("colr")) {
            ReleaseReference(colorSpecification);
            colorSpecification = new CMpeg4Jpeg2000ColorSpecification(childPosition, childSize);
            child = colorSpecification;
        }
        if (child == nullptr) {
            result = CMpeg4SkipBox::Skip(childPosition, childSize, type, reader);
        } else {
            result = child->Read(reader);
            // A child longer than this layer reads (a colour method of a
            // later edition) is passed over to its end.
            if (result >= 0 && reader->GetPosition() < child->GetNextPosition())
                result = reader->Seek(child->GetNextPosition(), CStream::Begin);
        }
        if (result < 0) return result;
    }
    return CheckEnd(reader, "CMpeg4Jpeg2000Header");
}

int CMpeg4Jpeg2000Header::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result >= 0 && imageHeader != nullptr) result = imageHeader->Write(writer);
    if (result >= 0 && colorSpecification != nullptr) result = colorSpecification->Write(writer);
    return result < 0 ? result : 0;
}

int CMpeg4Jpeg2000Header::GetProperties(CJpeg2000SizeMarker* marker) {
    return imageHeader != nullptr ? imageHeader->GetProperties(marker) : RESULT_NULL_POINTER;
}

int CMpeg4Jpeg2000Header::SetProperties(CJpeg2000SizeMarker* marker) {
    return imageHeader != nullptr ? imageHeader->SetProperties(marker) : RESULT_NULL_POINTER;
}

int CMpeg4Jpeg2000Header::SetColor(int subsampling) {
    if (colorSpecification == nullptr) return RESULT_NULL_POINTER;
    if (subsampling == 0)
        colorSpecification->SetEnumeratedColorSpace(CMpeg4Jpeg2000ColorSpecification::EnumeratedSrgb);
    return 0;
}

} // namespace Orvelle::Kiv
