#include "SourceSDKRenderersFactory.h"

#include "SDKCore.h"
#include "SDKParameterValidValues.h"
#include "SourceSDKAudioRenderer.h"
#include "SourceSDKLibrary.h"
#include "SourceSDKLoggerProxy.h"
#include "SourceSDKRenderersGlass.h"
#include "SourceSDKVideoRenderer.h"
#include "ePatois.h"
#include "gxAppFunctions.h"
#include "roBufferingManager.h"
#include "roProcessingBufferingManager.h"
#include "roSourcesPluginMethods.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zIDGenerator.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLabel = "roSourceSDKRenderersFactory";
constexpr int kDeviceSourcesAdded = static_cast<int>(0x6B647361);   // 'kdsa'
constexpr int kDeviceSourcesRemoved = static_cast<int>(0x6B647372); // 'kdsr'
constexpr int kSourceFormat = static_cast<int>(0x6B666F72);         // 'kfor'
constexpr int kSourceSettings = static_cast<int>(0x6B736574);       // 'kset'
constexpr int kSourceAvailable = static_cast<int>(0x6B736176);      // 'ksav'
constexpr int kSourceUnavailable = static_cast<int>(0x6B756E6E);    // 'kunn'
constexpr int kVideo = static_cast<int>(0x7669646F);                // 'vido'
constexpr int kAudio = static_cast<int>(0x6175646F);                // 'audo'

SourceSDKRenderersFactory::DocumentStore gDocumentStore = nullptr;

// Texts of the description records live in fixed fields: longer ones are cut.
template <size_t N> void put_text(char (&field)[N], const char* text) {
    const size_t length = text ? std::min(std::strlen(text), N - 1) : 0;
    if (length) std::memcpy(field, text, length);
    field[length] = 0;
}

// The user's language as the plug-ins take it: upper-case.
zString language() {
    zString code(ePatois::Default() ? ePatois::Default()->CurrentLanguage() : "en");
    code.ToUpper();
    return code;
}

void tell_manager(unsigned kind, const char* uniqueID) {
    if (SourceSDKManager* manager = SourceSDKManager::Default()) manager->SendMessage(kind, uniqueID);
}

} // namespace

// Hears one source's state changes from the plug-in while it lives.
class SourceSDKRenderersFactory::SourceCallback {
public:
    SourceCallback(SourceSDKRenderersFactory& factory, const char* uniqueID) : fFactory(factory), fUniqueID(uniqueID) {
        fFactory.fLibrary.RegisterSourceChangedCallback(device().Str(), source().Str(), &SourceChangedCallbackProxy,
                                                        this);
    }
    ~SourceCallback() {
        fFactory.fLibrary.RegisterSourceChangedCallback(device().Str(), source().Str(), nullptr, nullptr);
    }
    SourceCallback(const SourceCallback&) = delete;
    SourceCallback& operator=(const SourceCallback&) = delete;
    static void SourceChangedCallbackProxy(void* callback, int code) {
        auto* self = static_cast<SourceCallback*>(callback);
        if (self) self->fFactory.SourceChanged(self->fUniqueID.Str(), code);
    }
    const zString& UniqueID() const { return fUniqueID; }

private:
    zString device() const { return SourceSDKLibrary::GetDeviceIdFromUid(fUniqueID.Str()); }
    zString source() const { return SourceSDKLibrary::GetSourceIdFromUid(fUniqueID.Str()); }
    SourceSDKRenderersFactory& fFactory;
    zString fUniqueID;
};

void SourceSDKRenderersFactory::SetDocumentStore(DocumentStore store) {
    gDocumentStore = store;
}

SourceSDKFactory* SourceSDKRenderersFactory::Make(roSourcesPluginMethods* methods, gxAppFunctions* functions,
                                                  ePurse* purse, SourceSDKLibrary& library) {
    return new SourceSDKRenderersFactory(purse, methods, functions, library);
}

SourceSDKRenderersFactory::SourceSDKRenderersFactory(ePurse* purse, roSourcesPluginMethods* methods,
                                                     gxAppFunctions* functions, SourceSDKLibrary& library)
    : fPurse(purse), fMethods(methods), fFunctions(functions), fLibrary(library), fLock(zCritical::Factory(1)) {}

