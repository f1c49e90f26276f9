#include "gxSourcesManager.h"
#include "roBufferingManager.h"

#include "ePurse.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxMethodsForSourcePlugin.h"
#include "gxSourceFields.h"
#include "gxSourcesManagerLinks.h"
#include "gxSourcesShimMold.h"
#include "roBufferGroup2.h"
#include "roEventKeys.h"
#include "roRendererFactory.h"
#include "roRendererFactory2.h"
#include "zDirectory.h"
#include "zFSPath.h"
#include "zIDGenerator.h"
#include "zLibrary.h"
#include "zList.h"
#include "zRecord.h"
#include "zTrace.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The factory GUID whose restored sources take the factory's own name as
// their grouping name.
constexpr const char* kRenamedGroupFactoryGUID = "6F3085F6-6EB5-4929-AC84-A250484BADA4";

bool leaf_is(const char* path, const char* a, const char* b) {
    zFSPath full(path);
    const char* leaf = full.GetLeaf();
    return leaf && (std::strcmp(leaf, a) == 0 || std::strcmp(leaf, b) == 0);
}

} // namespace

gxSourcesManager::gxSourcesManager(gxApp* app, roRendererFactory* rendererFactory,
                                   const char* legacyConfigurationName, gxSourcesManagerSDKLink* sdk,
                                   gxSourcesManagerDocumentLink* documents)
    : m_app(app), m_rendererFactory(rendererFactory),
      m_legacyName(legacyConfigurationName ? legacyConfigurationName : ""), m_sdk(sdk),
      m_documents(documents) {
    m_audioGroup = new roBufferGroup2;
    m_videoGroup = new roBufferGroup2;
}

gxSourcesManager::~gxSourcesManager() {
    if (m_mold) {
        m_mold->ManagerGone();
        m_mold->Release();
    }
    // The documents go first: a document that goes with them closes its
    // sources at their factories, which must still be there.
    for (gxBasket* basket : m_baskets)
        basket->Release();
    m_baskets.clear();
    // Every factory goes before any library is closed: its code lives there.
    for (roRendererFactory2* factory : m_factories)
        factory->Release();
    m_factories.clear();
    m_factoryMap.clear();
    m_waiting.clear();
    m_audioGroup->Release();
    m_videoGroup->Release();
    for (zLibrary* library : m_libraries)
        delete library;
    m_libraries.clear();
    m_sources.clear();
    for (auto& [id, entry] : m_uids) {
        delete entry.configuration;
        delete entry.renderers;
    }
    m_uids.clear();
    m_flowFuncs.clear();
    roBufferingManager::Shutdown();
}

void gxSourcesManager::LoadSourceRuvurer(const char* sourcesFolder, int observerID, ePurse* purse,
                                         const zRecord& settings) {
    m_observerID = observerID;
    if (m_rendererFactory && !m_mold) {
        m_mold = new gxSourcesShimMold(*this);
        m_mold->AddRef();
        m_rendererFactory->InstallRenderer(m_mold);
    }

    if (m_sdk) {
        zList<zString*> folders;
        folders.Append(new zString(sourcesFolder ? sourcesFolder : ""));
        zString common;
        if (eResources::Default()->GetCommonDirectory(common) == 0) folders.Append(new zString(common));
        m_sdk->Startup(*this, observerID, purse, folders);
        folders.RemoveAndDeleteAll();
        const int count = m_sdk->FactoryCount();
        for (int index = 0; index < count; ++index) {
            int id = 0;
            roRendererFactory2* factory = m_sdk->FactoryAt(index, &id);
            if (!factory) continue;
            m_factories.push_back(factory);
            m_factoryMap[id] = factory;
        }
    }

    if (sourcesFolder && *sourcesFolder) {
        std::unique_ptr<zDirectory> folder(zDirectory::Factory());
        if (folder->Open(sourcesFolder) == 0) {
            zString name;
            unsigned attributes = 0;
            while (folder->GetNextFile(name, &attributes, false) == 0) {
                zString path(sourcesFolder);
                path += "/";
                path += name;
                load_one(path.Str(), purse, settings);
            }
            folder->Close();
        } else {
            zTrace::Default()->TraceNote("gxSourcesManager: no source plug-ins folder '%s'\n", sourcesFolder);
        }
    }
    restore_manual_sources();
}

