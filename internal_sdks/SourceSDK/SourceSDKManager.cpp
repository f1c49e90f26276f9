#include "SourceSDKManager.h"
#include "SourceSDKRenderersFactory.h"

#include "SourceSDKLibrary.h"
#include "zCritical.h"
#include "zDirectory.h"
#include "zFSPath.h"
#include "zIDGenerator.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zThread.h"
#include "zThreadMain.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {

constexpr unsigned kUniqueIDKey = 0x72756E69; // 'runi'

// The one manager, and the shot events that are using it: shut-down waits for them, since
// they run plug-in code that goes with the manager.
std::mutex gLock;
std::condition_variable gEventsDone;
SourceSDKManager* gDefault = nullptr;
int gEventsUnderWay = 0;
SourceSDKManager::FactoryMaker gFactoryMaker = &SourceSDKRenderersFactory::Make;

// A plug-in's name as the preference callers give it: ignoring case, never an empty name.
bool same_name_ignoring_case(const char* a, const char* b) {
    if (!a || !b || !*a || !*b) return false;
    const size_t length = std::strlen(a);
    return length == std::strlen(b) && strncasecmp(a, b, length) == 0;
}

class ShotEventThread : public zThreadMain {
public:
    ShotEventThread(const char* uniqueID, int event) : fUniqueID(uniqueID), fEvent(event) {}
    int Main(int, char const**) override {
        SourceSDKManager* manager;
        {
            std::lock_guard<std::mutex> hold(gLock);
            manager = gDefault;
            if (!manager) return 0;
            ++gEventsUnderWay;
        }
        if (SourceSDKFactory* factory = manager->GetSdkFactory(fUniqueID.c_str()))
            factory->SendShotEvent(fUniqueID.c_str(), fEvent);
        // Told under the lock: the waiter may end the program once it sees none under way, and
        // the signal must be given by then.
        std::lock_guard<std::mutex> hold(gLock);
        --gEventsUnderWay;
        gEventsDone.notify_all();
        return 0;
    }

private:
    std::string fUniqueID;
    int fEvent;
};

} // namespace

void SourceSDKManager::SetFactoryMaker(FactoryMaker maker) {
    gFactoryMaker = maker;
}

SourceSDKManager::SourceSDKManager(std::vector<std::string> folders, SourceSDKManagerHost& host)
    : fFolders(std::move(folders)), fShotStatesLock(zCritical::Factory('s')), fHost(host) {}

SourceSDKManager::~SourceSDKManager() {
    // The sources manager has released the factories already.
    fFactories.clear();
    fFactoryIDs.clear();
    for (SourceSDKLibrary* library : fLibraries)
        delete library;
    fLibraries.clear();
    fShotStatesLock->Begin();
    for (auto& [session, states] : fShotStates)
        delete states;
    fShotStates.clear();
    fShotStatesLock->End();
    delete fShotStatesLock;
    fFolders.clear();
}

int SourceSDKManager::Startup(SourceSDKManagerHost& host, int observerID, ePurse* purse,
                              const zList<zString*>& folders) {
    std::vector<std::string> searched;
    for (auto* entry = folders.Head(); entry; entry = entry->Next()) {
        // An empty base would make the search relative to the working folder.
        if (!entry->Value() || entry->Value()->Length() == 0) continue;
        zFSPath path(*entry->Value());
        path.GoChild("SourceSDK");
        searched.emplace_back(path.Str());
    }
    auto* manager = new SourceSDKManager(std::move(searched), host);
    SourceSDKManager* previous;
    {
        std::lock_guard<std::mutex> hold(gLock);
        previous = gDefault;
        gDefault = manager;
    }
    if (previous) previous->Release();
    return manager->load_devices(observerID, purse);
}

SourceSDKManager* SourceSDKManager::Default() {
    std::lock_guard<std::mutex> hold(gLock);
    return gDefault;
}

void SourceSDKManager::Shutdown() {
    SourceSDKManager* manager;
    {
        std::unique_lock<std::mutex> hold(gLock);
        manager = gDefault;
        gDefault = nullptr;
        gEventsDone.wait(hold, [] { return gEventsUnderWay == 0; });
    }
    if (manager) manager->Release();
}

