// Settings views generated from the real test plug-in's description, loaded by the real
// source-SDK manager: the generated XML, and the source settings glass built into a window and
// driven as the user drives it, its values reaching the plug-in.
// The test plug-ins are found under HALVANE_BINARY_DIR (SourceSDKTestRig.h).
#include "SDKBaseGlass.h"
#include "SDKCoreGui.h"
#include "SDKParameterValidValues.h"
#include "SourceSDKRenderersGlass.h"
#include "SourceSDKTestRig.h"
#include "eFlow.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "orimapp_test_support.h"
#include "roXISourceGUI.h"
#include "zBoot.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace orimapp_test;
using namespace sdk_rig;

namespace {

class Boot : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new Boot);

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kSelected = z4CC("sele");

const char* const kDescription = R"(
  <parameter name="gain" type="int" min="0" max="10"><title lang="en" value="Gain"/></parameter>
  <parameter name="level" type="float" min="0" max="2" global="true"><title lang="en" value="Level"/></parameter>
  <parameter name="mirror" type="bool"><title lang="en" value="Mirror &quot;x&quot; &lt;y&gt;"/></parameter>
  <parameter name="input" type="int"><title lang="en" value="Input"/>
    <option><title lang="en" value="HDMI"/></option><option><title lang="en" value="SDI"/></option>
    <option><title lang="en" value="USB"/></option></parameter>
  <parameter name="label" type="string"><title lang="en" value="Label"/>
    <attribute name="update_manually"><title lang="en" value="Apply"/></attribute></parameter>
  <parameter name="status" type="string" display_only="true"><title lang="en" value="Status"/></parameter>
  <gui>
    <parameter name="gain"/><parameter name="mirror"/><parameter name="input"/><parameter name="label"/>
    <parameter name="status"/><parameter name="missing"/><junk name="gain"/>
    <external_settings>
      <setup modal="true"><title lang="fr" value="Reglages"/><title lang="en" value="Setup"/></setup>
      <dash><title lang="en" value="-"/></dash>
      <other><title lang="de" value="Andere"/></other>
    </external_settings>
  </gui>
)";

