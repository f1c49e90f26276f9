#pragma once

#include "roRendererFactory2.h"
#include "roXISourceGUI.h"
#include "zString.h"

#include <map>
#include <memory>
#include <string>

class roScoreboardVideoRenderer;
class roSourcesPluginMethods;
class zRecord;

inline constexpr const char* kScoreboardFactoryGUID = "8D90D246-7741-4033-B459-6227C1C59E28";
inline constexpr const char* kTallyplateBundleID = "net.orvelle.halvane.tallyplate";

// One scoreboard source: the settings of its first renderer request and its renderer.
class roScoreboard {
public:
    roScoreboard(const char* sourceID, const zRecord& settings);
    ~roScoreboard();
    roScoreboard(const roScoreboard&) = delete;
    roScoreboard& operator=(const roScoreboard&) = delete;

    zString m_sourceID;
    std::unique_ptr<zRecord> m_settings;
    roScoreboardVideoRenderer* m_renderer = nullptr;
};

// The scoreboard bundle's factory: user-made sources drawn from the
// templates of "scoreboard_templates.xml".
class roScoreboardRenderersFactory : public roRendererFactory2, public roXISourceGUI {
public:
    roScoreboardRenderersFactory(roSourcesPluginMethods* methods, ePurse* purse);
    ~roScoreboardRenderersFactory() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    int GetDescription(ro_factory_description& out) override;
    bool ShouldPluralizeGroupName() override { return true; }
    int OpenSource(const char*, const zRecord&, zRecord&) override { return 0; }
    void CloseSource(const char*) override {}
    int CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration) override;
    int ChangeConfigurationSettings(const char*, const zRecord&, zRecord&) override { return 0; }
    int CreateRendererFromSourceID(const char* uniqueID, const zRecord& configuration, int mediaKind,
                                   roBufferGroup2& group, roRenderer2** out) override;
    const char* Http_DirectoryName() override { return "scoreboard"; }
    int Http_ProcessRequest(zBuffer& body, zString& type, zRecord* request, const char* path) override;
    int DocumentBasketLoaded() override { return 0; }

    int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent, roSourceGUIFunctions* functions,
                        int scope, zRecord& configuration, eGlass** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    // The scoreboard of the id, made with a copy of the configuration when missing.
    roScoreboard& Scoreboard(const char* uniqueID, const zRecord& configuration);
    const zRecord& Templates() const { return *m_templates; }

private:
    roSourcesPluginMethods* m_methods;
    ePurse* m_purse;
    std::unique_ptr<zRecord> m_templates;
    std::map<std::string, std::unique_ptr<roScoreboard>> m_scoreboards;
};
