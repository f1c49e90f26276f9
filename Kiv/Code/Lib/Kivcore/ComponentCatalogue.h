#pragma once

#include "CComponentFactory.h"
#include "CComponentInventory.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The kinds of component that the registration lists name.
enum class ComponentKind {
    VideoCompressor,
    VideoDecompressor,
    AudioCompressor,
    AudioDecompressor,
    VideoConverter,
    AudioConverter,
    SubtitleConverter,
    ContainerReader,
    ContainerWriter,
};

// Registers one component class in its kind's inventory under the given
// display name; answers what the registration answered.
using ComponentRegistration = int (*)(const char* name);

// Which components this build of the library carries, keyed by kind and id.
// A registration list names components; only those in the catalogue are
// registered (the list reports the others), so a component joins the lists by adding itself here and
// nothing else changes, usually from a static initialiser beside its class:
//   static const bool added =
//       ComponentCatalogue::AddClass<CVideoCompressor, CJpegCompressor>(ComponentKind::VideoCompressor);
class ComponentCatalogue {
public:
    // Makes the component known; a second addition for the same kind and id
    // replaces the first, and a null registration removes the entry.
    static void Add(ComponentKind kind, uint32_t id, ComponentRegistration registration);
    // The component's registration; null when this build does not carry it.
    static ComponentRegistration Find(ComponentKind kind, uint32_t id);
    // Registers the component under name; false when it is not carried.
    static bool Register(ComponentKind kind, uint32_t id, const char* name);

    // Adds class C of the kind whose base class is Base, under C::ComponentID.
    // Answers true so that it can initialise a static.
    template <typename Base, typename C> static bool AddClass(ComponentKind kind) {
        Add(kind, C::ComponentID, [](const char* name) {
            return CComponentInventory<CComponentFactory<Base>>::template AddComponent<C>(name);
        });
        return true;
    }
};

} // namespace Orvelle::Kiv
