// The companion receiver's factory: one presenter per source, senders found
// on the network reported to the host as sources, sources opened, closed and
// given their renderers on the host's request.
#pragma once

#include <map>
#include <string>

#include "roRendererFactory2.h"
#include "roXISourceGUI.h"
#include "zObserver.h"
#include "zString.h"

class cBonjour;
class roPresenter;
class roPresenterRenderersGlass;
class roSourcesPluginMethods;
class zRecord;

inline constexpr const char* kParavelBundleID = "net.orvelle.halvane.paravel";
inline constexpr const char* kParavelFactoryGUID = "A7A3A83A-5B57-4d84-8650-3CC5E05D46EF";

inline constexpr const char* kParavelServiceName = "quor-presenter";

// The factory observes the main-thread handler: DNS-SD results arrive there.
class roPresenterRenderersFactory : public roRendererFactory2, public roXISourceGUI, public zObserver {
public:
    explicit roPresenterRenderersFactory(roSourcesPluginMethods* methods);
    ~roPresenterRenderersFactory() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    int GetDescription(ro_factory_description& out) override;
    bool ShouldPluralizeGroupName() override { return true; }
    int OpenSource(const char* uniqueID, const zRecord& configuration, zRecord& out) override;
    void CloseSource(const char* uniqueID) override;
    int CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration) override;
    int ChangeConfigurationSettings(const char* uniqueID, const zRecord& configuration, zRecord& out) override;
    int CreateRendererFromSourceID(const char* uniqueID, const zRecord& configuration, int mediaKind,
                                   roBufferGroup2& group, roRenderer2** out) override;
    const char* Http_DirectoryName() override { return nullptr; }
    int Http_ProcessRequest(zBuffer&, zString&, zRecord*, const char*) override { return -1; }
    int DocumentBasketLoaded() override;
    int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent, roSourceGUIFunctions* functions,
                        int scope, zRecord& configuration, eGlass** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;

    // A DNS-SD result: "name", "host" and "txt" of a sender.
    void HandleDiscovery(const zRecord& result);
    void AddPresenter(const char* name, const char* host, const char* id, const char* stream, int version,
                      bool autoDiscovered);
    roPresenter* Presenter(const char* id);
    void TryAddNewPresenter(const char* name, const char* id, const char* ip);
    bool HasPresenter(const char* id) const { return fPresenters.count(id ? id : "") != 0; }
    int DiscoveredVersion() const { return fDiscoveredVersion; }
    const zString& CurrentSourceID() const { return fCurrentSourceID; }
    // Posts the received picture's size to the open settings panel.
    void SetFrameDimsForGlass(int width, int height);
    roPresenterRenderersGlass* OpenGlass() const { return fGlass; }
    // The panel going away: forgotten when it is the open one.
    void ForgetGlass(roPresenterRenderersGlass* glass);
    bool Browsing() const { return fBrowsing; }
    cBonjour* Browser() const { return fBrowser; }

private:
    roSourcesPluginMethods* fMethods;
    std::map<std::string, roPresenter*> fPresenters;
    zString fCurrentSourceID;
    int fDiscoveredVersion = 1;
    cBonjour* fBrowser;
    bool fBrowsing = false;
    roPresenterRenderersGlass* fGlass = nullptr;
};
