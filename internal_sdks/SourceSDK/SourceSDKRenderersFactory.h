#pragma once

#include "SourceSDKManager.h"
#include "roXISourceGUI.h"
#include "zObservable.h"
#include "zString.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class SDKParameterValidValues;
class SourceSDKAudioRenderer;
class SourceSDKLoggerProxy;
class SourceSDKVideoRenderer;
class gxAppFunctions;
class roProcessingBufferingManager;
class roSourcesPluginMethods;
class zCritical;
class zRecord;

// One loaded source-SDK plug-in as a renderer factory of the sources manager: enumerates and
// connects the plug-in's devices, announces their sources, makes each source's buffering manager
// and renderers, creates and removes dynamic sources, follows the plug-in's device and source
// state, moves source settings between the plug-in and the preferences or the document, builds
// the settings glass and carries shot events to the plug-in. Unique ids are "device~source".
class SourceSDKRenderersFactory : public SourceSDKFactory, public roXISourceGUI, public zObservable {
public:
    // The message posted to observers when a source's settings changed in the plug-in.
    static constexpr int kSettingsChanged = static_cast<int>(0x6B737363);    // 'kssc'
    static constexpr int kSettingsChangedKind = static_cast<int>(0x6B737373); // 'ksss'
    static constexpr const char* kMessageKind = "sdkRenderersFactoryMsg";
    // The shortest buffering a buffered source gets, in milliseconds.
    static constexpr int kMinimumBufferingMs = 120;

    // Stores settings in the frontmost document: 0, or -1 without a document.
    typedef int (*DocumentStore)(gxAppFunctions* functions, const char* uniqueID, const zRecord& settings);
    static void SetDocumentStore(DocumentStore store);

    // The factory maker the source-SDK manager uses: takes the methods' reference.
    static SourceSDKFactory* Make(roSourcesPluginMethods* methods, gxAppFunctions* functions, ePurse* purse,
                                  SourceSDKLibrary& library);

    SourceSDKRenderersFactory(ePurse* purse, roSourcesPluginMethods* methods, gxAppFunctions* functions,
                              SourceSDKLibrary& library);

    // roRendererFactory2
    int Concrete_QueryInterface(const char* name, void** out) override;
    int GetDescription(ro_factory_description& out) override;
    bool ShouldPluralizeGroupName() override { return false; }
    int OpenSource(const char* uniqueID, const zRecord& configuration, zRecord& out) override;
    int CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration) override;
    int ChangeConfigurationSettings(const char*, const zRecord&, zRecord&) override { return 0; }
    int CreateRendererFromSourceID(const char* uniqueID, const zRecord& configuration, int mediaKind,
                                   roBufferGroup2& group, roRenderer2** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    // roXISourceGUI
    int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent, roSourceGUIFunctions* functions, int scope,
                        zRecord& configuration, eGlass** out) override;

    // SourceSDKFactory
    int InitializeDevices() override;
    bool HasSource(const char* uniqueID, bool byDevice) override;
    bool SourceExists(const char* uniqueID) override;
    int64_t GetBuildOutDuration(const char* uniqueID) override;
    void RemoveSource(const char* uniqueID) override;
    void SetSourceSettings(const char* uniqueID, const zRecord& settings) override;
    void SaveSourceState(const char* uniqueID) override { SaveSourceStateResult(uniqueID); }
    // 0, or the failure of asking the plug-in or of storing.
    int SaveSourceStateResult(const char* uniqueID);
    void SendShotEvent(const char* uniqueID, int event) override;
    int CreateNamedSourceConfigurationSettings(ro_source_description& source, zRecord& configuration,
                                               const char* name) override;
    SourceSDKLibrary* Library() override { return &fLibrary; }
    SourceSDKLibrary* GetLibrary() { return &fLibrary; }

    // Closes a source for the factory: removing zeroes its open count, else it drops by one.
    void CloseSource(const char* uniqueID, bool removing);
    using roRendererFactory2::CloseSource;
    int GetSourceDisplayName(const char* uniqueID, zString& out);
    // The plug-in's callbacks.
    void SourceChanged(const char* uniqueID, int code);
    void DeviceChanged(int code);
    static void DeviceStateChangedCallback(void* factory, int code);

    // For tests and diagnostics.
    const char* FactoryGUID() const { return fGUID.Str(); }
    std::vector<zString> KnownSources();
    int OpenCount(const char* uniqueID);
    int DataFlowState(const char* uniqueID);
    roProcessingBufferingManager* BufferingManager(const char* uniqueID);
    SDKParameterValidValues* GetValuesForSource(const char* uniqueID);

private:
    ~SourceSDKRenderersFactory() override;
    int add_source(const char* uniqueID, ro_source_description& description, zRecord& configuration, bool announce);
    void fill_source_info(const char* uniqueID, ro_source_description& description, zRecord& configuration);
    void load_source_state(const char* uniqueID);
    int create_dynamic_source(ro_source_description& description, zRecord& configuration, const char* name);
    void remove_source_resources(const char* uniqueID);
    bool source_property(const char* uniqueID, const char* property);

    class SourceCallback;

    ePurse* fPurse;
    roSourcesPluginMethods* fMethods;
    gxAppFunctions* fFunctions;
    SourceSDKLibrary& fLibrary;
    zString fGUID;
    zCritical* fLock;
    std::vector<zString> fKnown;
    std::map<zString, SourceSDKAudioRenderer*> fAudio;
    std::map<zString, SourceSDKVideoRenderer*> fVideo;
    std::map<zString, roProcessingBufferingManager*> fManagers;
    std::map<zString, std::unique_ptr<SDKParameterValidValues>> fValues;
    std::map<zString, std::unique_ptr<std::atomic<int32_t>>> fOpenCounts;
    std::map<zString, int> fFlow;
    std::map<zString, bool> fCreated;
    std::vector<std::unique_ptr<SourceCallback>> fCallbacks;
    std::vector<std::unique_ptr<SourceSDKLoggerProxy>> fLoggers;
};
