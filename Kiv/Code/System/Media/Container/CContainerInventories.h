#pragma once

#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;

// The process-wide registries of container readers and writers.
// Factories are added through the inventory of their base class, as
// ComponentCatalogue::AddClass<CContainerReader, C> does.
class CContainerReaderInventory {
public:
    using Inventory = CComponentInventory<CComponentFactory<CContainerReader>>;

    // Probes the stream with every registered reader: the highest score wins,
    // the earlier registration on a tie, and a score above 255 ends the search.
    static CContainerReader* Create(CStream* stream);
    // A new reader of the first factory registered under the code, or null.
    static CContainerReader* Create(uint32_t code);
};

class CContainerWriterInventory {
public:
    using Inventory = CComponentInventory<CComponentFactory<CContainerWriter>>;

    static CContainerWriter* Create(uint32_t code);
};

} // namespace Orvelle::Kiv
