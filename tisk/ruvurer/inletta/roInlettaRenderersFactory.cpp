#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "roInlettaRenderersGlass.h"
#include "zObserverHandler.h"
#include "moMediaRecord.h"
#include "roBlackmagicDecklink.h"
#include "roInletta.h"
#include "roInlettaRenderers.h"
#include "roSourcesPluginMethods.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zString.h"
#include "zVariable.h"

#include <cstring>

namespace {

template <size_t N> void put(char (&field)[N], const char* text) {
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = '\0';
}

} // namespace

roInlettaRenderersFactory::roInlettaRenderersFactory(roSourcesPluginMethods* methods) : m_methods(methods) {
    m_methods->AddRef();
    dlIterator* devices = CreateDeckLinkIteratorInstance();
    if (!devices) return;
    m_apiPresent = true;
    int position = 1;
    dlDevice* device = nullptr;
    while (devices->Next(&device) == dlOK && device) {
        std::string id;
        if (roInlettaDeviceID(device, position, id)) {
            AddInletta(id.c_str(), id.c_str());
            ++position;
        }
        device->Release();
        device = nullptr;
    }
    devices->Release();
}

roInlettaRenderersFactory::~roInlettaRenderersFactory() {
    m_inputs.clear();
    m_methods->Release();
}

roInletta& roInlettaRenderersFactory::Inletta(const std::string& uniqueID) {
    auto& input = m_inputs[uniqueID];
    if (!input) input = std::make_unique<roInletta>();
    return *input;
}

void roInlettaRenderersFactory::AddInletta(const char* uniqueID, const char* displayName) {
    if (m_inputs.count(uniqueID)) return;
    ro_source_description source{};
    put(source.uniqueID, uniqueID);
    put(source.localizedDisplayName, displayName);
    put(source.localizedGroupingName, ePatois::Lookup("p_source_inletta"));
    put(source.groupGUID, kInlettaFactoryGUID);
    source.hasVideo = 1;
    source.hasAudio = 1;
    zRecord configuration;
    configuration.SetBool("autoDiscovered", true);
    configuration.SetCString("usn", uniqueID);
    roInletta& input = Inletta(uniqueID);
    input.Configuration().Copy(configuration, true, false);
    input.SetFactory(this);
    m_methods->SourceAvailable(source, configuration);
}

int roInlettaRenderersFactory::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceGUI"))
        return GetInterface(static_cast<roXISourceGUI*>(this), out);
    if (CompareInterfaceName(name, "roXISourceProperties"))
        return GetInterface(static_cast<roXISourceProperties*>(this), out);
    if (CompareInterfaceName(name, "roXIRendererFactoryPrecedence"))
        return GetInterface(static_cast<roXIRendererFactoryPrecedence*>(this), out);
    return roRendererFactory2::Concrete_QueryInterface(name, out);
}

int roInlettaRenderersFactory::GetDescription(ro_factory_description& out) {
    put(out.name, ePatois::Lookup("p_source_inletta"));
    put(out.factoryGUID, kInlettaFactoryGUID);
    out.userCanAdd = 0;
    return 0;
}

int roInlettaRenderersFactory::OpenSource(const char* uniqueID, const zRecord& configuration, zRecord&) {
    if (!uniqueID) return -1;
    return Inletta(uniqueID).Open(configuration);
}

void roInlettaRenderersFactory::CloseSource(const char* uniqueID) {
    if (uniqueID) Inletta(uniqueID).Close();
}

int roInlettaRenderersFactory::CreateSourceConfigurationSettings(ro_source_description& out,
                                                                 zRecord& configuration) {
    zString uuid;
    put(out.uniqueID, zIDGenerator::GenerateUUID(uuid));
    put(out.localizedDisplayName, ePatois::Lookup("p_localizedDisplayName_3"));
    put(out.localizedGroupingName, ePatois::Lookup("p_source_inletta"));
    out.hasVideo = 1;
    out.hasAudio = 1;
    configuration.SetBool("autoDiscovered", false);
    configuration.SetCString("usn", out.uniqueID);
    return 0;
}