class GuiTest : public testing::Test {
protected:
    void SetUp() override {
        cam.Set("valid_reply", R"(<valid><parameter name="gain" min="0" max="10"/><parameter name="mirror"/>
            <parameter name="input"><v value="0"/><v value="2"/></parameter><parameter name="label"/>
            <parameter name="status"/></valid>)");
        cam.Set("settings_reply", R"(<settings><parameter name="gain" value="5"/><parameter name="mirror" value="false"/>
            <parameter name="input" value="2"/><parameter name="label" value="cam"/>
            <parameter name="status" value="live"/></settings>)");
    }
    void TearDown() override {
        if (wm) {
            while (eWindow* w = wm->WindowByIdx(0)) {
                wm->prepare_close(w);
                delete w;
            }
        }
        wm.reset();
        app.reset();
        if (factory) factory->Release();
        factory = nullptr;
        SourceSDKManager::Shutdown();
        if (host.methods) host.methods->Release();
    }
    SourceSDKRenderersFactory* Start(const char* body = kDescription, const char* vendor = "Acme") {
        SourceSDKManager::SetFactoryMaker(&SourceSDKRenderersFactory::Make);
        plugins = std::make_unique<Plugins>(120, true, body, vendor);
        zList<zString*> folders;
        folders.Append(new zString(plugins->Root().c_str()));
        EXPECT_EQ(SourceSDKManager::Startup(host, 1, nullptr, folders), 0);
        folders.RemoveAndDeleteAll();
        SourceSDKManager* manager = SourceSDKManager::Default();
        if (!manager || manager->FactoryCount() != 1) return nullptr;
        factory = dynamic_cast<SourceSDKRenderersFactory*>(manager->GetFactoryByIndex(0));
        return factory;
    }
    // The generated parts in a record with the three stubs between two views of its own.
    zRecord Record() {
        zRecord record;
        EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &record,
                                    "<eFlow><first/><SDKSTUB_GLOBAL/><SDKSTUB_SPECIFIC/><SDKSTUB_DIALOG/><last/></eFlow>"),
                  0);
        return record;
    }
    static std::vector<std::string> Tags(const zRecord& record) {
        std::vector<std::string> tags;
        for (int i = 0; i < record.ChildCount(); ++i)
            tags.push_back(record.Child(static_cast<unsigned>(i))->AsCString(zXML::kTagID, ""));
        return tags;
    }
    // Every element below the record with that attribute value, depth first.
    static void Find(const zRecord& record, const char* attribute, const char* value, std::vector<const zRecord*>& out) {
        for (int i = 0; i < record.ChildCount(); ++i) {
            const zRecord* child = record.Child(static_cast<unsigned>(i));
            if (std::string(child->AsCString(attribute, "")) == value) out.push_back(child);
            Find(*child, attribute, value, out);
        }
    }

    // The host's settings window with the glass built into it.
    eGlass* Open() {
        app = std::make_unique<TestApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        resources.SetBasePaths(SDK_RESOURCES_DIR, "");
        app->Purse()->resources = &resources;
        for (const char* tag : {"eView", "eTextField", "ePopup", "eCheckBox", "eButton", "eStaticText", "eSlider",
                                "eDivider", "eTable", "eRow"})
            store.RegisterView(tag, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='settings'><rect left='0' top='0' width='500' height='400'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(), "<eFlow name='host' direction='v' width='500' height='400'/>", &top),
                  0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        void* iface = nullptr;
        EXPECT_EQ(factory->QueryInterface("roXISourceGUI", &iface), 0);
        auto* gui = static_cast<roXISourceGUI*>(iface);
        zRecord configuration;
        configuration.SetCString("deviceId", "cam1");
        configuration.SetCString("sourceId", "cam1-main");
        eGlass* glass = nullptr;
        EXPECT_EQ(gui->CreateSourceGUI(&store, app->Purse(), top, nullptr, 0, configuration, &glass), 0);
        gui->Release();
        if (glass) window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    void UserSets(const char* name, unsigned variable, float value) {
        sash->LockWrite();
        View(name)->SetFloat(variable, value, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    void UserTypes(const char* name, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(kText, text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }

    Hooks cam;
    Host host;
    std::unique_ptr<Plugins> plugins;
    SourceSDKRenderersFactory* factory = nullptr;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    eResources resources;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
};

TEST_F(GuiTest, RowsOfEveryKindReplaceTheStubs) {
    ASSERT_NE(Start(), nullptr);
    SDKParameterValidValues& values = *factory->GetValuesForSource("cam1~cam1-main");
    EXPECT_TRUE(SDKCoreGui::DescriptionHasGui(values, ""));
    EXPECT_FALSE(SDKCoreGui::DescriptionHasGui(values, "destination"));
    EXPECT_EQ(SDKCoreGui::GlobalParameterCount(values, ""), 0);

    zRecord record = Record();
    SDKCoreGui::NameList names;
    SDKCoreGui::KindMap kinds;
    int count = -1;
    // Only specific parameters: the global stub goes with nothing in its place.
    ASSERT_EQ(SDKCoreGui::GenerateGlobalPhoenixXmlAndNameList(values, record, names, kinds, count, ""), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(SDKCoreGui::GenerateSpecificPhoenixXmlAndNameList(values, record, names, kinds, count, ""), 0);
    EXPECT_EQ(count, 5);
    // Undeclared names and other elements are passed over.
    std::vector<std::string> listed;
    for (const zString& name : names)
        listed.push_back(name.Str());
    EXPECT_EQ(listed, (std::vector<std::string>{"gain", "mirror", "input", "label", "status"}));
    EXPECT_EQ(kinds[zString("gain")], SDKCoreGui::kIntSlider);
    EXPECT_EQ(kinds[zString("mirror")], SDKCoreGui::kCheckBox);
    EXPECT_EQ(kinds[zString("input")], SDKCoreGui::kPopup);
    EXPECT_EQ(kinds[zString("label")], SDKCoreGui::kText);
    EXPECT_EQ(kinds[zString("status")], SDKCoreGui::kDisplay);
    EXPECT_EQ(Tags(record), (std::vector<std::string>{"first", "eTable", "SDKSTUB_DIALOG", "last"}));
    const zRecord& table = *record.Child(1);
    EXPECT_EQ(table.ChildCount(), 6); // five rows and the closing view

    std::vector<const zRecord*> found;
    // A title with quotes and brackets stays text.
    Find(table, "title", "Mirror \"x\" <y>:", found);
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    Find(table, "title", "Gain [0]", found);
    Find(table, "title", "[10]", found);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    Find(table, "command", "cmd_update_label", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->AsCString("title", ""), "Apply");
    found.clear();
    Find(table, "name", "status", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->AsCString("title", ""), "xxxxxxxxx");

    // The dialog buttons: a "-" starts a new row.
    std::vector<SDKCoreGui::ExternalDialog> dialogs;
    ASSERT_EQ(SDKCoreGui::GenerateExternalDialogPhoenixXml(values, dialogs, record, ""), 0);
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_STREQ(dialogs[0].title.Str(), "Setup");
    EXPECT_TRUE(dialogs[0].modal);
    EXPECT_STREQ(dialogs[2].title.Str(), "missing");
    EXPECT_STREQ(dialogs[2].command.Str(), "cmd_configure_ext_gui_2");
    EXPECT_EQ(Tags(record), (std::vector<std::string>{"first", "eTable", "eDivider", "eFlow", "eFlow", "last"}));
    found.clear();
    Find(record, "command", "cmd_configure_ext_gui_1", found);
    EXPECT_TRUE(found.empty());
    Find(record, "command", "cmd_configure_ext_gui_2", found);
    EXPECT_EQ(found.size(), 1u);
    // A stub that is not there any more.
    EXPECT_EQ(SDKCoreGui::ReplaceStubWithRecord("SDKSTUB_GLOBAL", record, "<eView><a/></eView>"), -1);
    EXPECT_EQ(SDKCoreGui::ReplaceStubWithRecord("first", record, "<eView><a/></eView"), -1);
}

TEST(SDKCoreGui, DialogTitlesAndCommands) {
    struct Case {
        const char* titles;
        const char* language;
        const char* title; // null: the list fails
    };
    const Case cases[] = {
        {R"(<title lang="en" value="Setup"/><title lang="fr" value="Reglages"/>)", "fr", "Reglages"},
        {R"(<title lang="FR" value="Reglages"/><title lang="en" value="Setup"/>)", "Fr", "Reglages"},
        {R"(<title lang="en" value="One"/><title lang="EN" value="Two"/>)", "de", "Two"},
        {R"(<title lang="de" value="Andere"/>)", "fr", "missing"},
        {R"(<title value="Setup"/>)", "en", nullptr},
    };
    for (const Case& c : cases) {
        zRecord gui;
        const std::string xml = std::string("<gui><external_settings><d global=\"false\">") + c.titles +
                                "</d></external_settings></gui>";
        ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &gui, xml.c_str()), 0);
        std::vector<SDKCoreGui::ExternalDialog> dialogs;
        const int result = SDKCoreGui::GenerateExternalDialogList(gui, c.language, dialogs);
        if (!c.title) {
            EXPECT_EQ(result, -1) << c.titles;
            EXPECT_TRUE(dialogs.empty());
            continue;
        }
        ASSERT_EQ(result, 0) << c.titles;
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_STREQ(dialogs[0].title.Str(), c.title) << c.titles;
        EXPECT_FALSE(dialogs[0].global);
        EXPECT_FALSE(dialogs[0].modal);
    }
    for (auto [command, index] : std::vector<std::pair<const char*, int>>{{"cmd_configure_ext_gui_12", 12},
                                                                          {"x_cmd_configure_ext_gui_0", 0},
                                                                          {"cmd_configure_ext_gui_", -1},
                                                                          {"cmd_update_gain", -1},
                                                                          {nullptr, -1}})
        EXPECT_EQ(SDKCoreGui::IndexForCommand(command), index) << (command ? command : "null");
}

TEST_F(GuiTest, TheGlassMovesValuesBetweenWidgetsAndPlugin) {
    ASSERT_NE(Start(), nullptr);
    auto* glass = dynamic_cast<SourceSDKRenderersGlass*>(Open());
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(View("gain"), nullptr);
    // 5 of 0 to 10 shows at 50.5; the stored value comes from the plug-in.
    EXPECT_FLOAT_EQ(View("gain")->AsFloat(kValue, -1), 50.5f);
    EXPECT_EQ(View("input")->AsInt32(kSelected, -1), 1); // value 2 is the second allowed one
    EXPECT_STREQ(View("label")->AsCString(kText, ""), "cam");
    EXPECT_STREQ(View("status")->AsCString(kTitle, ""), "live");
    EXPECT_STREQ(View("hardware")->AsCString(kTitle, ""), "cam1~cam1-main shown");
    EXPECT_STREQ(View("version")->AsCString(kTitle, ""), "p_sourcesdk_gui_version1.0.3");
    EXPECT_TRUE(View("plugin_version")->IsVisible(false));
    const int sent = cam.Count("SetSourceSettings");

    // Moving the slider to 80 sets 8 of 0 to 10; the whole settings go to the plug-in.
    cam.Set("settings_reply", "");
    UserSets("gain", kValue, 80);
    EXPECT_GT(cam.Count("SetSourceSettings"), sent);
    const std::string settings = cam.Get("set_settings");
    EXPECT_NE(settings.find("name=\"gain\" value=\"8\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("name=\"input\" value=\"2\""), std::string::npos) << settings;

    // A manually updated text goes only with its button.
    const int single = cam.Count("SetSourceSetting");
    UserTypes("label", "studio");
    EXPECT_EQ(cam.Count("SetSourceSetting"), single);
    EXPECT_EQ(std::string(cam.Get("set_settings")).find("studio"), std::string::npos);
    EXPECT_TRUE(glass->HandleCommand("cmd_update_label"));
    EXPECT_EQ(cam.Count("SetSourceSetting"), single + 1);
    EXPECT_NE(std::string(cam.Get("set_setting")).find("studio"), std::string::npos) << cam.Get("set_setting");

    // The plug-in's settings changed: the glass shows them again.
    cam.Set("settings_reply", R"(<settings><parameter name="gain" value="10"/><parameter name="label" value="x"/></settings>)");
    ASSERT_EQ(cam.SourceChanged("cam1~cam1-main", static_cast<int>(z4CC("kset"))), 0);
    wm->Drain();
    EXPECT_FLOAT_EQ(View("gain")->AsFloat(kValue, -1), 100.0f);

    // A refused write asks the plug-in for its words.
    cam.Set("set_result", "7");
    const int errors = cam.Count("GetErrorMessage");
    UserSets("gain", kValue, 20);
    EXPECT_GT(cam.Count("GetErrorMessage"), errors);

    // A modal dialog opens at once; another runs on its own thread and reports its end.
    const int shown = cam.Count("ShowCustomConfigDialog");
    EXPECT_TRUE(glass->HandleCommand("cmd_configure_ext_gui_0"));
    EXPECT_EQ(cam.Count("ShowCustomConfigDialog"), shown + 1);
    EXPECT_TRUE(glass->HandleCommand("cmd_configure_ext_gui_2"));
    ASSERT_NE(glass->Runner(2), nullptr);
    glass->Runner(2)->Stop();
    EXPECT_EQ(cam.Count("ShowCustomConfigDialog"), shown + 2);
    EXPECT_EQ(glass->Runner(2)->Result(), 42);
    EXPECT_FALSE(glass->Runner(2)->Running());
    EXPECT_FALSE(glass->HandleCommand("cmd_configure_ext_gui_9"));
    EXPECT_FALSE(glass->HandleCommand("cmd_other"));
}

TEST_F(GuiTest, APopupWithNothingAllowedIsGhosted) {
    cam.Set("valid_reply", R"(<valid><parameter name="gain" min="0" max="10"/><parameter name="input"/></valid>)");
    // The application's own plug-ins show no version line.
    ASSERT_NE(Start(kDescription, "Orvelle Inc."), nullptr);
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(View("plugin_version")->IsVisible(false));
    ASSERT_NE(View("input"), nullptr);
    EXPECT_TRUE(View("input")->IsGhosted(false));
    // Parameters the plug-in does not list now are ghosted; the shown value is not.
    EXPECT_TRUE(View("mirror")->IsGhosted(false));
    EXPECT_FALSE(View("gain")->IsGhosted(false));
    EXPECT_FALSE(View("status")->IsGhosted(false));
}

TEST_F(GuiTest, NoSettingsPanelWithoutIds) {
    ASSERT_NE(Start(), nullptr);
    void* iface = nullptr;
    ASSERT_EQ(factory->QueryInterface("roXISourceGUI", &iface), 0);
    auto* gui = static_cast<roXISourceGUI*>(iface);
    zRecord configuration;
    configuration.SetCString("deviceId", "cam1");
    eGlass* glass = reinterpret_cast<eGlass*>(1);
    EXPECT_EQ(gui->CreateSourceGUI(nullptr, nullptr, nullptr, nullptr, 0, configuration, &glass), -1);
    EXPECT_EQ(glass, nullptr);
    gui->Release();
}

} // namespace
