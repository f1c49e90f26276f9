#pragma once

#include "SourceSDKManager.h"
#include "gxSourcesManagerLinks.h"

class gxBasket;

// The sources manager's way to the source-SDK plug-ins: starts the process-wide source-SDK
// manager and serves it as its host, in the sources manager's name. The application makes one
// before the sources manager and, after deleting that, shuts the source-SDK manager down
// (SourceSDKManager::Shutdown) and deletes the link.
class gxSourceSDKLink : public gxSourcesManagerSDKLink, public SourceSDKManagerHost {
public:
    gxSourceSDKLink() = default;
    ~gxSourceSDKLink() override = default;
    gxSourceSDKLink(const gxSourceSDKLink&) = delete;
    gxSourceSDKLink& operator=(const gxSourceSDKLink&) = delete;

    // gxSourcesManagerSDKLink
    void Startup(gxSourcesManager& manager, int observerID, ePurse* purse,
                 const zList<zString*>& folders) override;
    int FactoryCount() override;
    // The factory's own reference passes to the caller: the sources manager takes each once.
    roRendererFactory2* FactoryAt(int index, int* factoryID) override;
    bool IsSourceSDKFactory(const roRendererFactory2* factory) override;
    bool OwnsSource(const char* uniqueID) override;
    void RemoveSource(const char* uniqueID, bool deleted) override;
    int CreateNamedSourceConfigurationSettings(roRendererFactory2* factory, ro_source_description& source,
                                               zRecord& configuration, const char* name) override;

    // SourceSDKManagerHost
    gxAppFunctions* AppFunctions() override;
    void HostVersion(zString& out) override;
    void GetPreferenceGroup(const char* name, zRecord& out) override;
    roSourcesPluginMethods* MakeHostMethods(int factoryID, int observerID) override;
    void GetRegisteredSourceList(zList<zString>& out) override;
    int CreateNamedSdkSourceForFactory(roRendererFactory2* factory, const char* sourceID) override;
    int DeleteSource(const char* uniqueID, bool force) override;
    void RemoveDocumentSourceSettings(const char* uniqueID) override;

    // The result of the last start-up: 0, or -1 when a plug-in's devices failed to load.
    int StartupResult() const { return fStartupResult; }

protected:
    // The document drops the source's stored settings; documents keep none yet.
    virtual void RemoveBasketSourceSettings(gxBasket& basket, const char* uniqueID);

private:
    gxSourcesManager* fManager = nullptr;
    int fStartupResult = 0;
};
