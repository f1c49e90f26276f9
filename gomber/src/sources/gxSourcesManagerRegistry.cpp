// The registry of announced sources: owners, configurations, users, data
// flow and the live plug-in renderers of each source.
#include "gxSourcesManager.h"

#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bTheaterShow.h"
#include "gxSourceWireLegacyGlass.h"
#include "gxSourcesManagerLinks.h"
#include "roEventKeys.h"
#include "roRenderer2.h"
#include "roRendererFactory.h"
#include "roRendererFactory2.h"
#include "roXICaptureSessionLookup.h"
#include "roSourceShimRenderer.h"
#include "zList.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kAudioKind = 0x6175646F; // 'audo'
constexpr int kVideoKind = 0x7669646F; // 'vido'

} // namespace

gxSourcesManager::_uid_info* gxSourcesManager::find_entry(const char* uniqueID) {
    if (!uniqueID) return nullptr;
    auto found = m_uids.find(zString(uniqueID));
    return found == m_uids.end() ? nullptr : &found->second;
}

roRendererFactory2* gxSourcesManager::factory_of(const _uid_info& entry) {
    if (entry.factoryID == 0) return nullptr;
    auto found = m_factoryMap.find(entry.factoryID);
    return found == m_factoryMap.end() ? nullptr : found->second;
}

int gxSourcesManager::factory_id_of(const roRendererFactory2* factory) {
    for (auto& [id, known] : m_factoryMap)
        if (known == factory) return id;
    return 0;
}

void gxSourcesManager::register_source(const ro_source_description& source, int factoryID, bool writeBack,
                                       const zRecord* configuration) {
    zRecord asRecord;
    DescriptionToRecord(source, asRecord);
    const zString uniqueID(asRecord.AsCString(kRoUniqueID, ""));
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        _uid_info* entry = find_entry(uniqueID.Str());
        if (entry) {
            delete entry->configuration;
            entry->configuration = new zRecord;
            entry->openCount = 0;
            entry->flowState = 0;
        } else {
            _uid_info fresh;
            fresh.hasVideo = source.hasVideo != 0;
            fresh.hasAudio = source.hasAudio != 0;
            fresh.factoryID = factoryID;
            fresh.configuration = new zRecord;
            entry = &m_uids.emplace(uniqueID, fresh).first->second;
        }
        m_sources.push_back(source);
        // What the plug-in filled need not be terminated: the copy is.
        ro_source_description& copy = m_sources.back();
        RecordToDescription(asRecord, copy);
        if (configuration) {
            entry->configuration->Copy(*configuration, true, false);
            if (writeBack) SetPersistentConfiguration(uniqueID.Str(), *configuration, true);
        }
    }
    for (auto waiting = m_waiting.begin(); waiting != m_waiting.end();) {
        if (*waiting == uniqueID && m_documents && m_documents->ReconnectSource(uniqueID.Str()))
            waiting = m_waiting.erase(waiting);
        else
            ++waiting;
    }
}

roRendererFactory2* gxSourcesManager::factory_for_uid(const char* uniqueID) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(uniqueID);
    return entry ? factory_of(*entry) : nullptr;
}

int gxSourcesManager::open_source(const char* uniqueID) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(uniqueID);
    if (!entry) return -1;
    if (entry->openCount == 0) {
        if (roRendererFactory2* factory = factory_of(*entry)) {
            zRecord configuration, out;
            GetPersistentConfiguration(uniqueID, configuration, false);
            entry->flowState = 0;
            const int result = factory->OpenSource(uniqueID, configuration, out);
            if (result != 0) return result;
        }
    }
    ++entry->openCount;
    tell_flow_observers(uniqueID, entry->flowState);
    return 0;
}

void gxSourcesManager::close_source(const char* uniqueID) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(uniqueID);
    if (!entry) return;
    // An unmatched close leaves the count at 0: a later open must reach the
    // factory again.
    if (entry->openCount <= 0) {
        entry->openCount = 0;
        return;
    }
    if (--entry->openCount == 0) {
        if (roRendererFactory2* factory = factory_of(*entry)) factory->CloseSource(uniqueID);
        entry->flowState = 1;
    }
    tell_flow_observers(uniqueID, entry->flowState);
}

int gxSourcesManager::GetSourceFlowState(const char* uniqueID, ro_flow_state* state, int* openCount) {
    if (openCount) *openCount = 0;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(uniqueID);
    if (!entry || entry->openCount < 1) return -1;
    if (state) *state = entry->flowState;
    if (openCount) *openCount = entry->openCount;
    return 0;
}

void gxSourcesManager::SourceFlowChanged(const char* uniqueID, ro_flow_state state) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        _uid_info* entry = find_entry(uniqueID);
        if (!entry) return;
        entry->flowState = state;
    }
    tell_flow_observers(uniqueID, state);
    if (state == 0 && m_documents) m_documents->RefreshSourcePictures(uniqueID);
}

void gxSourcesManager::tell_flow_observers(const char* uniqueID, ro_flow_state state) {
    // A copy: an observer may unregister itself.
    const std::vector<FlowObserver> observers = m_flowFuncs;
    for (const FlowObserver& observer : observers)
        observer.callback(uniqueID, state, observer.user);
}

void gxSourcesManager::RegisterFlowStateChangeFunction(gxSourceFlowFunc callback, void* user) {
    if (callback) m_flowFuncs.push_back({callback, user});
}

void gxSourcesManager::UnregisterFlowStateChangeFunction(gxSourceFlowFunc callback, void* user) {
    std::erase_if(m_flowFuncs,
                  [&](const FlowObserver& o) { return o.callback == callback && o.user == user; });
}

