#pragma once

#include "roSourcesPluginMethods.h"

class gxSourcesManager;

// The host callbacks of one plug-in factory. Each report becomes a source
// message ('somg'): handled at once on the main thread, otherwise posted to
// the application's observer, whose handler gives it to the manager.
class gxMethodsForSourcePlugin : public roSourcesPluginMethods {
public:
    static constexpr unsigned kSourceMessage = 0x736F6D67; // 'somg'
    // The last is the manager's own: a deletion handed to the main thread.
    enum { kActionAnnounce = 0, kActionThumbnail = 1, kActionFlow = 2, kActionDelete = 3 };

    gxMethodsForSourcePlugin(int factoryID, int observerID, gxSourcesManager* manager);
    ~gxMethodsForSourcePlugin() override;

    void SourceAvailable(const ro_source_description& source, const zRecord& configuration) override;
    void SourcesUnavailable(const ro_source_description* sources, int count) override;
    void SourceFlowChanged(const char* uniqueID, ro_flow_state state) override;
    void RequestThumbnailUpdate(const char* uniqueID) override;
    moClock* GetMasterClock() override;

    int FactoryID() const { return m_factoryID; }
    static bool OnMainThread();

private:
    void deliver(zRecord* message);

    int m_factoryID;
    int m_observerID;
    gxSourcesManager* m_manager;
};