int roInlettaRenderersFactory::ChangeConfigurationSettings(const char* uniqueID, const zRecord& configuration,
                                                           zRecord&) {
    if (!uniqueID) return 0;
    roInletta& input = Inletta(uniqueID);
    input.Close();
    input.Open(configuration);
    return 0;
}

int roInlettaRenderersFactory::CreateRendererFromSourceID(const char* uniqueID, const zRecord&, int mediaKind,
                                                          roBufferGroup2& group, roRenderer2** out) {
    if (!uniqueID || !out) return 0;
    roInletta& input = Inletta(uniqueID);
    if (static_cast<unsigned>(mediaKind) == kMoAudio)
        *out = input.CreateAudioRenderer(group);
    else if (static_cast<unsigned>(mediaKind) == kMoVideo)
        *out = input.CreateVideoRenderer(group, m_methods, uniqueID);
    return 0;
}

bool roInlettaRenderersFactory::SupportsProperty(const char*, const zRecord&, const char* name) {
    return name && std::strcmp(name, "deinterlace") == 0;
}

bool roInlettaRenderersFactory::GetProperty(const char*, const zRecord& configuration, const char* name,
                                            zVariable& out) {
    if (!SupportsProperty(nullptr, configuration, name)) return false;
    out.SetInt32(out.ID(), configuration.AsInt32("deinterlace", 0));
    return true;
}

int roInlettaRenderersFactory::SetProperty(const char*, zRecord& configuration, const char* name,
                                           const zVariable& value) {
    if (!SupportsProperty(nullptr, configuration, name)) return -1;
    configuration.SetInt32("deinterlace", value.AsInt32(0));
    return 0;
}

bool roInlettaRenderersFactory::DoesThisFactoryWantToHandle(const zRecord& description) {
    const char* name = description.AsCString("name", nullptr);
    if (!name) return false;
    for (const char* word : {"Decklink", "Blackmagic", "Intensity"})
        if (std::strstr(name, word)) return true;
    return false;
}

roInletta* roInlettaRenderersFactory::FindInletta(const char* uniqueID) {
    auto found = m_inputs.find(uniqueID ? uniqueID : "");
    return found == m_inputs.end() ? nullptr : found->second.get();
}

int roInlettaRenderersFactory::CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                               roSourceGUIFunctions* functions, int, zRecord& configuration,
                                               eGlass** out) {
    if (!out) return -1;
    *out = nullptr;
    const char* id = configuration.AsCString("unique_id", "");
    if (!*id) id = configuration.AsCString("usn", "");
    if (!*id) return -1;
    roInletta* input = FindInletta(id);
    const bool detects = input && input->Decklink() && input->Decklink()->AutoDetectVideo();
    if (!phoenix || !purse || !parent || !purse->resources) return -1;
    zRecord description;
    if (purse->resources->ReadPluginXMLFile(description, detects ? "inletta_gui.xml" : "inletta_gui_IntensityPro.xml",
                                            "Sources\\inletta", kInlettaBundleID) != 0 ||
        !description.HasChildren())
        return -1;
    eView* view = nullptr;
    if (phoenix->NewGUIFromXMLRecord(purse, description, &view) != 0 || !view) {
        delete view;
        return -1;
    }
    parent->AddChildView(view);
    view->ForceReLayout(0, 0);
    if (input) {
        zRecord corrected;
        if (!input->CheckConfigValidity(configuration, corrected)) configuration.Copy(corrected, true, false);
    }
    m_glass = new roInlettaRenderersGlass(*purse, functions, configuration, input);
    *out = m_glass;
    return 0;
}

void roInlettaRenderersFactory::ForceUpdateGlass2(const char* name, int deinterlace) {
    if (!m_glass) return;
    auto* message = new zRecord;
    message->SetUInt32(zRecord::kWhatID, roInlettaRenderersGlass::kUpdateWhat);
    message->SetCString("format", name ? name : "");
    message->SetInt32("deinterlace", deinterlace);
    zObserverHandler::PostNotification(m_glass->GetObserverID(), message, 0);
}

void roInlettaRenderersFactory::ForceUpdateGlass() {
    if (m_glass) m_glass->RequestUpdates();
}
