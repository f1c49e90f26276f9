#include "roCoreImageManager.h"

#include "roCoreImageEngine.h"

#include <chrono>
#include <cstring>

namespace {

long long now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

roCoreImageManager::~roCoreImageManager() {
    for (auto& slot : m_slots)
        cig_free_instance(slot.instance);
}

int roCoreImageManager::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, kName)) return GetInterface(static_cast<roXICoreImageManager*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int roCoreImageManager::BorrowMap(int rendererID, const char* transitionName, oglContext* context,
                                  ro_coreimage_map** out) {
    if (out) *out = nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    ro_coreimage_map* found = nullptr;
    for (auto& slot : m_slots)
        if (!slot.inUse && slot.instance && slot.rendererID == rendererID && slot.context == context) {
            found = &slot;
            break;
        }
    if (!found) {
        // The last free slot of this context, its instance recycled; else the
        // free slot of another context that waited longest.
        for (auto& slot : m_slots)
            if (!slot.inUse && slot.instance && slot.context == context) found = &slot;
        if (found) {
            cig_recycle_instance(found->instance);
        } else {
            for (auto& slot : m_slots)
                if (!slot.inUse && (!found || slot.lastUse < found->lastUse)) found = &slot;
        }
        if (!found) return -1;
        // A filter renderer must not inherit a transition, which would draw instead of its chain.
        if (found->instance && !transitionName && cig_transition_filter(found->instance)) {
            cig_free_instance(found->instance);
            found->instance = nullptr;
        }
        if (!found->instance)
            cig_create_instance(transitionName, &found->instance);
        else if (transitionName && !cig_compare_transition_name(found->instance, transitionName))
            cig_change_transition_name(found->instance, transitionName);
        // Another renderer's filters must not show on this one's layer.
        cig_clear_filter_chain(found->instance);
        found->rendererID = rendererID;
        found->filterStamp = -1;
        found->layerRecord = nullptr;
    }
    found->inUse = true;
    found->context = context;
    found->lastUse = now_us();
    if (out) *out = found;
    return 0;
}

int roCoreImageManager::ReturnMap(ro_coreimage_map* map) {
    if (!map) return -22;
    std::lock_guard<std::mutex> hold(m_lock);
    map->inUse = false;
    return 0;
}