SourceSDKRenderersFactory::~SourceSDKRenderersFactory() {
    fCallbacks.clear();
    const int devices = fLibrary.GetDeviceCount();
    for (int index = 0; index < devices; ++index) {
        zString device;
        if (fLibrary.GetDeviceId(index, device) != 0) continue;
        fLibrary.RegisterDeviceStateChangedCallback(device.Str(), nullptr, nullptr);
        SDKCore::LogMsg(kLabel, "~roSourceSDKRenderersFactory",
                        "Releasing Renderers and Deleting BufferManagers deviceid=%s", device.Str());
        zAutoCritical hold(fLock);
        for (auto& [uid, renderer] : fAudio) {
            renderer->StopAudio();
            renderer->Release();
        }
        fAudio.clear();
        for (auto& [uid, renderer] : fVideo) {
            renderer->StopVideo();
            renderer->Release();
        }
        fVideo.clear();
        for (auto& [uid, manager] : fManagers)
            manager->Release();
        fManagers.clear();
        fValues.clear();
        fOpenCounts.clear();
        fCreated.clear();
        fLibrary.DisconnectDevice(device.Str(), true);
    }
    // A plug-in that lists no devices any more still leaves nothing behind.
    for (auto& [uid, renderer] : fAudio) {
        renderer->StopAudio();
        renderer->Release();
    }
    for (auto& [uid, renderer] : fVideo) {
        renderer->StopVideo();
        renderer->Release();
    }
    for (auto& [uid, manager] : fManagers)
        manager->Release();
    // Log lines may come until the plug-in has let go of the proxies' devices.
    for (auto& logger : fLoggers)
        fLibrary.RegisterLogCallback(logger->Name(), nullptr, nullptr);
    fLoggers.clear();
    if (fMethods) fMethods->Release();
    delete fLock;
}

int SourceSDKRenderersFactory::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceGUI")) return GetInterface(static_cast<roXISourceGUI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int SourceSDKRenderersFactory::GetDescription(ro_factory_description& out) {
    zString name;
    fLibrary.GetDeviceGroupDisplayName(language().Str(), name);
    put_text(out.name, name.Str());
    out.userCanAdd = fLibrary.SupportsDynamicSources() ? 1 : 0;
    put_text(out.factoryGUID, fGUID.Str());
    return 0;
}

bool SourceSDKRenderersFactory::source_property(const char* uniqueID, const char* property) {
    return fLibrary.SourceSupportsProperty(uniqueID, property);
}

void SourceSDKRenderersFactory::fill_source_info(const char* uniqueID, ro_source_description& description,
                                                 zRecord& configuration) {
    const zString device = SourceSDKLibrary::GetDeviceIdFromUid(uniqueID);
    const zString source = SourceSDKLibrary::GetSourceIdFromUid(uniqueID);
    const zString code = language();
    zString name, group;
    fLibrary.GetSourceDisplayName(device.Str(), source.Str(), code.Str(), name);
    fLibrary.GetDeviceGroupDisplayName(code.Str(), group);
    std::memset(&description, 0, sizeof description);
    put_text(description.uniqueID, uniqueID);
    put_text(description.localizedDisplayName, name.Str());
    put_text(description.localizedGroupingName, group.Str());
    put_text(description.groupGUID, fGUID.Str());
    description.hasVideo = source_property(uniqueID, "ProvidesVideo") ? 1 : 0;
    description.hasAudio = source_property(uniqueID, "ProvidesAudio") ? 1 : 0;
    if (!description.hasVideo && !description.hasAudio) description.hasVideo = description.hasAudio = 1;
    configuration.SetCString("deviceId", device.Str());
    configuration.SetCString("sourceId", source.Str());
}

int SourceSDKRenderersFactory::InitializeDevices() {
    zIDGenerator::GenerateUUID(fGUID);
    const int devices = fLibrary.GetDeviceCount();
    for (int index = 0; index < devices; ++index) {
        zString device;
        if (fLibrary.GetDeviceId(index, device) != 0) continue;
        if (fLibrary.SupportsDynamicSources()) {
            const int result = fLibrary.ConnectDevice(device.Str());
            if (result != 0) {
                SDKCore::LogErr(kLabel, "InitializeDevice", " ConnectDevice id=%s failed\n", device.Str());
                return result;
            }
        }
        fLibrary.RegisterDeviceStateChangedCallback(device.Str(), &DeviceStateChangedCallback, this);
        fLoggers.push_back(std::make_unique<SourceSDKLoggerProxy>(device.Str()));
        fLibrary.RegisterLogCallback(device.Str(), reinterpret_cast<void*>(&SourceSDKLoggerProxy::LogCallback),
                                     fLoggers.back().get());
        const int sources = fLibrary.GetSourceCount(device.Str());
        for (int s = 0; s < sources; ++s) {
            zString source, uid;
            if (fLibrary.GetSourceId(device.Str(), s, source) != 0) continue;
            ro_source_description description;
            zRecord configuration;
            add_source(SourceSDKLibrary::GetUid(device.Str(), source.Str(), uid), description, configuration, true);
        }
    }
    return 0;
}

