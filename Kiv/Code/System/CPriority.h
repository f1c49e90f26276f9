#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// An item with its priority, as kept in the priority queues. Priorities
// compare as the type K does: unsigned or signed 64-bit in the instances.
template <typename K, typename T> class CPriority : public CObject {
public:
    CPriority(K priority, T* item) : CObject(0), priority(priority), item(AddReference(item)) {}
    ~CPriority() override { ReleaseReference(item); }

    // Ranks the greater priority above.
    static int CompareMax(CPriority* a, CPriority* b) {
        if (a->priority == b->priority) return 0;
        return a->priority > b->priority ? 1 : -1;
    }

    // Ranks the smaller priority above.
    static int CompareMin(CPriority* a, CPriority* b) {
        if (a->priority == b->priority) return 0;
        return a->priority < b->priority ? 1 : -1;
    }

    K priority;
    T* item;
};

} // namespace Orvelle::Kiv
