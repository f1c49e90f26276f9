#include "Media/Mpeg1/CMpeg1VideoContainerReader.h"

#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool m1vReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg1VideoContainerReader>(
        ComponentKind::ContainerReader);

} // namespace

CMpeg1VideoContainerReader::CMpeg1VideoContainerReader() : CMpeg2VideoContainerReader(ComponentID, true) {}

CValueList<uint32_t>* CMpeg1VideoContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("mp1v"));
    return list;
}

int CMpeg1VideoContainerReader::Validate(CStream* probed) {
    int next = -1;
    Probe(probed, next);
    return next >= 0 && next != CMpeg2VideoCodingUnit::ExtensionStartCode ? 128 : 0;
}

int ContainerReaderInventory::AddMpeg1VideoContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg1VideoContainerReader>(name);
}

} // namespace Orvelle::Kiv
