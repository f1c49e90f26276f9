#pragma once

#include "roRendererFactory.h"
#include "xCUnknown.h"

#include <mutex>
#include <vector>

class gxSourcesManager;
class roSourceShimRenderer;
class zRecord;
class zString;

// The render engine's way to the plug-in sources: claims descriptions of the
// type "gxSourcesManager" and makes one shim renderer per media kind. The
// renderers of a system capture device are shared while a render session
// uses them.
class gxSourcesShimMold : public roXIFactoryMold, public xCUnknown {
public:
    explicit gxSourcesShimMold(gxSourcesManager& manager);
    ~gxSourcesShimMold() override;

    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    void ExcludeDevices(const zRecord&) override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override {}
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord&) override { return -1; }

    // The manager goes before the renderer factory that holds this mold:
    // the shared renderers are let go and later requests are refused.
    void ManagerGone();

private:
    struct _ro_shim_struct;

    bool is_shared_capture_device(const char* uniqueID);
    void drop(_ro_shim_struct* set);

    gxSourcesManager* m_manager;
    std::vector<_ro_shim_struct*> m_cache;
    std::recursive_mutex m_cacheLock;
};
