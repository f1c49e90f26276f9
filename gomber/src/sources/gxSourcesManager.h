#pragma once

#include "roSourceShimRenderer.h"
#include "roSourcesPluginMethods.h"
#include "zString.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class bAssetManager;
class bBeamFunctions;
class bTheaterShow;
class gxApp;
class gxAppFunctions;
class gxBasket;
class gxGroupedSourcesIterator;
class gxSourcesIterator;
class gxSourcesManagerDocumentLink;
class gxSourcesManagerSDKLink;
class gxSourcesShimMold;
class roBufferGroup2;
class roRenderer;
class roRenderer2;
class roRendererFactory;
class roRendererFactory2;
class zLibrary;
class zRecord;
template <class T> class zList;

typedef void (*gxSourceFlowFunc)(const char* uniqueID, ro_flow_state state, void* user);

// The application's one host of source plug-ins: loads the render-engine
// source plug-ins, keeps every factory under a process-wide id, registers the
// sources they announce, keeps the sources' stored configurations in the
// preferences and makes the shim renderers through which the render engine
// shows them.
class gxSourcesManager : public roShimRegister {
public:
    static constexpr const char* kAssetType = "gxSourcesManager";
    static constexpr const char* kPrefsGroup = "source_configurations";
    static constexpr int kNotUserCreatable = -28;
    static constexpr const char* kAssetURL = "gxSourcesManager::URL";

    // Neither the application nor the factory is owned; the links may be
    // null (no source-SDK plug-ins, no open documents) and are not owned.
    gxSourcesManager(gxApp* app, roRendererFactory* rendererFactory, const char* legacyConfigurationName,
                     gxSourcesManagerSDKLink* sdk = nullptr,
                     gxSourcesManagerDocumentLink* documents = nullptr);
    ~gxSourcesManager() override;
    gxSourcesManager(const gxSourcesManager&) = delete;
    gxSourcesManager& operator=(const gxSourcesManager&) = delete;

    // roShimRegister
    void RendererCreated(roRenderer2& renderer, const char* sourceID) override;
    void RendererDeleted(roRenderer2& renderer, const char* sourceID) override;

    // Hosting.
    void LoadSourceRuvurer(const char* sourcesFolder, int observerID, ePurse* purse, const zRecord& settings);
    // A source message ('somg') on the main thread.
    void ObserverEventReceived(zRecord& message);
    void GetRendererFactories(zList<roRendererFactory2*>& out);
    roRendererFactory2* GetRendererFactoryForFactoryGUID(const char* guid);
    int GetSourceFactoryDescription(const char* uniqueID, ro_factory_description& out);
    bool ShouldPluralizeGroupName(const char* groupName);
    gxAppFunctions* GetAppFunctions();
    bBeamFunctions* GetBeamFunctions();
    gxApp* App() const { return m_app; }
    int ObserverID() const { return m_observerID; }
    // Entries of the sources folder that were not loaded, with the reason
    // (also written to the trace log).
    struct LoadProblem {
        std::string path;
        std::string reason;
    };
    const std::vector<LoadProblem>& PluginLoadProblems() const { return m_loadProblems; }

    // Registry.
    void register_source(const ro_source_description& source, int factoryID, bool writeBack,
                         const zRecord* configuration);
    roRendererFactory2* factory_for_uid(const char* uniqueID);
    int open_source(const char* uniqueID);
    void close_source(const char* uniqueID);
    int GetSourceFlowState(const char* uniqueID, ro_flow_state* state, int* openCount);
    void SourceFlowChanged(const char* uniqueID, ro_flow_state state);
    void RegisterFlowStateChangeFunction(gxSourceFlowFunc callback, void* user);
    void UnregisterFlowStateChangeFunction(gxSourceFlowFunc callback, void* user);
    void UpdateConfigurationForUniqueID(bAssetManager* assets, bTheaterShow* show, const char* uniqueID,
                                        const zRecord& configuration);
    int QueryInterfaceForUniqueID(const char* uniqueID, const char* name, void** out);
    int get_record_for_old_style_renderer(const char* uniqueID, zRecord& out);
    int create_shim_renderers(const zRecord& description, zList<roRenderer*>& out);
    void GetRegisteredSourceList(zList<zString>& out);
    // The registered descriptions in registration order (main thread).
    const std::vector<ro_source_description>& RegisteredSources() const { return m_sources; }
    // Sources whose assets wait for their plug-in to announce them again.
    void AddSourceWaitingForReconnection(const char* uniqueID);
    const std::vector<zString>& SourcesWaitingForReconnection() const { return m_waiting; }
    bool IsSourceSDKFactory(const roRendererFactory2* factory);

