#include "Media/Metadata/CAfdBarMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CBarMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

template <typename T> void Replace(T*& held, T* value) {
    AddReference(value);
    ReleaseReference(held);
    held = value;
}

} // namespace

CAfdBarMetadata::CAfdBarMetadata()
    : CMetadataElement(FourCharCode("afdb")), afd(new CAfdMetadata()), bar(new CBarMetadata()) {}

CAfdBarMetadata::~CAfdBarMetadata() {
    ReleaseReference(afd);
    ReleaseReference(bar);
}

CAfdMetadata* CAfdBarMetadata::GetAfd() const {
    return AddReference(afd);
}

CBarMetadata* CAfdBarMetadata::GetBar() const {
    return AddReference(bar);
}

CList<CMetadataElement>* CAfdBarMetadata::GetElements() {
    auto* list = new CList<CMetadataElement>();
    if (afd != nullptr) list->Add(afd);
    if (bar != nullptr) list->Add(bar);
    return list;
}

int CAfdBarMetadata::AddElement(CMetadataElement* element) {
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    if (element->GetType() == FourCharCode("bar ")) {
        auto* value = dynamic_cast<CBarMetadata*>(element);
        if (value == nullptr) return RESULT_NOT_SUPPORTED;
        Replace(bar, value);
        return RESULT_OK;
    }
    if (element->GetType() == FourCharCode("afd ")) {
        auto* value = dynamic_cast<CAfdMetadata*>(element);
        if (value == nullptr) return RESULT_NOT_SUPPORTED;
        Replace(afd, value);
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CAfdBarMetadata::Insert(CMetadataElement* element) {
    return AddElement(element);
}

bool CAfdBarMetadata::RemoveElement(CMetadataElement* element) {
    if (element == nullptr) return false;
    if (element->GetType() == FourCharCode("bar ")) {
        Replace<CBarMetadata>(bar, nullptr);
        return true;
    }
    if (element->GetType() == FourCharCode("afd ")) {
        Replace<CAfdMetadata>(afd, nullptr);
        return true;
    }
    return false;
}

int CAfdBarMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId == FourCharCode("bar "))
        out = AddReference(static_cast<CMetadataElement*>(bar));
    else if (typeId == FourCharCode("afd "))
        out = AddReference(static_cast<CMetadataElement*>(afd));
    return RESULT_OK;
}

int CAfdBarMetadata::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CAfdMetadata> newAfd = new CAfdMetadata();
    Replace(afd, newAfd.ObjectPointer());
    int result = afd->Read(reader, 1);
    if (result < 0) return result;
    uint16_t reserved = 0;
    result = reader->ReadInt16(&reserved);
    if (result < 0) return result;
    RObject<CBarMetadata> newBar = new CBarMetadata();
    Replace(bar, newBar.ObjectPointer());
    return bar->Read(reader, 5);
}

int CAfdBarMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (afd == nullptr) return RESULT_UNEXPECTED;
    int result = afd->Write(writer);
    if (result >= 0) result = writer->WriteInt16(0);
    if (result < 0) return result;
    if (bar == nullptr) {
        const uint8_t zeros[5] = {};
        result = writer->WriteBytes(zeros, 5);
        return result < 0 ? result : RESULT_OK;
    }
    if (bar->HasTopBottom() && bar->HasLeftRight()) {
        // One pair fits: the top and bottom bars, under flags that say so.
        uint16_t top, bottom, left, right;
        bar->GetBars(top, bottom, left, right);
        RObject<CBarMetadata> onePair = new CBarMetadata();
        onePair->SetBars(bar->GetFlags() & 0xCF, top, bottom, 0, 0);
        return onePair->Write(writer);
    }
    return bar->Write(writer);
}

} // namespace Orvelle::Kiv
