// The stored configurations of sources: one preference group of entries,
// read afresh for every operation and written whole on every change.
#include "gxSourcesManager.h"

#include "bShowKeys.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxMethodsForSourcePlugin.h"
#include "gxSourcesManagerLinks.h"
#include "roEventKeys.h"
#include "roRendererFactory2.h"
#include "zFSPath.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kUserDomain = 0;

bool has_id(const zRecord& entry, const char* uniqueID) {
    const char* stored = entry.AsCString(kRoUniqueID, nullptr);
    return stored && uniqueID && std::strcmp(stored, uniqueID) == 0;
}

// The last entry of the id, or null.
zRecord* last_entry(const zRecord& store, const char* uniqueID) {
    for (int index = store.ChildCount() - 1; index >= 0; --index) {
        zRecord* entry = store.Child(static_cast<unsigned>(index));
        if (has_id(*entry, uniqueID)) return entry;
    }
    return nullptr;
}

zRecord* first_entry(const zRecord& store, const char* uniqueID) {
    for (int index = 0; index < store.ChildCount(); ++index) {
        zRecord* entry = store.Child(static_cast<unsigned>(index));
        if (has_id(*entry, uniqueID)) return entry;
    }
    return nullptr;
}

// A copy of the entry's variables, without its children.
void copy_variables(const zRecord& from, zRecord& to) {
    to.Copy(from, false, false);
}

void add_child_copy(zRecord& parent, const zRecord& child) {
    auto* copy = new zRecord;
    copy->Copy(child, true, false);
    parent.AddChild(copy);
}

} // namespace

int gxSourcesManager::get_configuration_xml(zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    if (m_app && m_app->Prefs_GetGroup(kPrefsGroup, out) == 0 && out.ChildCount() > 0) return 0;
    if (m_legacyName.Length() > 0) {
        zString folder;
        if (eResources::Default()->GetDataDirectory(folder, kUserDomain, eResources::DefaultGroupName()) ==
            0) {
            zFSPath path(folder);
            path.GoChild(m_legacyName.Str());
            zRecord legacy;
            // A missing or unreadable file leaves the store as it was.
            if (zXML::ParseFile(zXML::kAttributes, &legacy, path.Str()) == 0) {
                out.MakeEmpty();
                out.RemoveAndDeleteAllChildren();
                out.Copy(legacy, true, false);
            }
        }
    }
    for (int index = 0; index < out.ChildCount(); ++index) {
        zRecord* entry = out.Child(static_cast<unsigned>(index));
        const char* group = entry->AsCString("localizedGroupingName", nullptr);
        if (group && std::strcmp(group, "Dravelins") == 0)
            entry->SetCString("localizedGroupingName", "Dravelin");
    }
    return 0;
}

void gxSourcesManager::write_store(zRecord& store) {
    store.SetCString(zRecord::kXMLTagID, "sources");
    for (int index = 0; index < store.ChildCount(); ++index)
        store.Child(static_cast<unsigned>(index))->SetCString(zRecord::kXMLTagID, "source");
    if (!m_app) return;
    m_app->Prefs_SetGroup(kPrefsGroup, store);
    m_app->Prefs_Save();
}

int gxSourcesManager::set_persisent_configuration(const char* uniqueID, const zRecord& entry,
                                                  bool onlyIfNew) {
    zRecord store;
    get_configuration_xml(store);
    zRecord* target = last_entry(store, uniqueID);
    if (target && onlyIfNew) return 0;
    if (target) {
        target->MakeEmpty();
        target->RemoveAndDeleteAllChildren();
    } else {
        target = new zRecord;
        store.AddChild(target);
    }
    target->Copy(entry, true, false);
    write_store(store);
    return 0;
}

