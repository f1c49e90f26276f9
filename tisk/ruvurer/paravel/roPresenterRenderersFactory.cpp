#include "roPresenterRenderersFactory.h"

#include "cBonjour.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "moMediaIDs.h"
#include "roPresenter.h"
#include "roPresenterRenderers.h"
#include "roPresenterRenderersGlass.h"
#include "roSourcesPluginMethods.h"
#include "zIDGenerator.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

template <size_t N> void put(char (&field)[N], const char* text) {
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = '\0';
}

const char* group_name() {
    return ePatois::Lookup("p_source_presenter");
}

} // namespace

roPresenterRenderersFactory::roPresenterRenderersFactory(roSourcesPluginMethods* methods)
    : fMethods(methods), fBrowser(new cBonjour) {
    if (fMethods) fMethods->AddRef();
    zObserverHandler::AddObserverToMainThreadHandler(this);
}

roPresenterRenderersFactory::~roPresenterRenderersFactory() {
    zObserverHandler::RemoveObserverFromMainThreadHandler(ObserverID());
    if (fMethods) fMethods->Release();
    if (fBrowsing) fBrowser->StopObserving(ObserverID());
    delete fBrowser;
    fBrowser = nullptr;
    for (auto& entry : fPresenters) {
        entry.second->SetFrameDimsListener(nullptr);
        delete entry.second;
    }
    fGlass = nullptr;
}

int roPresenterRenderersFactory::DocumentBasketLoaded() {
    if (!fBrowsing) {
        zString type;
        cBonjour::TCPServiceType(type, kParavelServiceName);
        fBrowser->StartObserving(ObserverID(), type.Str(), 0);
        fBrowsing = true;
    }
    return 0;
}

void roPresenterRenderersFactory::HandleMessage(unsigned, zRecord* message, zRecord*, zRecord*) {
    if (message) HandleDiscovery(*message);
}

void roPresenterRenderersFactory::SetFrameDimsForGlass(int width, int height) {
    if (!fGlass) return;
    auto* message = new zRecord;
    message->SetUInt32(zRecord::kWhatID, roPresenterRenderersGlass::kUpdateWhat);
    message->SetInt32("video_frame_width", width);
    message->SetInt32("video_frame_height", height);
    zObserverHandler::PostNotification(fGlass->GetObserverID(), message, 0);
}

void roPresenterRenderersFactory::ForgetGlass(roPresenterRenderersGlass* glass) {
    if (fGlass == glass) fGlass = nullptr;
}

int roPresenterRenderersFactory::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceGUI")) return GetInterface(static_cast<roXISourceGUI*>(this), out);
    return roRendererFactory2::Concrete_QueryInterface(name, out);
}

int roPresenterRenderersFactory::GetDescription(ro_factory_description& out) {
    put(out.name, group_name());
    put(out.factoryGUID, kParavelFactoryGUID);
    out.userCanAdd = 1;
    return 0;
}

void roPresenterRenderersFactory::HandleDiscovery(const zRecord& result) {
    const char* host = result.AsCString("host", "");
    std::string id(host ? host : "");
    const size_t dot = id.find('.');
    if (dot != std::string::npos) id.resize(dot);
    // "txt" is one length-prefixed entry: 3, 'v', '=', and the version digit.
    zString txt(result.AsCString("txt", ""));
    const char* t = txt.Str();
    if (txt.Length() >= 4 && t[0] == 3 && t[1] == 'v' && t[2] == '=') {
        const char digit[2] = {t[3], '\0'};
        fDiscoveredVersion = std::atoi(digit);
    } else {
        fDiscoveredVersion = 1;
    }
    AddPresenter(result.AsCString("name", ""), host, id.c_str(), "stream1", fDiscoveredVersion, true);
}

void roPresenterRenderersFactory::AddPresenter(const char* name, const char* host, const char* id,
                                               const char* stream, int version, bool autoDiscovered) {
    const std::string key(id ? id : "");
    auto found = fPresenters.find(key);
    if (found != fPresenters.end()) {
        found->second->SetAddress(host);
        return;
    }
    ro_source_description source{};
    put(source.uniqueID, key.c_str());
    put(source.localizedDisplayName, name);
    put(source.localizedGroupingName, group_name());
    put(source.groupGUID, kParavelFactoryGUID);
    source.hasVideo = 1;
    source.hasAudio = 1;
    zRecord configuration;
    configuration.SetBool("autoDiscovered", autoDiscovered);
    configuration.SetCString("ip", host ? host : "");
    configuration.SetCString("name", name ? name : "");
    configuration.SetCString("unique_id", key.c_str());
    configuration.SetBool("use_audio", true);
    configuration.SetBool("use_video", true);
    roPresenter* presenter = Presenter(key.c_str());
    fCurrentSourceID = key.c_str();
    presenter->SetAddress(host);
    presenter->SetUniqueID(key.c_str());
    presenter->SetStream(stream);
    presenter->SetConfiguration(configuration);
    presenter->SetProtocolVersion(version);
    if (!host || !*host) presenter->SetAddressMissing(true);
    if (autoDiscovered && fMethods) fMethods->SourceAvailable(source, configuration);
}