    // Stored configurations.
    int get_configuration_xml(zRecord& out);
    int set_persisent_configuration(const char* uniqueID, const zRecord& entry, bool onlyIfNew);
    int GetPersistentConfiguration(const char* uniqueID, zRecord& out, bool create);
    int SetPersistentConfiguration(const char* uniqueID, const zRecord& configuration, bool onlyIfNew);
    int get_configuration_for_uid(const char* uniqueID, zRecord& out);
    int GetSourceName(const char* uniqueID, zString& out);
    void SetSourceName(const char* uniqueID, const char* name);
    int GetSourcePartialDeviceName(const char* text, zString& out);
    int WasSourceManuallyAdded(const char* uniqueID, bool* manuallyAdded);
    int CreateNewSourceForFactory(roRendererFactory2* factory, zString& uniqueID);
    int CreateNamedSdkSourceForFactory(roRendererFactory2* factory, const char* name);
    // Off the main thread (a plug-in reporting a source gone) the deletion is
    // posted to the main thread and 0 is answered at once.
    int DeleteSource(const char* uniqueID, bool force);

    // Assets and documents. Every source asset keeps its source open while
    // it exists; an asset whose source could not be opened waits for the
    // source to be announced and is then reconnected.
    // The asset of the source in the manager, added when there is none; 0
    // when the id is neither a registered source nor a capture device of
    // the render engine.
    int AddNewAssetToManager(const char* uniqueID, bAssetManager* assets);
    void RemoveAssetFromManager(const char* uniqueID, bAssetManager* assets);
    // Gives the asset the source's stored capture settings, audio delay and
    // name, and the GUID of the factory that owns the source.
    void setAssetDataFromPersistentData(bAssetManager* assets, int assetID, const char* uniqueID);
    // Opens the source of an asset record; when that fails the id waits for
    // reconnection. 0 when the source was opened.
    int load_asset_manager_asset(const zRecord& record);
    void close_asset_manager_asset(const char* uniqueID);
    // A document was created or opened / closes. The manager holds one
    // reference on each open document.
    void BasketLoaded(gxBasket* basket);
    void BasketRemoved(gxBasket* basket);
    // Closes the sources of the manager's source assets.
    void AssetManagedRemoved(bAssetManager* assets);
    // Opens the source for the open documents' unlinked assets of it and
    // restores them; true when any was restored.
    bool reconnect_source_to_asset_managers(const char* uniqueID);
    // Redraws the source's assets and the shot icons that show them.
    void update_assets_icons(const char* uniqueID);
    // The open documents in the order they arrived.
    const std::vector<gxBasket*>& Baskets() const { return m_baskets; }
    // The link to the open documents, when it is made after the manager.
    void SetDocumentLink(gxSourcesManagerDocumentLink* documents) { m_documents = documents; }

    // Listings for menus and windows: capture devices of the render engine
    // first, then the registered sources by group and name; or the same in
    // groups. One reference passes to the caller.
    gxSourcesIterator* CreateIterator();
    gxGroupedSourcesIterator* CreateGroupedIterator();

    // The record form of a source description ("unique_id",
    // "localizedDisplayName", ...); reading cuts texts to their fields and
    // leaves the group GUID as it was when the record has none.
    static void DescriptionToRecord(const ro_source_description& source, zRecord& out);
    static void RecordToDescription(const zRecord& record, ro_source_description& out);

protected:
    // The interfaces of a capture device of the render engine (not a plug-in
    // source), found by its description and the mold that made it: its
    // settings view ("roXISourceGUI") and its properties ("roXISourceProperties").
    virtual int query_capture_device_interface(const zRecord& description, void* mold, const char* name,
                                               void** out);

private:
    struct _uid_info {
        bool hasVideo = false;
        bool hasAudio = false;
        int factoryID = 0;
        zRecord* configuration = nullptr;
        std::vector<roRenderer2*>* renderers = nullptr;
        int openCount = 0;
        ro_flow_state flowState = 0;
    };
    struct FlowObserver {
        gxSourceFlowFunc callback;
        void* user;
    };

    void load_one(const char* path, ePurse* purse, const zRecord& settings);
    void load_problem(const char* path, const char* reason);
    void restore_manual_sources();
    void tell_flow_observers(const char* uniqueID, ro_flow_state state);
    _uid_info* find_entry(const char* uniqueID);
    roRendererFactory2* factory_of(const _uid_info& entry);
    int factory_id_of(const roRendererFactory2* factory);
    int create_source_for_factory(roRendererFactory2* factory, const char* name, zString* uniqueID);
    void write_store(zRecord& store);
    bAssetManager* basket_assets(gxBasket* basket);

    // Hosting.
    gxSourcesShimMold* m_mold = nullptr; // one reference
    std::vector<roRendererFactory2*> m_factories;
    std::map<int, roRendererFactory2*> m_factoryMap;
    std::vector<zLibrary*> m_libraries;
    int m_observerID = 0;
    gxApp* m_app;
    roRendererFactory* m_rendererFactory;
    zString m_legacyName;
    roBufferGroup2* m_videoGroup = nullptr;
    roBufferGroup2* m_audioGroup = nullptr;
    std::recursive_mutex m_lock;
    gxSourcesManagerSDKLink* m_sdk;
    gxSourcesManagerDocumentLink* m_documents;
    std::vector<LoadProblem> m_loadProblems;

    // Registry.
    std::map<zString, _uid_info> m_uids;
    std::vector<ro_source_description> m_sources;
    std::vector<FlowObserver> m_flowFuncs;
    int m_changeCounter = 1;
    std::vector<zString> m_waiting;

    // Documents.
    std::vector<gxBasket*> m_baskets; // one reference each
};
