#include "gxSourcesShimMold.h"

#include "gxApp.h"
#include "gxSourcesManager.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roSourceShimRenderer.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <algorithm>
#include <cstring>

struct gxSourcesShimMold::_ro_shim_struct {
    zString uniqueID;
    std::vector<roRenderer*> renderers; // one reference each
    zRecord description;
};

gxSourcesShimMold::gxSourcesShimMold(gxSourcesManager& manager) : m_manager(&manager) {}

gxSourcesShimMold::~gxSourcesShimMold() {
    {
        std::lock_guard<std::recursive_mutex> hold(m_cacheLock);
        for (_ro_shim_struct* set : m_cache)
            drop(set);
        m_cache.clear();
    }
}

void gxSourcesShimMold::drop(_ro_shim_struct* set) {
    for (roRenderer* renderer : set->renderers)
        renderer->Concrete_Release();
    delete set;
}

void gxSourcesShimMold::ManagerGone() {
    std::lock_guard<std::recursive_mutex> hold(m_cacheLock);
    for (_ro_shim_struct* set : m_cache)
        drop(set);
    m_cache.clear();
    m_manager = nullptr;
}

// A source-SDK source that the system capture-device plug-in announced by
// itself: every shot of it must show the same device.
bool gxSourcesShimMold::is_shared_capture_device(const char* uniqueID) {
    if (!m_manager->IsSourceSDKFactory(m_manager->factory_for_uid(uniqueID))) return false;
    zRecord stored;
    if (m_manager->get_configuration_for_uid(uniqueID, stored) != 0) return false;
    if (stored.AsBool("manuallyAddedSource", false) || stored.ChildCount() == 0) return false;
    const char* device = stored.Child(0)->AsCString("deviceId", nullptr);
    return device && gxApp::Localised("av_source_systemdevices") == device;
}

int gxSourcesShimMold::CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*,
                                      zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    if (std::strcmp(description.AsCString("type", ""), gxSourcesManager::kAssetType) != 0) return -1;
    std::lock_guard<std::recursive_mutex> hold(m_cacheLock);
    if (!m_manager) return -1;
    const char* uniqueID = description.AsCString(kRoUniqueID, nullptr);

    if (uniqueID && is_shared_capture_device(uniqueID)) {
        const unsigned before = out.Count();
        auto cached = std::find_if(m_cache.begin(), m_cache.end(), [&](const _ro_shim_struct* set) {
            return set->uniqueID == zString(uniqueID);
        });
        if (cached != m_cache.end()) {
            if (handled) *handled = true;
            bool inUse = false;
            for (roRenderer* renderer : (*cached)->renderers) {
                renderer->Concrete_AddRef();
                out.Append(renderer);
                if (static_cast<roSourceShimRenderer*>(renderer)->HasDataFlowFunctor()) inUse = true;
            }
            if (!inUse) {
                // No render session holds them: the next set is made afresh.
                while (out.Count() > before)
                    out.RemoveLast()->Concrete_Release();
                drop(*cached);
                m_cache.erase(cached);
            }
        }
        if (out.Count() == before) {
            zList<roRenderer*> made;
            if (m_manager->create_shim_renderers(description, made) == 0) {
                if (handled) *handled = true;
                auto* set = new _ro_shim_struct;
                set->uniqueID = uniqueID;
                set->description.Copy(description, true, false);
                for (auto* e = made.Head(); e; e = e->Next()) {
                    out.Append(e->Value());
                    e->Value()->Concrete_AddRef();
                    set->renderers.push_back(e->Value());
                }
                m_cache.push_back(set);
            }
        }
        return 0;
    }

    if (m_manager->create_shim_renderers(description, out) != 0) return -1;
    if (handled) *handled = true;
    return 0;
}