int SourceSDKRenderersFactory::add_source(const char* uniqueID, ro_source_description& description,
                                          zRecord& configuration, bool announce) {
    const zString uid(uniqueID);
    {
        zAutoCritical hold(fLock);
        if (std::find(fKnown.begin(), fKnown.end(), uid) != fKnown.end()) return -1;
        fKnown.push_back(uid);
        fill_source_info(uniqueID, description, configuration);
    }
    if (announce) {
        if (fMethods) fMethods->SourceAvailable(description, configuration);
        zAutoCritical hold(fLock);
        fFlow[uid] = 0;
    }
    zAutoCritical hold(fLock);
    if (!fCreated[uid]) {
        if (auto audio = fAudio.find(uid); audio != fAudio.end()) audio->second->StartAudio();
        if (auto video = fVideo.find(uid); video != fVideo.end()) video->second->StartVideo();
    }
    fCallbacks.push_back(std::make_unique<SourceCallback>(*this, uniqueID));
    fOpenCounts[uid] = std::make_unique<std::atomic<int32_t>>(0);
    tell_manager(SourceSDKManager::kSourceAdded, uniqueID);
    return 0;
}

int SourceSDKRenderersFactory::OpenSource(const char* uniqueID, const zRecord&, zRecord&) {
    zAutoCritical hold(fLock);
    roBufferingManager::Startup(fMethods ? fMethods->GetMasterClock() : nullptr);
    const zString device = SourceSDKLibrary::GetDeviceIdFromUid(uniqueID);
    const int result = fLibrary.ConnectDevice(device.Str());
    if (result != 0) {
        SDKCore::LogErr(kLabel, "OpenSource", "id=%s\n", uniqueID);
        return result;
    }
    auto count = fOpenCounts.find(zString(uniqueID));
    if (count != fOpenCounts.end()) {
        if (count->second->load() == 0) load_source_state(uniqueID);
        count->second->fetch_add(1);
    }
    return 0;
}

void SourceSDKRenderersFactory::load_source_state(const char* uniqueID) {
    if (!fFunctions) return;
    zRecord settings;
    if (fFunctions->GetSourceSettings(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(),
                                      SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str(), settings) == 0)
        fLibrary.SetSettings(uniqueID, settings);
}

int SourceSDKRenderersFactory::SaveSourceStateResult(const char* uniqueID) {
    zRecord settings;
    const int asked = fLibrary.GetSettings(uniqueID, settings);
    if (asked != 0) return asked;
    if (fLibrary.SupportsDynamicSources() && fLibrary.SourceSupportsSavingToDocument(uniqueID))
        return gDocumentStore ? gDocumentStore(fFunctions, uniqueID, settings) : -1;
    if (!fFunctions) return -1;
    return fFunctions->SaveSourceSettings(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(),
                                          SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str(), settings);
}

void SourceSDKRenderersFactory::CloseSource(const char* uniqueID, bool removing) {
    zAutoCritical hold(fLock);
    fLibrary.DisconnectDevice(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(), false);
    auto count = fOpenCounts.find(zString(uniqueID));
    if (count == fOpenCounts.end()) return;
    if (removing)
        count->second->store(0);
    else
        count->second->fetch_sub(1);
}

int SourceSDKRenderersFactory::CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration) {
    return create_dynamic_source(out, configuration, nullptr);
}

int SourceSDKRenderersFactory::CreateNamedSourceConfigurationSettings(ro_source_description& source,
                                                                      zRecord& configuration, const char* name) {
    return create_dynamic_source(source, configuration, name);
}