int gxSourcesManager::GetPersistentConfiguration(const char* uniqueID, zRecord& out, bool create) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    zRecord store;
    get_configuration_xml(store);
    const zRecord* found = nullptr;
    for (int index = 0; index < store.ChildCount(); ++index) {
        const zRecord* entry = store.Child(static_cast<unsigned>(index));
        if (has_id(*entry, uniqueID) && entry->ChildCount() > 0) found = entry->Child(0);
    }
    if (found) {
        out.MakeEmpty();
        out.RemoveAndDeleteAllChildren();
        out.Copy(*found, true, false);
        return 0;
    }
    if (!create || !uniqueID) return -1;
    zRecord entry;
    entry.SetCString(kRoUniqueID, uniqueID);
    set_persisent_configuration(uniqueID, entry, true);
    return 0;
}

int gxSourcesManager::SetPersistentConfiguration(const char* uniqueID, const zRecord& configuration,
                                                 bool onlyIfNew) {
    if (!uniqueID) return 0;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    zRecord store;
    get_configuration_xml(store);
    zRecord entry;
    const zRecord* stored = last_entry(store, uniqueID);
    // An entry without a configuration (made when an asset of the source was
    // set up before its plug-in announced it) does not keep the first
    // configuration out.
    if (stored && onlyIfNew && stored->ChildCount() > 0) return 0;
    if (stored) copy_variables(*stored, entry);
    if (!entry.ExistsID(kRoUniqueID)) entry.SetCString(kRoUniqueID, uniqueID);
    add_child_copy(entry, configuration);
    set_persisent_configuration(uniqueID, entry, false);
    return 0;
}

int gxSourcesManager::get_configuration_for_uid(const char* uniqueID, zRecord& out) {
    zRecord store;
    get_configuration_xml(store);
    const zRecord* entry = first_entry(store, uniqueID);
    if (!entry) return -1;
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    out.Copy(*entry, true, false);
    return 0;
}

int gxSourcesManager::GetSourceName(const char* uniqueID, zString& out) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    zRecord store;
    get_configuration_xml(store);
    for (int index = 0; index < store.ChildCount(); ++index) {
        const zRecord* entry = store.Child(static_cast<unsigned>(index));
        const char* name = entry->AsCString(kBePrettyName, nullptr);
        if (has_id(*entry, uniqueID) && name) {
            out = name;
            return 0;
        }
    }
    return -1;
}

void gxSourcesManager::SetSourceName(const char* uniqueID, const char* name) {
    if (!uniqueID) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    zRecord store;
    get_configuration_xml(store);
    zRecord entry;
    if (const zRecord* stored = first_entry(store, uniqueID))
        entry.Copy(*stored, true, false);
    else
        entry.SetCString(kRoUniqueID, uniqueID);
    entry.SetCString(kBePrettyName, name ? name : "");
    set_persisent_configuration(uniqueID, entry, false);
}

int gxSourcesManager::GetSourcePartialDeviceName(const char* text, zString& out) {
    if (!text) return -1;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    zRecord store;
    get_configuration_xml(store);
    for (int index = 0; index < store.ChildCount(); ++index) {
        const zRecord* entry = store.Child(static_cast<unsigned>(index));
        const char* id = entry->AsCString(kRoUniqueID, nullptr);
        const char* name = entry->AsCString(kBePrettyName, nullptr);
        if (id && name && std::strstr(id, text)) {
            out = name;
            return 0;
        }
    }
    return -1;
}

int gxSourcesManager::WasSourceManuallyAdded(const char* uniqueID, bool* manuallyAdded) {
    if (!uniqueID || !manuallyAdded) return -1;
    *manuallyAdded = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!find_entry(uniqueID)) return -1;
    }
    zRecord store;
    get_configuration_xml(store);
    for (int index = 0; index < store.ChildCount(); ++index) {
        const zRecord* entry = store.Child(static_cast<unsigned>(index));
        if (has_id(*entry, uniqueID) && entry->AsBool("manuallyAddedSource", false)) *manuallyAdded = true;
    }
    return 0;
}

int gxSourcesManager::CreateNewSourceForFactory(roRendererFactory2* factory, zString& uniqueID) {
    return create_source_for_factory(factory, nullptr, &uniqueID);
}

int gxSourcesManager::CreateNamedSdkSourceForFactory(roRendererFactory2* factory, const char* name) {
    return create_source_for_factory(factory, name ? name : "", nullptr);
}