roPresenter* roPresenterRenderersFactory::Presenter(const char* id) {
    const std::string key(id ? id : "");
    auto found = fPresenters.find(key);
    if (found != fPresenters.end()) return found->second;
    auto* presenter = new roPresenter;
    presenter->SetFrameDimsListener([this](int width, int height) { SetFrameDimsForGlass(width, height); });
    fPresenters[key] = presenter;
    return presenter;
}

void roPresenterRenderersFactory::TryAddNewPresenter(const char* name, const char* id, const char* ip) {
    AddPresenter(name && *name ? name : "TEMP_NAME", ip, id, "stream1", 2, false);
}

int roPresenterRenderersFactory::OpenSource(const char* uniqueID, const zRecord& configuration, zRecord&) {
    const std::string key(uniqueID ? uniqueID : "");
    fCurrentSourceID = key.c_str();
    zString ip(configuration.AsCString("ip", ""));
    const zString name(configuration.AsCString("name", ""));
    if (!HasPresenter(key.c_str())) TryAddNewPresenter(name.Str(), key.c_str(), ip.Str());
    if (!HasPresenter(key.c_str())) return -1;
    roPresenter* presenter = Presenter(key.c_str());
    if (fGlass) fGlass->SetPresenter(presenter);
    if (ip.Length() == 0) ip = presenter->Address();
    if (ip.Length() > 0) {
        zRecord open;
        open.Copy(configuration, true, true);
        open.SetCString("ip", ip.Str());
        presenter->Open(open);
    }
    return 0;
}

void roPresenterRenderersFactory::CloseSource(const char* uniqueID) {
    Presenter(uniqueID)->Close();
}

int roPresenterRenderersFactory::CreateSourceConfigurationSettings(ro_source_description& out,
                                                                   zRecord& configuration) {
    zString uuid;
    zIDGenerator::GenerateUUID(uuid);
    out = ro_source_description{};
    put(out.uniqueID, uuid.Str());
    put(out.localizedDisplayName, group_name());
    put(out.localizedGroupingName, group_name());
    out.hasVideo = 1;
    out.hasAudio = 1;
    configuration.SetBool("autoDiscovered", false);
    configuration.SetCString("ip", "");
    configuration.SetCString("unique_id", uuid.Str());
    configuration.SetCString("name", out.localizedDisplayName);
    configuration.SetBool("use_audio", false);
    configuration.SetBool("use_video", true);
    return 0;
}

int roPresenterRenderersFactory::ChangeConfigurationSettings(const char* uniqueID, const zRecord& configuration,
                                                             zRecord&) {
    roPresenter* presenter = Presenter(uniqueID);
    presenter->SetPresenterMethodWithAudio(configuration.AsBool("use_audio", false), true);
    const char* ip = configuration.AsCString("ip", "");
    const zString& address = presenter->Address();
    const bool moved = strncasecmp(address.Str(), ip ? ip : "", address.Length()) != 0 ||
                       (address.Length() == 0 && ip && *ip);
    if (moved || (!configuration.AsBool("value", true) && !presenter->IsConnected())) {
        presenter->Close();
        if (ip && *ip) presenter->SetAddress(ip);
        presenter->Open(configuration);
    }
    return 0;
}

int roPresenterRenderersFactory::CreateRendererFromSourceID(const char* uniqueID, const zRecord&, int mediaKind,
                                                            roBufferGroup2& group, roRenderer2** out) {
    if (!out) return -1;
    roPresenter* presenter = Presenter(uniqueID);
    if (static_cast<unsigned>(mediaKind) == kMoAudio)
        *out = presenter->CreateAudioRenderer(group);
    else if (static_cast<unsigned>(mediaKind) == kMoVideo)
        *out = presenter->CreateVideoRenderer(group, fMethods, uniqueID);
    return 0;
}

int roPresenterRenderersFactory::CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                                 roSourceGUIFunctions* functions, int, zRecord& configuration,
                                                 eGlass** out) {
    if (!out) return -1;
    *out = nullptr;
    const zString id(configuration.AsCString("unique_id", ""));
    if (id.Length() == 0) return -1;
    auto found = fPresenters.find(id.Str());
    roPresenter* presenter = found != fPresenters.end() ? found->second : nullptr;
    if (presenter) {
        zRecord corrected;
        if (!presenter->CheckConfigValidity(configuration, corrected)) configuration.Copy(corrected, true, false);
        configuration.SetCString("ip", presenter->Address().Str());
    }
    if (!phoenix || !purse || !parent || !purse->resources) return -1;
    zRecord description;
    if (purse->resources->ReadPluginXMLFile(description, "presenterGeneric_gui.xml", "Sources\\presenter",
                                            kParavelBundleID) != 0 ||
        !description.HasChildren())
        return -1;
    eView* view = nullptr;
    if (phoenix->NewGUIFromXMLRecord(purse, description, &view) != 0 || !view) {
        delete view;
        return -1;
    }
    parent->AddChildView(view);
    view->ForceReLayout(0, 0);
    fGlass = new roPresenterRenderersGlass(*purse, functions, configuration, presenter, this);
    *out = fGlass;
    return 0;
}
