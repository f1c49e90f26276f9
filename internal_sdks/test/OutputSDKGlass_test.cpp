// The output plug-in destination and preset settings over the real output test plug-in, loaded
// by the real output plug-in library (the plug-ins are found under HALVANE_BINARY_DIR).
#include "OutputSDKDestinationGlass.h"
#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "OutputSDKPresetGUI.h"
#include "SDKParameterValidValues.h"
#include "bEncoderFormatOutputSDK.h"
#include "eFlow.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The static output test plug-in in a folder of its own, with a description of both sections.
class Plugin {
public:
    Plugin() {
        char pattern[] = "/tmp/sdk_output_glass_XXXXXX";
        fRoot = mkdtemp(pattern);
        std::ofstream(fs::path(fRoot) / "output_description.xml")
            << "<output name=\"Stream Box\" vendor=\"Halvane Tests\"><library name=\"OutTestStatic\" version=\"1.0\" "
               "supports_sdk=\"1.2\"/>"
               "<parameter name=\"mode\" type=\"int\"><option><title lang=\"en\" value=\"720p\"/></option>"
               "<option><title lang=\"en\" value=\"1080i\"/></option></parameter><parameter name=\"key\" type=\"string\"/><parameter name=\"bitrate\" type=\"int\" min=\"1\" "
               "max=\"50\"/><destination><gui><parameter name=\"mode\"/><parameter name=\"key\"/></gui></destination>"
               "<preset><gui><parameter name=\"bitrate\"/></gui></preset></output>";
        fs::create_directory_symlink(std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins/OutTestStatic.bundle",
                                     fs::path(fRoot) / "OutTestStatic.bundle");
        library = std::make_unique<OutputSDKLibrary>(fRoot.c_str());
        EXPECT_EQ(library->InitFunctions("5.2"), 0);
        EXPECT_EQ(library->InitializeLibrary(), 0);
        resources.SetBasePaths(SDK_OUTPUT_RESOURCES_DIR, "");
        purse.resources = &resources;
    }
    ~Plugin() {
        library->UnitializeLibrary();
        library.reset();
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    std::unique_ptr<OutputSDKLibrary> library;
    eResources resources;
    ePurse purse;

private:
    std::string fRoot;
};

zRecord Output(const char* guid, const char* description = nullptr) {
    zRecord record;
    moOutputAccessor output(record);
    if (guid) output.SetOutputGUID(guid);
    if (description) output.SetOutputSDKDescription(description);
    return record;
}

// Elements below the record whose variable has that text.
template <class Key> int Count(const zRecord& record, Key key, const char* text) {
    int n = 0;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        n += std::string(child->AsCString(key, "")) == text;
        n += Count(*child, key, text);
    }
    return n;
}

struct Heard : zObserver {
    void HandleMessage(unsigned what, zRecord*, zRecord*, zRecord*) override { whats.push_back(what); }
    std::vector<unsigned> whats;
};

TEST(OutputSDKDestination, EachOutputHasItsValuesAndGlass) {
    Plugin plugin;
    OutputSDKDestinationGlass destination(plugin.purse, *plugin.library);
    moOutputAccessor defaults(const_cast<zRecord&>(destination.Settings()));
    EXPECT_TRUE(defaults.OutputEnabled());
    EXPECT_EQ(defaults.OutputType(), moOutputAccessor::kFileRecording);
    EXPECT_STREQ(defaults.OutputBranding(), "Stream Box");
    EXPECT_STREQ(defaults.OutputDisplayName(), "Stream Box");
    EXPECT_TRUE(defaults.AutoIncrementFileName());
    EXPECT_STREQ(destination.DestinationName(), "Stream Box");
    EXPECT_EQ(destination.FormatType(), plugin.library->FormatType());
    zRecord streaming;
    EXPECT_EQ(destination.GetDefaultDestinationSettings(streaming, moOutputAccessor::kNetworkStream), 0);
    EXPECT_EQ(moOutputAccessor(streaming).StreamingTransport(), 7);

    EXPECT_EQ(destination.GetDataGlass(), nullptr);
    destination.LoadDataGlassBeforeEmbed(Output("a"));
    SDKBaseGlass* a = destination.GetDataGlass();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->ID(), "a");
    EXPECT_EQ(a->Names().size(), 2u);
    EXPECT_EQ(a->KindOf("mode"), SDKCoreGui::kPopup);
    EXPECT_EQ(a->KindOf("key"), SDKCoreGui::kText);
    EXPECT_EQ(a->KindOf("bitrate"), -1); // the preset's, not shown here
    destination.LoadDataGlassBeforeEmbed(Output("b"));
    EXPECT_NE(destination.GetDataGlass(), a);
    destination.LoadDataGlassBeforeEmbed(Output(nullptr));
    SDKBaseGlass* empty = destination.GetDataGlass();
    EXPECT_STREQ(empty->ID(), OutputSDKDestinationGlass::kEmptyID);
    destination.LoadDataGlassBeforeEmbed(Output(""));
    EXPECT_EQ(destination.GetDataGlass(), empty);
    destination.LoadDataGlassBeforeEmbed(Output("a"));
    EXPECT_EQ(destination.GetDataGlass(), a);
    EXPECT_NE(destination.ValuesFor("a"), destination.ValuesFor("b"));

    // Another plug-in's output is not this destination's to edit; a preset of another format neither.
    zRecord other;
    moOutputAccessor(other).SetOutputBranding("Card Out");
    EXPECT_FALSE(destination.SupportsSettings(moOutputAccessor(other), false));
    EXPECT_TRUE(destination.SupportsSettings(moOutputAccessor(const_cast<zRecord&>(destination.Settings())), false));
    EXPECT_TRUE(destination.SupportsPreset(bEncoderFormatOutputSDK(plugin.library.get())));
    EXPECT_FALSE(destination.SupportsPreset(bEncoderFormatOutputSDK(nullptr)));
}