int SourceSDKRenderersFactory::create_dynamic_source(ro_source_description& description, zRecord& configuration,
                                                     const char* name) {
    zAutoCritical hold(fLock);
    if (fLibrary.GetDeviceCount() != 1) return -1;
    zString device;
    if (fLibrary.GetDeviceId(0, device) != 0) return -1;
    zString uid;
    if (name && *name) {
        if (SourceExists(SourceSDKLibrary::GetUid(device.Str(), name, uid))) {
            fill_source_info(uid.Str(), description, configuration);
            return 0;
        }
        const int result = fLibrary.CreateNamedSource(device.Str(), name);
        if (result != 0) {
            SDKCore::LogErr(kLabel, "CreateDynamicSource", "Creating Named Failed");
            return result;
        }
        SDKCore::LogMsg(kLabel, "CreateDynamicSource", "Created Named Source id=%s", name);
    } else {
        zString source;
        const int result = fLibrary.CreateSource(device.Str(), source);
        if (result != 0) {
            SDKCore::LogErr(kLabel, "CreateDynamicSource", "Creating New Failed");
            return result;
        }
        SDKCore::LogMsg(kLabel, "CreateDynamicSource", "New Source id=%s", source.Str());
        SourceSDKLibrary::GetUid(device.Str(), source.Str(), uid);
        fCreated[uid] = true;
    }
    return add_source(uid.Str(), description, configuration, false);
}

int SourceSDKRenderersFactory::CreateRendererFromSourceID(const char* uniqueID, const zRecord&, int mediaKind,
                                                          roBufferGroup2& group, roRenderer2** out) {
    if (!out || !uniqueID) return -1;
    *out = nullptr;
    zAutoCritical hold(fLock);
    roBufferingManager::Startup(fMethods ? fMethods->GetMasterClock() : nullptr);
    if (mediaKind == kAudio)
        SDKCore::LogMsg(kLabel, "CreateRendererFromSourceID", "Looking for UID=%s type=audio\n", uniqueID);
    else if (mediaKind == kVideo)
        SDKCore::LogMsg(kLabel, "CreateRendererFromSourceID", "Looking for UID=%s type=video\n", uniqueID);
    else
        return 0;
    const zString uid(uniqueID);
    if (mediaKind == kAudio) {
        if (auto found = fAudio.find(uid); found != fAudio.end()) {
            found->second->AddRef();
            *out = found->second;
            return 0;
        }
    } else if (auto found = fVideo.find(uid); found != fVideo.end()) {
        found->second->AddRef();
        *out = found->second;
        return 0;
    }
    SDKParameterValidValues* values = GetValuesForSource(uniqueID);
    roProcessingBufferingManager* manager = BufferingManager(uniqueID);
    const int bufferingMs = fLibrary.GetBufferingTimeMs();
    if (!manager) {
        manager = new roProcessingBufferingManager;
        const bool video = source_property(uniqueID, "ProvidesVideo");
        const bool audio = source_property(uniqueID, "ProvidesAudio");
        manager->SetAudioIsEnabled(audio || !video);
        int ms = bufferingMs;
        if (ms > 0 && ms < kMinimumBufferingMs) ms = kMinimumBufferingMs;
        manager->SetMillisecondsToBuffer(ms);
        fManagers[uid] = manager;
    }
    const bool hdv = source_property(uniqueID, "HDV");
    const zString device = SourceSDKLibrary::GetDeviceIdFromUid(uniqueID);
    const zString source = SourceSDKLibrary::GetSourceIdFromUid(uniqueID);
    if (mediaKind == kAudio) {
        SDKCore::LogMsg(kLabel, "CreateRendererFromSourceID", "Creating SourceId=%s type=audio\n", source.Str());
        auto* renderer = new SourceSDKAudioRenderer(fMethods, group, manager, values, &fLibrary, device.Str(),
                                                    source.Str());
        renderer->setHDVSource(hdv);
        fAudio[uid] = renderer;
        if (bufferingMs == 0) renderer->SetAudioOverrun(fLibrary.GetBufferingAudioOverrun());
        renderer->AddRef();
        *out = renderer;
        return 0;
    }
    SDKCore::LogMsg(kLabel, "CreateRendererFromSourceID", "Creating SourceId=%s type=video\n", uniqueID);
    SourceSDKVideoRenderer* renderer = SourceSDKVideoRenderer::Factory(fMethods, fPurse, group, manager, values,
                                                                       &fLibrary, device.Str(), source.Str());
    renderer->setHDVSource(hdv);
    fVideo[uid] = renderer;
    renderer->AddRef();
    *out = renderer;
    return 0;
}

