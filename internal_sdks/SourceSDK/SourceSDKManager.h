#pragma once

#include "roRendererFactory2.h"
#include "roShotStatesAnalyzer_XI.h"
#include "xCUnknown.h"
#include "zObservable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ePurse;
class gxAppFunctions;
class roSourcesPluginMethods;
class SourceSDKLibrary;
class zCritical;
class zRecord;
class zString;
struct ro_factory_description;
struct ro_source_description;
template <class T> class zList;

// The renderer factory of one source-SDK plug-in as the manager uses it; the sources manager
// uses it as any other renderer factory. Unique ids are "device~source".
class SourceSDKFactory : public roRendererFactory2 {
public:
    // Enumerates the plug-in's devices and their sources: 0, or the failure.
    virtual int InitializeDevices() = 0;
    // Whether the factory knows the source; by device: whether the id's device is one of the
    // plug-in's, whether or not the source exists yet.
    virtual bool HasSource(const char* uniqueID, bool byDevice) = 0;
    virtual bool SourceExists(const char* uniqueID) = 0;
    // Microseconds the source needs to play out before a transition replaces it.
    virtual int64_t GetBuildOutDuration(const char* uniqueID) = 0;
    virtual void RemoveSource(const char* uniqueID) = 0;
    virtual void SetSourceSettings(const char* uniqueID, const zRecord& settings) = 0;
    virtual void SaveSourceState(const char* uniqueID) = 0;
    virtual void SendShotEvent(const char* uniqueID, int event) = 0;
    // A new source of the given source id: its description and configuration; 0 on success.
    virtual int CreateNamedSourceConfigurationSettings(ro_source_description& source, zRecord& configuration,
                                                       const char* name) = 0;
    virtual SourceSDKLibrary* Library() = 0;
};

// What the manager needs of the application and its sources manager.
class SourceSDKManagerHost {
public:
    virtual ~SourceSDKManagerHost() = default;
    virtual gxAppFunctions* AppFunctions() = 0;
    // The application's version, which plug-ins check against their limits.
    virtual void HostVersion(zString& out) = 0;
    // The stored preference group of that name (empty when there is none).
    virtual void GetPreferenceGroup(const char* name, zRecord& out) = 0;
    // The host callbacks of a new factory, with one reference.
    virtual roSourcesPluginMethods* MakeHostMethods(int factoryID, int observerID) = 0;
    // The unique ids of the registered sources.
    virtual void GetRegisteredSourceList(zList<zString>& out) = 0;
    virtual int CreateNamedSdkSourceForFactory(roRendererFactory2* factory, const char* sourceID) = 0;
    virtual int DeleteSource(const char* uniqueID, bool force) = 0;
    // The frontmost document, when there is one, forgets the source's stored settings.
    virtual void RemoveDocumentSourceSettings(const char* uniqueID) = 0;
};

// The process-wide owner of the source-SDK plug-ins: loads them from the "SourceSDK" folders,
// gives them their preferences, wraps each in a renderer factory, forwards settings, removals
// and preferences to them and turns the program's shot states into shot events.
class SourceSDKManager : public zObservable, public xCUnknown, public roShotStatesAnalyzer_XI {
public:
    // Makes the renderer factory of a loaded plug-in (null: the plug-in gets none). The factory
    // takes the methods' reference.
    typedef SourceSDKFactory* (*FactoryMaker)(roSourcesPluginMethods* methods, gxAppFunctions* functions,
                                              ePurse* purse, SourceSDKLibrary& library);
    static void SetFactoryMaker(FactoryMaker maker);

    static constexpr unsigned kMessage = 0x6B536364;       // 'kScd'
    static constexpr unsigned kSourceAdded = 0x6B536164;   // 'kSad'
    static constexpr unsigned kSourceRemoved = 0x6B53726D; // 'kSrm'
    static constexpr const char* kMessageKind = "SourceSDKManagerMsg";
    static constexpr const char* kShotEventThread = "sourcedk_shot_event";

    // Loads the plug-ins of the "SourceSDK" folder of each folder: 0, or -1 when a plug-in's
    // devices failed to load (the others stay loaded).
    static int Startup(SourceSDKManagerHost& host, int observerID, ePurse* purse,
                       const zList<zString*>& folders);
    static SourceSDKManager* Default();
    // Waits for shot events under way, then drops the manager.
    static void Shutdown();

    int FactoryCount() const { return static_cast<int>(fFactories.size()); }
    SourceSDKFactory* GetFactoryByIndex(int index) const;
    int GetFactoryID(int index) const;
    bool IsSourceSDKFactory(const roRendererFactory2* factory) const;
    int GetFactoryDescriptionByPluginName(const char* pluginName, ro_factory_description& out);
    bool IsSdkSource(const char* uniqueID);
    SourceSDKFactory* GetSdkFactory(const char* uniqueID);
    int64_t GetBuildOut(const char* uniqueID);
    void RemoveSource(const char* uniqueID, bool fromDocument);
    void CreateDynamicSourcesWithUids(const zList<zString>& uniqueIDs);
    void SetSourceSettings(const char* uniqueID, const zRecord& settings);
    void SaveAllSources();
    void SaveAllDynamicSourcesToCurrentDocument() { SaveAllSources(); }
    void SendMessage(unsigned kind, const char* uniqueID);
    // Null name: every plug-in; otherwise the first whose name matches, ignoring case.
    void SetPreference(const char* pluginName, const char* key, const char* value);
    void GetPreference(const char* pluginName, const char* key, char* buffer, int* length);
    // The loaded plug-ins, in loading order.
    const std::vector<SourceSDKLibrary*>& Libraries() const { return fLibraries; }

    // Delivers the event on a thread of its own; dropped when the source is gone by then.
    static void SendShotEvent(const char* uniqueID, int event);

    // roShotStatesAnalyzer_XI
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;
    void ShotStatesUpdated(roRenderSession* session, std::map<std::string, unsigned>& states) override;
    void ShotStatesEnd(roRenderSession* session) override;

private:
    SourceSDKManager(std::vector<std::string> folders, SourceSDKManagerHost& host);
    ~SourceSDKManager() override;
    int load_devices(int observerID, ePurse* purse);
    static int event_for(unsigned state, const unsigned* previous);

    std::vector<std::string> fFolders;
    std::vector<SourceSDKLibrary*> fLibraries;
    std::map<roRenderSession*, std::map<std::string, unsigned>*> fShotStates;
    zCritical* fShotStatesLock;
    // The sources manager holds the factories' references.
    std::vector<SourceSDKFactory*> fFactories;
    std::vector<int> fFactoryIDs;
    SourceSDKManagerHost& fHost;
};