// An output whose preset is a stored preset of another format is not the plug-in's to edit, even
// with the plug-in's branding; a preset that is not stored leaves the branding to decide.
TEST(OutputSDKDestination, AnOutputWithAPresetOfAnotherFormatIsNotEdited) {
    Plugin plugin;
    char pattern[] = "/tmp/sdk_output_presets_XXXXXX";
    const std::string config = mkdtemp(pattern);
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    gxEncoderPresets::Shutdown();
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->CreateNewUserPreset("QuickTime", "Movie File"), 0);

    OutputSDKDestinationGlass destination(plugin.purse, *plugin.library);
    zRecord output;
    moOutputAccessor access(output);
    access.SetOutputBranding("Stream Box");
    for (const auto& [preset, supported] : std::vector<std::pair<const char*, bool>>{
             {"Movie File", false}, {"Not Stored", true}, {"", true}}) {
        access.SetPresetName(preset);
        EXPECT_EQ(destination.SupportsSettings(access, gxDestination::kModeAny), supported) << preset;
    }
    gxEncoderPresets::Shutdown();
    if (before)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    fs::remove_all(config, ignored);
}

// The destination manager's plug-in destinations: one per loaded plug-in that does not make its
// outputs itself, each a destination of the output settings window through the base interface.
TEST(OutputSDKDestination, EachStaticPluginIsADestinationOfTheList) {
    ePurse purse;
    std::vector<gxDestination*> none;
    OutputSDKDestinationGlass::AppendDestinations(purse, none);
    EXPECT_TRUE(none.empty()) << "no plug-in manager yet";

    char pattern[] = "/tmp/sdk_output_list_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const std::string built = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins/";
    for (const auto& [folder, name, bundle] :
         {std::tuple<const char*, const char*, const char*>{"Box", "Stream Box", "OutTestStatic"},
          {"Card", "Card Out", "OutTestDynamic"}}) {
        fs::create_directories(root / "OutputSDK" / folder);
        std::ofstream(root / "OutputSDK" / folder / "output_description.xml")
            << "<output name=\"" << name << "\" vendor=\"Halvane Tests\"><library name=\"" << bundle
            << "\" version=\"1.0\" supports_sdk=\"1.2\"/><destination><gui/></destination><preset><gui/></preset>"
               "</output>";
        fs::create_directory_symlink(built + bundle + ".bundle",
                                     root / "OutputSDK" / folder / (std::string(bundle) + ".bundle"));
    }
    ASSERT_EQ(OutputSDKManager::Startup(nullptr, 0, nullptr, {zString(root.c_str())}), 0);
    ASSERT_EQ(OutputSDKManager::Default()->GetLibraries().size(), 2u);
    eResources resources;
    resources.SetBasePaths(SDK_OUTPUT_RESOURCES_DIR, "");
    purse.resources = &resources;
    std::vector<gxDestination*> list;
    OutputSDKDestinationGlass::AppendDestinations(purse, list);
    ASSERT_EQ(list.size(), 1u) << "the plug-in with dynamic outputs is no destination";
    gxDestination* box = list[0];
    EXPECT_STREQ(box->DestinationName(), "Stream Box");
    EXPECT_STREQ(box->AffiliateID(), "Stream Box");
    EXPECT_STREQ(box->DestinationBrand(), "Stream Box");

    // Its record and glass through the interface the output settings window uses.
    zRecord own;
    moOutputAccessor(own).SetOutputBranding("Stream Box");
    moOutputAccessor(own).SetOutputGUID("out-1");
    zRecord other;
    moOutputAccessor(other).SetOutputBranding("RTMP Server");
    EXPECT_TRUE(box->SupportsSettings(moOutputAccessor(own), gxDestination::kModeBranded));
    EXPECT_FALSE(box->SupportsSettings(moOutputAccessor(other), gxDestination::kModeAny))
        << "another destination's record is never taken over";
    EXPECT_EQ(box->GetDataGlass(), nullptr);
    box->LoadDataGlassBeforeEmbed(own);
    auto* glass = dynamic_cast<SDKBaseGlass*>(box->GetDataGlass());
    ASSERT_NE(glass, nullptr);
    EXPECT_STREQ(glass->ID(), "out-1");
    for (gxDestination* d : list)
        delete d;
    OutputSDKManager::Shutdown();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

TEST(OutputSDKDestination, SettingsGoToThePluginUnderTheOutputGUID) {
    Plugin plugin;
    OutputSDKDestinationGlass destination(plugin.purse, *plugin.library);
    // Without a GUID the settings come back as they are.
    zRecord out;
    destination.GetGlassSettings(out);
    EXPECT_EQ(moOutputAccessor(out).OutputSDKDescription(), nullptr);
    zString line;
    EXPECT_FALSE(destination.GenerateGUIStatusLine(line));

    const char* text = "<settings><parameter name=\"key\" value=\"abc\"/></settings>";
    zRecord given = Output("g1", text);
    moOutputAccessor(given).SetOutputType(moOutputAccessor::kNetworkStream);
    destination.SetGlassSettings(given);
    EXPECT_STREQ(plugin.library->GetSettings("g1").Str(), text);
    moOutputAccessor applied(const_cast<zRecord&>(destination.Settings()));
    EXPECT_STREQ(applied.URL(), "g1");
    EXPECT_STREQ(applied.LocationOnServer(), "g1");
    EXPECT_EQ(applied.OutputType(), moOutputAccessor::kFileRecording);
    EXPECT_STREQ(applied.OutputBranding(), "Stream Box");
    EXPECT_TRUE(destination.GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "g1");

    // The output's glass writes its values to the plug-in's settings and tells the observers.
    zObserverHandler handler("output glass test");
    Heard heard;
    handler.AddObserver(&heard);
    destination.Observe(heard.ObserverID());
    destination.LoadDataGlassBeforeEmbed(destination.Settings());
    SDKBaseGlass* glass = destination.GetDataGlass();
    ASSERT_NE(glass, nullptr);
    glass->Values().SetString("key", "xyz");
    glass->ScreenToData();
    while (handler.ObserveOneMessage() == 0) {
    }
    EXPECT_EQ(heard.whats, (std::vector<unsigned>{static_cast<unsigned>(moDestination::kChangedWhat)}));
    EXPECT_NE(std::string(plugin.library->GetSettings("g1").Str()).find("xyz"), std::string::npos)
        << plugin.library->GetSettings("g1").Str();
    zRecord back;
    destination.GetGlassSettings(back);
    EXPECT_NE(std::string(moOutputAccessor(back).OutputSDKDescription()).find("xyz"), std::string::npos);
    // The save command of the source glass means nothing here, but is taken.
    EXPECT_TRUE(glass->HandleCommand("source_sdk_gui_save"));
    EXPECT_FALSE(glass->HandleCommand("cmd_other"));
    destination.StopObserving(heard.ObserverID());
    handler.RemoveObserver(heard.ObserverID());
}

TEST(OutputSDKPreset, TheViewShowsThePresetSection) {
    Plugin plugin;
    auto* gui = new OutputSDKPresetGUI(*plugin.library);
    zRecord settings;
    EXPECT_EQ(gui->GetOrimViewSettings(settings), OutputSDKPresetGUI::kNoView);
    EXPECT_EQ(gui->ChangeOrimViewSettings(settings), OutputSDKPresetGUI::kNoView);
    EXPECT_TRUE(gui->HasOrimViewInterface());

    ePhoenix store;
    for (const char* tag : {"eView", "eTextField", "ePopup", "eCheckBox", "eButton", "eStaticText", "eSlider",
                            "eDivider", "eTable", "eRow"})
        store.RegisterView(tag, eView::Factory);
    store.RegisterView("eFlow", eFlow::Factory);
    zRecord preset;
    preset.SetCString("format_name", "Stream Box");
    eView* view = nullptr;
    OutputSDKPresetGUIGlass* glass = nullptr;
    ASSERT_EQ(gui->GetOrimViewInterface(preset, 0, store, plugin.purse, nullptr, &view, &glass), 0);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(glass, nullptr);
    EXPECT_STREQ(glass->ID(), OutputSDKPresetGUI::kID);
    EXPECT_EQ(glass->KindOf("bitrate"), SDKCoreGui::kIntSlider);
    EXPECT_EQ(glass->KindOf("mode"), -1);
    // The slider of the preset's parameter is in the glass's description, in place of its stub.
    EXPECT_EQ(Count(glass->GuiRecord(), "name", "bitrate"), 1);
    EXPECT_EQ(Count(glass->GuiRecord(), zXML::kTagID, "SDKSTUB_SPECIFIC"), 0);
    ASSERT_EQ(gui->GetOrimViewSettings(settings), 0);
    EXPECT_STREQ(settings.AsCString("format_name", ""), "Stream Box");
    zRecord changed;
    changed.SetCString("format_name", "Other");
    ASSERT_EQ(gui->ChangeOrimViewSettings(changed), 0);
    ASSERT_EQ(gui->GetOrimViewSettings(settings), 0);
    EXPECT_STREQ(settings.AsCString("format_name", ""), "Other");
    delete view;
    delete glass;
    gui->Release();
}

} // namespace
