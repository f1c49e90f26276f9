#include "roScoreboardRenderersFactory.h"

#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "moMediaRecord.h"
#include "roScoreboardRenderersGlass.h"
#include "roScoreboardVideoRenderer.h"
#include "roSourcesPluginMethods.h"
#include "zBuffer.h"
#include "zIDGenerator.h"
#include "zRecord.h"

#include <cstring>

namespace {

template <size_t N> void put(char (&field)[N], const char* text) {
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = '\0';
}

eResources* resources_of(ePurse* purse) {
    return purse && purse->resources ? purse->resources : eResources::Default();
}

} // namespace

roScoreboard::roScoreboard(const char* sourceID, const zRecord& settings)
    : m_sourceID(sourceID), m_settings(new zRecord(settings)) {}

roScoreboard::~roScoreboard() {
    if (m_renderer) m_renderer->Release();
}

roScoreboardRenderersFactory::roScoreboardRenderersFactory(roSourcesPluginMethods* methods, ePurse* purse)
    : m_methods(methods), m_purse(purse), m_templates(new zRecord) {
    m_methods->AddRef();
    // A missing or broken file leaves no templates.
    if (resources_of(purse)->ReadPluginXMLFile(*m_templates, "scoreboard_templates.xml",
                                               "Sources\\scoreboard", kTallyplateBundleID) != 0)
        m_templates->MakeEmpty();
}

roScoreboardRenderersFactory::~roScoreboardRenderersFactory() {
    m_scoreboards.clear();
    m_methods->Release();
}

int roScoreboardRenderersFactory::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceGUI"))
        return GetInterface(static_cast<roXISourceGUI*>(this), out);
    return roRendererFactory2::Concrete_QueryInterface(name, out);
}

int roScoreboardRenderersFactory::GetDescription(ro_factory_description& out) {
    put(out.name, ePatois::Lookup("p_source_scoreboard"));
    put(out.factoryGUID, kScoreboardFactoryGUID);
    out.userCanAdd = 1;
    return 0;
}

int roScoreboardRenderersFactory::CreateSourceConfigurationSettings(ro_source_description& out,
                                                                    zRecord& configuration) {
    std::memset(&out, 0, sizeof out);
    roScoreboardRenderersGlass::DefaultSettings(configuration);
    zString uuid;
    put(out.uniqueID, zIDGenerator::GenerateUUID(uuid));
    char buffer[64];
    put(out.localizedDisplayName,
        configuration.AsCString("title", ePatois::Lookup("p_untitled_scoreboard"), &buffer));
    put(out.localizedGroupingName, ePatois::Lookup("p_source_scoreboard"));
    put(out.groupGUID, kScoreboardFactoryGUID);
    out.hasVideo = 1;
    out.hasAudio = 0;
    return 0;
}

roScoreboard& roScoreboardRenderersFactory::Scoreboard(const char* uniqueID, const zRecord& configuration) {
    std::unique_ptr<roScoreboard>& entry = m_scoreboards[uniqueID ? uniqueID : ""];
    if (!entry) entry.reset(new roScoreboard(uniqueID, configuration));
    return *entry;
}

int roScoreboardRenderersFactory::CreateRendererFromSourceID(const char* uniqueID,
                                                             const zRecord& configuration, int mediaKind,
                                                             roBufferGroup2& group, roRenderer2** out) {
    if (static_cast<unsigned>(mediaKind) != kMoVideo || !uniqueID || !out) return -1;
    roScoreboard& scoreboard = Scoreboard(uniqueID, configuration);
    if (!scoreboard.m_renderer)
        scoreboard.m_renderer =
            new roScoreboardVideoRenderer(group, m_purse, m_templates.get(), *scoreboard.m_settings);
    scoreboard.m_renderer->AddRef();
    *out = scoreboard.m_renderer;
    return 0;
}

int roScoreboardRenderersFactory::Http_ProcessRequest(zBuffer& body, zString& type, zRecord* request,
                                                      const char* path) {
    if (!request || !path || std::strncmp(path, "image", 5) != 0) return -1;
    if (roScoreboardVideoRenderer::BuildPNG(m_purse, body, m_templates.get(), *request) != 0) return -1;
    type = "image/png";
    return 0;
}

int roScoreboardRenderersFactory::CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                                  roSourceGUIFunctions* functions, int,
                                                  zRecord& configuration, eGlass** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!phoenix || !purse || !parent || !purse->resources) return -1;
    zRecord description;
    if (purse->resources->ReadPluginXMLFile(description, "scoreboard_gui.xml", "Sources\\scoreboard",
                                            kTallyplateBundleID) != 0)
        return -1;
    eView* view = nullptr;
    if (phoenix->NewGUIFromXMLRecord(purse, description, &view) != 0 || !view) {
        delete view;
        return -1;
    }
    parent->AddChildView(view);
    view->ForceReLayout(0, 0);
    *out = new roScoreboardRenderersGlass(*purse, functions, m_templates.get(), configuration);
    return 0;
}