int SourceSDKManager::load_devices(int observerID, ePurse* purse) {
    zString version;
    fHost.HostVersion(version);
    bool failed = false;
    for (const std::string& folder : fFolders) {
        std::unique_ptr<zDirectory> listing(zDirectory::Factory());
        if (listing->Open(folder.c_str()) != 0) continue;
        zString name;
        unsigned attributes = 0;
        while (listing->GetNextFile(name, &attributes, false) == 0) {
            if (!(attributes & zDirectory::kIsDirectory) || name == "." || name == "..") continue;
            zFSPath path(folder.c_str());
            path.GoChild(name.Str());
            auto library = std::make_unique<SourceSDKLibrary>(path.Str(), observerID);
            if (library->InitFunctions(version.Str()) != 0) continue;
            if (library->InitializeLibrary() != 0) continue;
            zRecord group;
            fHost.GetPreferenceGroup(library->PreferenceGroupName(), group);
            library->LoadPreferences(group);
            SourceSDKLibrary* loaded = library.release();
            fLibraries.push_back(loaded);

            if (!gFactoryMaker) continue;
            const int id = static_cast<int>(zIDGenerator::Generate('f'));
            SourceSDKFactory* factory =
                gFactoryMaker(fHost.MakeHostMethods(id, observerID), fHost.AppFunctions(), purse, *loaded);
            if (!factory) continue;
            if (factory->InitializeDevices() != 0) {
                factory->Release();
                failed = true;
                continue;
            }
            fFactories.push_back(factory);
            fFactoryIDs.push_back(id);
        }
        listing->Close();
    }
    return failed ? -1 : 0;
}

SourceSDKFactory* SourceSDKManager::GetFactoryByIndex(int index) const {
    return index >= 0 && index < FactoryCount() ? fFactories[static_cast<size_t>(index)] : nullptr;
}

int SourceSDKManager::GetFactoryID(int index) const {
    return index >= 0 && index < FactoryCount() ? fFactoryIDs[static_cast<size_t>(index)] : 0;
}

bool SourceSDKManager::IsSourceSDKFactory(const roRendererFactory2* factory) const {
    if (!factory) return false;
    for (const SourceSDKFactory* mine : fFactories)
        if (static_cast<const roRendererFactory2*>(mine) == factory) return true;
    return false;
}

int SourceSDKManager::GetFactoryDescriptionByPluginName(const char* pluginName, ro_factory_description& out) {
    if (!pluginName) return -1;
    for (SourceSDKFactory* factory : fFactories) {
        SourceSDKLibrary* library = factory->Library();
        if (library && std::strcmp(library->PluginName(), pluginName) == 0) {
            factory->GetDescription(out);
            return 0;
        }
    }
    return -1;
}

bool SourceSDKManager::IsSdkSource(const char* uniqueID) {
    return GetSdkFactory(uniqueID) != nullptr;
}

SourceSDKFactory* SourceSDKManager::GetSdkFactory(const char* uniqueID) {
    if (!uniqueID) return nullptr;
    for (SourceSDKFactory* factory : fFactories)
        if (factory->HasSource(uniqueID, false)) return factory;
    return nullptr;
}

int64_t SourceSDKManager::GetBuildOut(const char* uniqueID) {
    SourceSDKFactory* factory = GetSdkFactory(uniqueID);
    return factory ? factory->GetBuildOutDuration(uniqueID) : 0;
}

void SourceSDKManager::RemoveSource(const char* uniqueID, bool fromDocument) {
    if (!uniqueID) return;
    for (SourceSDKFactory* factory : fFactories)
        if (factory->HasSource(uniqueID, false)) factory->RemoveSource(uniqueID);
    if (fromDocument) fHost.RemoveDocumentSourceSettings(uniqueID);
}

void SourceSDKManager::CreateDynamicSourcesWithUids(const zList<zString>& uniqueIDs) {
    for (auto* entry = uniqueIDs.Head(); entry; entry = entry->Next()) {
        const char* uniqueID = entry->Value().Str();
        for (SourceSDKFactory* factory : fFactories)
            if (factory->HasSource(uniqueID, true) && !factory->SourceExists(uniqueID))
                fHost.CreateNamedSdkSourceForFactory(factory,
                                                     SourceSDKLibrary::GetSourceIdFromUid(uniqueID).Str());
    }
}