SDKParameterValidValues* SourceSDKRenderersFactory::GetValuesForSource(const char* uniqueID) {
    zAutoCritical hold(fLock);
    std::unique_ptr<SDKParameterValidValues>& values = fValues[zString(uniqueID)];
    if (!values) values = std::make_unique<SDKParameterValidValues>(&fLibrary, uniqueID);
    return values.get();
}

roProcessingBufferingManager* SourceSDKRenderersFactory::BufferingManager(const char* uniqueID) {
    zAutoCritical hold(fLock);
    auto found = fManagers.find(zString(uniqueID));
    return found == fManagers.end() ? nullptr : found->second;
}

void SourceSDKRenderersFactory::SourceChanged(const char* uniqueID, int code) {
    zAutoCritical hold(fLock);
    const zString uid(uniqueID);
    if (code == kSourceFormat || code == kSourceSettings) {
        Notify(kSettingsChanged, kMessageKind, kSettingsChangedKind, nullptr);
        return;
    }
    if (code != kSourceAvailable && code != kSourceUnavailable) return;
    if (auto audio = fAudio.find(uid); audio != fAudio.end()) audio->second->StateChanged(code);
    if (auto video = fVideo.find(uid); video != fVideo.end()) video->second->StateChanged(code);
    const int state = code == kSourceAvailable ? 0 : 1;
    auto flow = fFlow.find(uid);
    if (flow == fFlow.end() || flow->second == state) return;
    if (fMethods) {
        fMethods->SourceFlowChanged(uniqueID, state);
        fMethods->RequestThumbnailUpdate(uniqueID);
    }
    flow->second = state;
}

void SourceSDKRenderersFactory::DeviceStateChangedCallback(void* factory, int code) {
    if (factory) static_cast<SourceSDKRenderersFactory*>(factory)->DeviceChanged(code);
}

void SourceSDKRenderersFactory::DeviceChanged(int code) {
    if (code != kDeviceSourcesAdded && code != kDeviceSourcesRemoved) return;
    if (code == kDeviceSourcesAdded && fLibrary.GetDeviceCount() != 1) return;
    zString device;
    if (fLibrary.GetDeviceId(0, device) != 0) return;
    std::vector<zString> current;
    const int sources = fLibrary.GetSourceCount(device.Str());
    for (int s = 0; s < sources; ++s) {
        zString source, uid;
        if (fLibrary.GetSourceId(device.Str(), s, source) != 0) continue;
        current.emplace_back(SourceSDKLibrary::GetUid(device.Str(), source.Str(), uid));
    }
    if (code == kDeviceSourcesAdded) {
        for (const zString& uid : current) {
            ro_source_description description;
            zRecord configuration;
            if (add_source(uid.Str(), description, configuration, true) != 0)
                SDKCore::LogErr("roSDKRenderersFactory", "DeviceChanged", "Failed to add source=%s on device=%s\n",
                                SourceSDKLibrary::GetSourceIdFromUid(uid.Str()).Str(), device.Str());
        }
        return;
    }
    std::vector<zString> gone;
    {
        zAutoCritical hold(fLock);
        for (const zString& uid : fKnown)
            if (std::find(current.begin(), current.end(), uid) == current.end()) gone.push_back(uid);
    }
    for (const zString& uid : gone) {
        tell_manager(SourceSDKManager::kSourceRemoved, uid.Str());
        remove_source_resources(uid.Str());
        if (fMethods) fMethods->SourceFlowChanged(uid.Str(), 1);
        zAutoCritical hold(fLock);
        fFlow[uid] = 1;
    }
}

void SourceSDKRenderersFactory::remove_source_resources(const char* uniqueID) {
    zAutoCritical hold(fLock);
    const zString uid(uniqueID);
    if (fCreated[uid]) {
        if (auto audio = fAudio.find(uid); audio != fAudio.end()) {
            audio->second->Release();
            fAudio.erase(audio);
        }
        if (auto video = fVideo.find(uid); video != fVideo.end()) {
            video->second->Release();
            fVideo.erase(video);
        }
        if (auto manager = fManagers.find(uid); manager != fManagers.end()) {
            manager->second->Release();
            fManagers.erase(manager);
        }
        fOpenCounts.erase(uid);
    } else {
        if (auto audio = fAudio.find(uid); audio != fAudio.end()) audio->second->StopAudio();
        if (auto video = fVideo.find(uid); video != fVideo.end()) video->second->StopVideo();
        if (auto manager = fManagers.find(uid); manager != fManagers.end()) manager->second->Clear();
    }
    fCreated.erase(uid);
    fKnown.erase(std::remove(fKnown.begin(), fKnown.end(), uid), fKnown.end());
}

