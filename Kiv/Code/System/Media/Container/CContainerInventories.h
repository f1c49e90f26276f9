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

// One-class registrations: each adds its class's factory under the class's
// code with the given display name. (The other classes declare theirs beside
// the class.)
namespace ContainerReaderInventory {
int AddAiffContainerReader(const char* name);
int AddAviContainerReader(const char* name);
int AddDvContainerReader(const char* name);
int AddFlvContainerReader(const char* name);
int AddImageContainerReader(const char* name);
int AddLxfContainerReader(const char* name);
int AddMovContainerReader(const char* name);
int AddMpeg1SystemContainerReader(const char* name);
int AddMpeg2ProgramContainerReader(const char* name);
int AddMpeg2TransportContainerReader(const char* name);
int AddMpeg4ContainerReader(const char* name);
int AddPetaSiteContainerReader(const char* name);
int AddWav64ContainerReader(const char* name);
int AddWavContainerReader(const char* name);
int AddY4mContainerReader(const char* name);
int AddYuvContainerReader(const char* name);
} // namespace ContainerReaderInventory

namespace ContainerWriterInventory {
int AddFlvContainerWriter(const char* name);
int AddMovContainerWriter(const char* name);
int AddMpeg4ContainerWriter(const char* name);
int AddY4mContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