void gxSourcesManager::load_problem(const char* path, const char* reason) {
    zTrace::Default()->TraceNote("gxSourcesManager: source plug-in '%s' not loaded: %s\n", path, reason);
    m_loadProblems.push_back({path, reason});
}

void gxSourcesManager::load_one(const char* path, ePurse* purse, const zRecord& settings) {
    if (leaf_is(path, "Inletta.dll", "Inletta.bundle") && settings.AsBool("dshow-blackmagic", false)) return;
    if (leaf_is(path, "Tickmere.dll", "Tickmere.bundle") && !std::getenv("HalvaneLoadTickmere")) return;

    std::unique_ptr<zLibrary> library(zLibrary::Factory());
    // Entries that are no libraries ("." and "..", documents) are passed over
    // in silence; a library that does not open or is no plug-in is reported.
    if (library->Open(path) != 0) {
        const char* extension = zFSPath::GetExtension(path, -1);
        if (extension && (std::strcmp(extension, "so") == 0 || std::strcmp(extension, "bundle") == 0)) {
            const std::string reason = std::string("it does not open as a library") +
                                       (*library->LoadProblem() ? ": " : "") + library->LoadProblem();
            load_problem(path, reason.c_str());
        }
        return;
    }
    auto entry = reinterpret_cast<ro_initialize_sources_plugin>(library->Find(RO_SOURCES_PLUGIN_ENTRY));
    if (!entry) {
        const std::string reason = *library->LoadProblem()
                                       ? std::string("its code did not load: ") + library->LoadProblem()
                                       : std::string("it has no " RO_SOURCES_PLUGIN_ENTRY);
        load_problem(path, reason.c_str());
        return;
    }
    if (auto version = reinterpret_cast<ro_sources_plugin_contract_version>(
            library->Find(RO_SOURCES_PLUGIN_VERSION_ENTRY))) {
        const int built = version();
        if (built != kRoSourcesPluginContractVersion) {
            std::string reason = "built for plug-in contract " + std::to_string(built) + ", the host has " +
                                 std::to_string(kRoSourcesPluginContractVersion);
            load_problem(path, reason.c_str());
            return;
        }
    }

    const int id = static_cast<int>(zIDGenerator::Generate('s'));
    auto* methods = new gxMethodsForSourcePlugin(id, m_observerID, this);
    roRendererFactory2* factory = entry(methods, purse);
    methods->Release();
    if (!factory) {
        zTrace::Default()->TraceNote("gxSourcesManager: source plug-in '%s' declined to load\n", path);
        return;
    }
    m_factories.push_back(factory);
    m_factoryMap[id] = factory;
    m_libraries.push_back(library.release());
    if (purse) {
        zString images(path);
        images += "/Contents/Resources/images";
        purse->AddPathToResourcePictures(images.Str());
    }
}

void gxSourcesManager::restore_manual_sources() {
    zRecord store;
    get_configuration_xml(store);
    for (int index = 0; index < store.ChildCount(); ++index) {
        const zRecord* stored = store.Child(static_cast<unsigned>(index));
        if (!stored->AsBool("manuallyAddedSource", false)) continue;
        const char* guid = stored->AsCString("factoryGUID", nullptr);
        if (!stored->ExistsID(kRoUniqueID) || !guid) continue;
        for (auto& [id, factory] : m_factoryMap) {
            ro_factory_description description{};
            factory->GetDescription(description);
            if (gxSourceFieldText(description.factoryGUID) != zString(guid)) continue;
            ro_source_description source{};
            RecordToDescription(*stored, source);
            if (std::strcmp(guid, kRenamedGroupFactoryGUID) == 0)
                gxSetSourceField(source.localizedGroupingName, gxSourceFieldText(description.name).Str());
            if (stored->ChildCount() > 0) register_source(source, id, false, stored->Child(0));
        }
    }
}