void gxSourcesManager::RendererCreated(roRenderer2& renderer, const char* sourceID) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(sourceID);
    if (!entry) return;
    if (!entry->renderers) entry->renderers = new std::vector<roRenderer2*>;
    entry->renderers->push_back(&renderer);
}

void gxSourcesManager::RendererDeleted(roRenderer2& renderer, const char* sourceID) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(sourceID);
    if (!entry || !entry->renderers) return;
    std::erase(*entry->renderers, &renderer);
    if (entry->renderers->empty()) {
        delete entry->renderers;
        entry->renderers = nullptr;
    }
}

void gxSourcesManager::UpdateConfigurationForUniqueID(bAssetManager* assets, bTheaterShow* show,
                                                      const char* uniqueID, const zRecord& configuration) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(uniqueID);
    if (entry) {
        if (roRendererFactory2* factory = factory_of(*entry)) {
            zRecord out;
            if (factory->ChangeConfigurationSettings(uniqueID, configuration, out) == 0 && entry->renderers) {
                const std::vector<roRenderer2*> live = *entry->renderers;
                for (roRenderer2* renderer : live)
                    renderer->ChangeConfigurationSettings(configuration, m_changeCounter, out);
            }
        }
    } else if (uniqueID) {
        // A capture device of the render engine: its assets carry the settings.
        const bool inDocument = m_documents && m_documents->ChangeCaptureSettings(uniqueID, configuration);
        if (!inDocument && assets) {
            if (const int asset = assets->FindAssetForUniqueID(uniqueID)) {
                if (show) show->LockWrite();
                bAssetUtils::ChangeCaptureDevicesQuality(assets, asset, configuration);
                if (show) show->UnlockWrite();
            }
        }
    }
    ++m_changeCounter;
}

int gxSourcesManager::QueryInterfaceForUniqueID(const char* uniqueID, const char* name, void** out) {
    if (!uniqueID || !name || !out) return -1;
    if (roRendererFactory2* factory = factory_for_uid(uniqueID))
        return factory->QueryInterface(name, out) == 0 ? 0 : -1;
    if (!m_rendererFactory) return -1;
    std::unique_ptr<roRFactoryIterator> walk(m_rendererFactory->CreateIterator());
    zRecord description;
    roXIFactoryMold* mold = nullptr;
    while (walk->GetNext(description, &mold)) {
        const bool match = std::strcmp(description.AsCString(kRoUniqueID, ""), uniqueID) == 0 &&
                           description.AsInt32("video_tracks", 0) >= 1;
        int result = -1;
        if (match) result = query_capture_device_interface(description, mold, name, out);
        if (mold) mold->Release();
        mold = nullptr;
        if (match) return result;
        description.MakeEmpty();
    }
    return -1;
}

namespace {
// Hands out a freshly made interface object through its own QueryInterface.
template <typename T> int hand_out(T* made, const char* name, void** out) {
    const int result = made->QueryInterface(name, out);
    made->Release();
    return result == 0 && *out ? 0 : -1;
}
} // namespace

int gxSourcesManager::query_capture_device_interface(const zRecord& description, void* mold, const char* name,
                                                     void** out) {
    *out = nullptr;
    if (std::strcmp(name, "roXISourceProperties") == 0)
        return hand_out(new gxSourceWireLegacyProperties, name, out);
    if (std::strcmp(name, "roXISourceGUI") != 0) return -1;
    // The session, when the mold has one for the device; a view without one shows the record.
    wiSession* session = nullptr;
    void* xi = nullptr;
    if (mold &&
        static_cast<roXIFactoryMold*>(mold)->QueryInterface(roXICaptureSessionLookup::kName, &xi) == 0 &&
        xi) {
        auto* lookup = static_cast<roXICaptureSessionLookup*>(xi);
        session = lookup->LookupCaptureSession(description.AsCString(kRoUniqueID, ""));
        lookup->Release();
    }
    auto* gui = new gxSourceWireLegacySourceGUI(session);
    if (session) session->Release(); // the settings interface holds its own
    return hand_out(gui, name, out);
}

int gxSourcesManager::get_record_for_old_style_renderer(const char* uniqueID, zRecord& out) {
    if (!uniqueID || !m_rendererFactory) return -1;
    std::unique_ptr<roRFactoryIterator> walk(m_rendererFactory->CreateIterator());
    zRecord description;
    while (walk->GetNext(description)) {
        if (std::strcmp(description.AsCString(kRoUniqueID, ""), uniqueID) == 0) {
            out.MakeEmpty();
            out.Copy(description, true, false);
            return 0;
        }
        description.MakeEmpty();
    }
    return -1;
}

int gxSourcesManager::create_shim_renderers(const zRecord& description, zList<roRenderer*>& out) {
    const char* uniqueID = description.AsCString(kRoUniqueID, nullptr);
    if (!uniqueID) return -1;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _uid_info* entry = find_entry(uniqueID);
    if (!entry) return -1;
    roRendererFactory2* factory = factory_of(*entry);
    if (!factory) return -1;
    if (entry->hasAudio)
        out.Append(new roSourceShimRenderer(uniqueID, *entry->configuration, *factory, kAudioKind,
                                            *m_audioGroup, *this));
    if (entry->hasVideo)
        out.Append(new roSourceShimRenderer(uniqueID, *entry->configuration, *factory, kVideoKind,
                                            *m_videoGroup, *this));
    return 0;
}

void gxSourcesManager::GetRegisteredSourceList(zList<zString>& out) {
    for (const ro_source_description& source : m_sources)
        out.Append(zString(source.uniqueID,
                           static_cast<unsigned>(strnlen(source.uniqueID, sizeof source.uniqueID))));
}

void gxSourcesManager::AddSourceWaitingForReconnection(const char* uniqueID) {
    if (uniqueID) m_waiting.push_back(zString(uniqueID));
}
