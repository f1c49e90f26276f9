#include "Media/Mxf/CMxfAs12ContainerWriter.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerInventories.h"
#include "CString.h"
#include "Media/Mxf/CMxfAs12DescriptiveMetadata.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool as12WriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfAs12ContainerWriter>(ComponentKind::ContainerWriter);

} // namespace

CMxfAs12ContainerWriter::CMxfAs12ContainerWriter() : CMxfAs03ContainerWriter(ComponentID, 60) {}

CMxfAs12ContainerWriter::~CMxfAs12ContainerWriter() = default;

int CMxfAs12ContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfAs12ContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfAs12ContainerWriter(const char* name) {
    return CMxfAs12ContainerWriter::Register(name);
}

int CMxfAs12ContainerWriter::NewDescriptiveMetadata(CMxfDescriptiveMetadata*& metadata) {
    metadata = nullptr;
    // The eleven slate texts in the slate's order; an absent property leaves its text unset.
    static const char* const keys[CMxfAs12AdidSlate::ItemCount] = {
        ContainerProperty::MxfAs12AdIdPrefix,
        ContainerProperty::MxfAs12AdIdCode,
        ContainerProperty::MxfAs12AdIdTitle,
        ContainerProperty::MxfAs12AdIdBrand,
        ContainerProperty::MxfAs12AdIdProduct,
        ContainerProperty::MxfAs12AdIdAdvertiser,
        ContainerProperty::MxfAs12AdIdAgencyOfficeLocation,
        ContainerProperty::MxfAs12AdIdLength,
        ContainerProperty::MxfAs12AdIdMedium,
        ContainerProperty::MxfAs12AdIdSdFlag,
        ContainerProperty::MxfAs12AdIdParent,
    };
    RObject<CMxfAs12DescriptiveMetadata> made(new CMxfAs12DescriptiveMetadata());
    for (int i = 0; i < CMxfAs12AdidSlate::ItemCount; ++i) {
        CString* read = nullptr;
        int result = CContainerWriter::GetProperty(keys[i], read);
        RObject<CString> text(read);
        if (result < 0) return result;
        result = made->SetText(static_cast<CMxfAs12AdidSlate::Item>(i), text);
        if (result < 0) return result;
    }
    metadata = made.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