void gxSourcesManager::ObserverEventReceived(zRecord& message) {
    const int action = message.AsInt32("action", gxMethodsForSourcePlugin::kActionAnnounce);
    const char* uniqueID = message.AsCString("uniqueID", "");
    if (action == gxMethodsForSourcePlugin::kActionFlow) {
        SourceFlowChanged(uniqueID, message.AsInt32("state", 0));
        return;
    }
    if (action == gxMethodsForSourcePlugin::kActionDelete) {
        DeleteSource(uniqueID, message.AsBool("force", false));
        return;
    }
    if (action == gxMethodsForSourcePlugin::kActionThumbnail) {
        if (m_documents) m_documents->RefreshSourcePictures(uniqueID);
        return;
    }
    const int factoryID = message.AsInt32("sourceUID", 0);
    if (m_documents) m_documents->LockTheaters();
    for (int index = 0; index < message.ChildCount(); ++index) {
        const zRecord* child = message.Child(static_cast<unsigned>(index));
        ro_source_description source{};
        RecordToDescription(*child, source);
        zTrace::Default()->TraceNote("gxSourcesManager: source announced: %s (%s)\n",
                                     gxSourceFieldText(source.localizedDisplayName).Str(),
                                     gxSourceFieldText(source.uniqueID).Str());
        register_source(source, factoryID, true, child->ChildCount() > 0 ? child->Child(0) : nullptr);
    }
    if (m_documents) m_documents->UnlockTheaters();
}

void gxSourcesManager::GetRendererFactories(zList<roRendererFactory2*>& out) {
    for (roRendererFactory2* factory : m_factories)
        out.Append(factory);
}

roRendererFactory2* gxSourcesManager::GetRendererFactoryForFactoryGUID(const char* guid) {
    if (!guid) return nullptr;
    for (roRendererFactory2* factory : m_factories) {
        ro_factory_description description{};
        factory->GetDescription(description);
        if (gxSourceFieldText(description.factoryGUID) == zString(guid)) return factory;
    }
    return nullptr;
}

int gxSourcesManager::GetSourceFactoryDescription(const char* uniqueID, ro_factory_description& out) {
    std::memset(&out, 0, sizeof out);
    roRendererFactory2* factory = factory_for_uid(uniqueID);
    if (!factory) return -1;
    factory->GetDescription(out);
    out.name[sizeof out.name - 1] = '\0';
    out.factoryGUID[sizeof out.factoryGUID - 1] = '\0';
    return 0;
}

bool gxSourcesManager::ShouldPluralizeGroupName(const char* groupName) {
    if (!groupName) return true;
    for (roRendererFactory2* factory : m_factories) {
        ro_factory_description description{};
        factory->GetDescription(description);
        if (gxSourceFieldText(description.name) == zString(groupName))
            return factory->ShouldPluralizeGroupName();
    }
    return true;
}

gxAppFunctions* gxSourcesManager::GetAppFunctions() {
    return m_app;
}

bBeamFunctions* gxSourcesManager::GetBeamFunctions() {
    return m_app;
}

bool gxSourcesManager::IsSourceSDKFactory(const roRendererFactory2* factory) {
    return m_sdk && factory && m_sdk->IsSourceSDKFactory(factory);
}

void gxSourcesManager::DescriptionToRecord(const ro_source_description& source, zRecord& out) {
    out.SetCString(kRoUniqueID, gxSourceFieldText(source.uniqueID).Str());
    out.SetCString("localizedDisplayName", gxSourceFieldText(source.localizedDisplayName).Str());
    out.SetCString("localizedGroupingName", gxSourceFieldText(source.localizedGroupingName).Str());
    out.SetBool("hasAudio", source.hasAudio != 0);
    out.SetBool("hasVideo", source.hasVideo != 0);
    out.SetCString("groupGUID", gxSourceFieldText(source.groupGUID).Str());
}

void gxSourcesManager::RecordToDescription(const zRecord& record, ro_source_description& out) {
    gxSetSourceField(out.uniqueID, record.AsCString(kRoUniqueID, ""));
    gxSetSourceField(out.localizedDisplayName, record.AsCString("localizedDisplayName", ""));
    gxSetSourceField(out.localizedGroupingName, record.AsCString("localizedGroupingName", ""));
    if (const char* group = record.AsCString("groupGUID", nullptr)) gxSetSourceField(out.groupGUID, group);
    out.hasAudio = record.AsBool("hasAudio", false) ? 1 : 0;
    out.hasVideo = record.AsBool("hasVideo", false) ? 1 : 0;
}