void SourceSDKRenderersFactory::RemoveSource(const char* uniqueID) {
    zAutoCritical hold(fLock);
    CloseSource(uniqueID, true);
    remove_source_resources(uniqueID);
    fLibrary.RemoveSource(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(),
                          SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str());
}

bool SourceSDKRenderersFactory::SourceExists(const char* uniqueID) {
    const zString device = SourceSDKLibrary::GetDeviceIdFromUid(uniqueID);
    const zString wanted = SourceSDKLibrary::GetSourceIdFromUid(uniqueID);
    const int sources = fLibrary.GetSourceCount(device.Str());
    for (int s = 0; s < sources; ++s) {
        zString source;
        if (fLibrary.GetSourceId(device.Str(), s, source) == 0 && source == wanted) return true;
    }
    return false;
}

bool SourceSDKRenderersFactory::HasSource(const char* uniqueID, bool byDevice) {
    if (byDevice) {
        const zString wanted = SourceSDKLibrary::GetDeviceIdFromUid(uniqueID);
        const int devices = fLibrary.GetDeviceCount();
        for (int index = 0; index < devices; ++index) {
            zString device;
            if (fLibrary.GetDeviceId(index, device) == 0 && device == wanted) return true;
        }
        return false;
    }
    zAutoCritical hold(fLock);
    return std::find(fKnown.begin(), fKnown.end(), zString(uniqueID)) != fKnown.end();
}

void SourceSDKRenderersFactory::SetSourceSettings(const char* uniqueID, const zRecord& settings) {
    fLibrary.SetSettings(uniqueID, settings);
}

void SourceSDKRenderersFactory::SendShotEvent(const char* uniqueID, int event) {
    zAutoCritical hold(fLock);
    fLibrary.SendShotEvent(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(),
                           SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str(), event);
}

int64_t SourceSDKRenderersFactory::GetBuildOutDuration(const char* uniqueID) {
    zAutoCritical hold(fLock);
    return fLibrary.GetBuildOutDuration(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(),
                                        SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str());
}

int SourceSDKRenderersFactory::GetSourceDisplayName(const char* uniqueID, zString& out) {
    return fLibrary.GetSourceDisplayName(SourceSDKLibrary::GetDeviceIdFromUid(uniqueID).Str(),
                                         SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str(), language().Str(), out);
}

int SourceSDKRenderersFactory::CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                               roSourceGUIFunctions* functions, int, zRecord& configuration,
                                               eGlass** out) {
    if (out) *out = nullptr;
    const char* device = configuration.AsCString("deviceId", nullptr);
    const char* source = configuration.AsCString("sourceId", nullptr);
    if (!device || !source) return -1;
    zString uid;
    SourceSDKLibrary::GetUid(device, source, uid);
    SDKParameterValidValues* values = GetValuesForSource(uid.Str());
    values->QueryDynamicParameters();
    if (!phoenix || !purse || !parent) return -1;
    auto* glass = new SourceSDKRenderersGlass(*purse, functions, fMethods, this, *values, uid.Str());
    const int result = glass->LoadResult() != 0 ? -1 : glass->EmbedIntoView(*phoenix, *parent, nullptr);
    if (result != 0) {
        delete glass;
        return result;
    }
    if (out) *out = glass;
    return 0;
}

std::vector<zString> SourceSDKRenderersFactory::KnownSources() {
    zAutoCritical hold(fLock);
    return fKnown;
}

int SourceSDKRenderersFactory::OpenCount(const char* uniqueID) {
    zAutoCritical hold(fLock);
    auto found = fOpenCounts.find(zString(uniqueID));
    return found == fOpenCounts.end() ? -1 : found->second->load();
}

int SourceSDKRenderersFactory::DataFlowState(const char* uniqueID) {
    zAutoCritical hold(fLock);
    auto found = fFlow.find(zString(uniqueID));
    return found == fFlow.end() ? -1 : found->second;
}