// With a name, the source-SDK host makes the source; no grouping name is
// required and a stored name is kept.
int gxSourcesManager::create_source_for_factory(roRendererFactory2* factory, const char* name,
                                                zString* outID) {
    if (!factory) return -1;
    ro_factory_description description{};
    factory->GetDescription(description);
    if (description.userCanAdd == 0) return kNotUserCreatable;
    const int factoryID = factory_id_of(factory);
    if (factoryID == 0) return -1;

    ro_source_description source{};
    zRecord configuration;
    const int made =
        name ? (m_sdk ? m_sdk->CreateNamedSourceConfigurationSettings(factory, source, configuration, name)
                      : -1)
             : factory->CreateSourceConfigurationSettings(source, configuration);
    if (made != 0) return -1;
    zRecord asRecord;
    DescriptionToRecord(source, asRecord);
    if (!name && *asRecord.AsCString("localizedGroupingName", "") == '\0') return -1;
    const zString uniqueID(asRecord.AsCString(kRoUniqueID, ""));
    if (outID) *outID = uniqueID;

    ro_factory_description again{};
    factory->GetDescription(again);
    register_source(source, factoryID, false, &configuration);

    zRecord entry;
    entry.SetCString(kRoUniqueID, uniqueID.Str());
    entry.SetCString("factoryGUID",
                     zString(again.factoryGUID,
                             static_cast<unsigned>(strnlen(again.factoryGUID, sizeof again.factoryGUID)))
                         .Str());
    entry.SetBool("manuallyAddedSource", true);
    entry.VariablePut(asRecord);
    if (name) {
        zString stored;
        if (GetSourceName(uniqueID.Str(), stored) == 0) entry.SetCString(kBePrettyName, stored.Str());
    }
    add_child_copy(entry, configuration);
    set_persisent_configuration(uniqueID.Str(), entry, false);
    return 0;
}

int gxSourcesManager::DeleteSource(const char* uniqueID, bool force) {
    if (!uniqueID) return -1;
    if (!gxMethodsForSourcePlugin::OnMainThread() && m_observerID != 0) {
        // A plug-in's thread: documents and preferences change on the main
        // thread only, so the deletion is done there when the message comes.
        auto* message = new zRecord;
        message->SetInt32(zRecord::kWhatID, static_cast<int>(gxMethodsForSourcePlugin::kSourceMessage));
        message->SetInt32("action", gxMethodsForSourcePlugin::kActionDelete);
        message->SetCString("uniqueID", uniqueID);
        message->SetBool("force", force);
        zObserverHandler::PostNotification(m_observerID, message, 0);
        return 0;
    }
    const bool sdkSource = m_sdk && m_sdk->OwnsSource(uniqueID);
    zRecord store;
    get_configuration_xml(store);
    zRecord* deciding = nullptr;
    for (int index = 0; index < store.ChildCount() && !deciding; ++index) {
        zRecord* entry = store.Child(static_cast<unsigned>(index));
        const bool manual = entry->AsBool("manuallyAddedSource", false);
        if ((force || manual) && has_id(*entry, uniqueID)) deciding = entry;
    }
    if (!deciding) {
        if (sdkSource) m_sdk->RemoveSource(uniqueID, false);
        return -1;
    }
    const bool removed = !(sdkSource && !deciding->AsBool("manuallyAddedSource", false));
    if (!removed) {
        // The plug-in's source went away: its assets wait for it to come back.
        const int documents = m_documents ? m_documents->UnlinkSourceAssets(uniqueID) : 0;
        for (int count = 0; count < documents; ++count)
            AddSourceWaitingForReconnection(uniqueID);
    } else {
        if (m_documents) m_documents->RemoveSourceAssets(uniqueID);
        delete store.RemoveChildPtr(deciding);
        write_store(store);
    }
    std::erase_if(m_sources, [&](const ro_source_description& source) {
        return strncmp(source.uniqueID, uniqueID, sizeof source.uniqueID) == 0;
    });
    if (sdkSource) m_sdk->RemoveSource(uniqueID, removed);
    return 0;
}