void SourceSDKManager::SetSourceSettings(const char* uniqueID, const zRecord& settings) {
    if (!uniqueID) return;
    for (SourceSDKFactory* factory : fFactories)
        if (factory->HasSource(uniqueID, true) && factory->SourceExists(uniqueID))
            factory->SetSourceSettings(uniqueID, settings);
}

void SourceSDKManager::SaveAllSources() {
    zList<zString> uniqueIDs;
    fHost.GetRegisteredSourceList(uniqueIDs);
    for (auto* entry = uniqueIDs.Head(); entry; entry = entry->Next())
        if (SourceSDKFactory* factory = GetSdkFactory(entry->Value().Str()))
            factory->SaveSourceState(entry->Value().Str());
}

void SourceSDKManager::SendMessage(unsigned kind, const char* uniqueID) {
    if (kind != kSourceAdded && kind != kSourceRemoved) return;
    zRecord record;
    record.SetCString(kUniqueIDKey, uniqueID ? uniqueID : "");
    // Observers hear of a removal only once the source is gone from the sources manager.
    if (kind == kSourceRemoved && uniqueID) fHost.DeleteSource(uniqueID, true);
    Notify(static_cast<int>(kMessage), kMessageKind, static_cast<int>(kind), &record);
}

void SourceSDKManager::SetPreference(const char* pluginName, const char* key, const char* value) {
    for (SourceSDKLibrary* library : fLibraries) {
        if (pluginName && !same_name_ignoring_case(library->PluginName(), pluginName)) continue;
        library->SetPreference(key, value);
        library->PreferenceChanged(key, value);
        if (pluginName) return;
    }
}

void SourceSDKManager::GetPreference(const char* pluginName, const char* key, char* buffer, int* length) {
    for (SourceSDKLibrary* library : fLibraries)
        if (same_name_ignoring_case(library->PluginName(), pluginName)) {
            library->GetPreference(key, buffer, length);
            return;
        }
}

void SourceSDKManager::SendShotEvent(const char* uniqueID, int event) {
    zThread::Factory(kShotEventThread, new ShotEventThread(uniqueID ? uniqueID : "", event),
                     zThread::kDeleteMain | zThread::kSelfDelete, 4);
}

int SourceSDKManager::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roShotStatesAnalyzer_XI"))
        return GetInterface(static_cast<roShotStatesAnalyzer_XI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int SourceSDKManager::event_for(unsigned state, const unsigned* previous) {
    if (previous && *previous == state) return 0;
    if (state == 8) return 0;
    if (state & 2) return (state & 4) ? HVP_ShotEventLive : HVP_ShotEventOff;
    if (previous && *previous == 8) return 0;
    return HVP_ShotEventPreview;
}

void SourceSDKManager::ShotStatesUpdated(roRenderSession* session, std::map<std::string, unsigned>& states) {
    auto* current = new std::map<std::string, unsigned>;
    std::unique_ptr<std::map<std::string, unsigned>> old;
    fShotStatesLock->Begin();
    if (auto found = fShotStates.find(session); found != fShotStates.end()) {
        old.reset(found->second);
        fShotStates.erase(found);
    }
    fShotStatesLock->End();

    for (const auto& [uniqueID, state] : states) {
        (*current)[uniqueID] = state;
        int event;
        if (old) {
            auto was = old->find(uniqueID);
            if (was != old->end()) {
                const unsigned previous = was->second;
                old->erase(was);
                event = event_for(state, &previous);
            } else {
                event = event_for(state, nullptr);
            }
        } else {
            event = event_for(state, nullptr);
        }
        if (event) SendShotEvent(uniqueID.c_str(), event);
    }
    if (old)
        for (const auto& [uniqueID, state] : *old)
            SendShotEvent(uniqueID.c_str(), HVP_ShotEventRemoved);

    fShotStatesLock->Begin();
    delete fShotStates[session];
    fShotStates[session] = current;
    fShotStatesLock->End();
}

void SourceSDKManager::ShotStatesEnd(roRenderSession* session) {
    fShotStatesLock->Begin();
    if (auto found = fShotStates.find(session); found != fShotStates.end()) {
        delete found->second;
        fShotStates.erase(found);
    }
    fShotStatesLock->End();
}
