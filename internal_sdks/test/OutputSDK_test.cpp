// The output plug-in host against real plug-ins: test plug-ins built in
// several forms, laid out in "OutputSDK" folders the way users install them,
// loaded by the manager and called through the library's wrappers.
#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPluginDir = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins";

class Trace {
public:
    Trace() : fStream(256) { fSaved = zTrace::Default()->set_stream(&fStream); }
    ~Trace() { zTrace::Default()->set_stream(fSaved); }
    std::string Text() {
        zBuffer buffer;
        fStream.Seek(0, 0);
        fStream.ReadAll(&buffer);
        return std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize());
    }

private:
    zMemoryStream fStream;
    zStream* fSaved;
};

// The test hooks of one built plug-in (the same loaded code the host binds).
struct Hooks {
    explicit Hooks(const std::string& name) {
        const std::string code = kPluginDir + "/" + name + ".bundle/Contents/Linux/" + name + ".so";
        handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << code;
        Reset = reinterpret_cast<void (*)()>(dlsym(handle, "OutTest_Reset"));
        Set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "OutTest_Set"));
        Get = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "OutTest_Get"));
        Count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "OutTest_Count"));
        Reset();
    }
    void* handle;
    void (*Reset)();
    void (*Set)(const char*, const char*);
    const char* (*Get)(const char*);
    int (*Count)(const char*);
};

// Search folders in a temporary folder, with plug-in folders made in them.
class Install {
public:
    Install() {
        char pattern[] = "/tmp/output_sdk_XXXXXX";
        fRoot = mkdtemp(pattern);
    }
    ~Install() {
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    std::string Folder(const std::string& search) const { return (fRoot / search).string(); }
    // A plug-in folder: its description (as given) and the bundle linked in.
    void Plugin(const std::string& search, const std::string& folder, const std::string& description,
                const std::string& bundle) {
        const fs::path at = fRoot / search / "OutputSDK" / folder;
        fs::create_directories(at);
        if (!description.empty()) std::ofstream(at / "output_description.xml") << description;
        if (!bundle.empty())
            fs::create_directory_symlink(kPluginDir + "/" + bundle + ".bundle", at / (bundle + ".bundle"));
    }
    void File(const std::string& search, const std::string& name) {
        fs::create_directories(fRoot / search / "OutputSDK");
        std::ofstream(fRoot / search / "OutputSDK" / name) << "not a plug-in";
    }

private:
    fs::path fRoot;
};

std::string Description(const std::string& name, const std::string& bundle, const std::string& extra = "") {
    return "<output name=\"" + name + "\" vendor=\"Halvane Tests\"><library name=\"" + bundle +
           "\" version=\"1.0\" supports_sdk=\"1.2\" " + extra +
           "/><parameter name=\"mode\" type=\"discrete\" default=\"720p\"><item value=\"720p\"/>"
           "<item value=\"1080i\"/></parameter><destination><gui><parameter name=\"mode\"/></gui></destination>"
           "<preset><gui/></preset></output>";
}

std::vector<std::string> Loaded() {
    std::vector<std::string> names;
    for (const auto& entry : OutputSDKManager::Default()->GetLibraries())
        names.emplace_back(entry.first.Str());
    return names;
}

TEST(OutputSDKManager, LoadsEachPluginOnceAndDropsTheOnesThatFail) {
    Hooks dynamic("OutTestDynamic"), fixed("OutTestStatic"), noMenu("OutTestNoMenuAction"), fails("OutTestInitFails");
    Install install;
    install.Plugin("PlugIns", "Dynamic", Description("Card Out", "OutTestDynamic"), "OutTestDynamic");
    // Host-version limits do not apply to output plug-ins.
    install.Plugin("PlugIns", "Static", Description("Stream Box", "OutTestStatic", "max_hv_version=\"0.1\""),
                   "OutTestStatic");
    install.Plugin("PlugIns", "NoMenu", Description("Half Dynamic", "OutTestNoMenuAction"), "OutTestNoMenuAction");
    install.Plugin("PlugIns", "Fails", Description("Refuses", "OutTestInitFails"), "OutTestInitFails");
    install.Plugin("PlugIns", "NoDescription", "", "OutTestStatic");
    install.Plugin("PlugIns", "Broken", "<output name=\"Broken\"><library", "OutTestStatic");
    install.Plugin("PlugIns", "NoLibrary", Description("No Library", "Missing"), "");
    install.File("PlugIns", "readme.txt");
    // The same plug-in name in Application Support: the plug-ins folder's stays.
    install.Plugin("Support", "Dynamic", Description("Card Out", "OutTestStatic"), "OutTestStatic");

    Trace trace;
    ASSERT_EQ(OutputSDKManager::Startup(nullptr, 0, nullptr,
                                        {zString(install.Folder("PlugIns").c_str()),
                                         zString(install.Folder("Support").c_str())}),
              0);
    ASSERT_NE(OutputSDKManager::Default(), nullptr);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Card Out", "Stream Box"}));
    OutputSDKLibrary* card = OutputSDKManager::Default()->GetLibraryByPluginName("Card Out");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(std::string(card->Folder()).find("/PlugIns/OutputSDK/Dynamic"), std::string::npos);
    EXPECT_TRUE(card->HasDynamicOutputs());
    OutputSDKLibrary* box = OutputSDKManager::Default()->GetLibraryByPluginName("Stream Box");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->HasDynamicOutputs());
    EXPECT_GT(box->FormatType(), 1000);
    EXPECT_NE(box->FormatType(), card->FormatType());
    EXPECT_EQ(OutputSDKManager::Default()->GetLibraryByPluginName("Half Dynamic"), nullptr);

    EXPECT_EQ(dynamic.Count("init"), 1);
    EXPECT_EQ(fixed.Count("init"), 2) << "the duplicate is initialised before it is dropped";
    EXPECT_EQ(fails.Count("init"), 1);
    EXPECT_EQ(noMenu.Count("init"), 0) << "rejected while binding";
    const std::string log = trace.Text();
    for (const char* expected :
         {"Missing HVO_HandleMenuItemAction\n", "Duplicate Output Plugin Type Card Out", "Library Connect Path=",
          "Failed to open file: ", "Failed to parse description file\n", "Failed to Load: ",
          "Missing HVPO_GetErrorMessage\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;

    OutputSDKManager::Shutdown();
    EXPECT_EQ(OutputSDKManager::Default(), nullptr);
    EXPECT_EQ(dynamic.Count("uninit"), 0) << "libraries close without being uninitialised";
}

// Formats gathered the way an output target gathers them.
struct Formats {
    std::vector<HVPO_VideoFormatDescription> video;
    std::vector<HVPO_AudioFormatDescription> audio;
    static int Video(const HVPO_VideoFormatDescription* format, void* context) {
        if (!context) return 0;
        if (format->formatCode == 0x48323634 && !format->compressedExtra) return -1;
        static_cast<Formats*>(context)->video.push_back(*format);
        return 1;
    }
    static int Audio(const HVPO_AudioFormatDescription* format, void* context) {
        if (!context) return 0;
        if (format->formatCode == 0x4141432E && !format->compressedExtra) return -1;
        static_cast<Formats*>(context)->audio.push_back(*format);
        return 1;
    }
};

struct Made {
    std::vector<std::string> outputs;
    static int Create(const char* id, const char* name, const char*, const char*, void* context) {
        if (!context) return 0;
        static_cast<Made*>(context)->outputs.push_back(std::string(id) + "=" + name);
        return 1;
    }
    static int Delete(const char*, void* context) { return context ? 0 : -1; }
};

class OutputSDKLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        fInstall.Plugin("PlugIns", "Dynamic", Description("Card Out", "OutTestDynamic"), "OutTestDynamic");
        fInstall.Plugin("PlugIns", "Static", Description("Stream Box", "OutTestStatic"), "OutTestStatic");
        fCard = std::make_unique<OutputSDKLibrary>((fInstall.Folder("PlugIns") + "/OutputSDK/Dynamic").c_str());
        fBox = std::make_unique<OutputSDKLibrary>((fInstall.Folder("PlugIns") + "/OutputSDK/Static").c_str());
        ASSERT_EQ(fCard->InitFunctions(nullptr), 0);
        ASSERT_EQ(fBox->InitFunctions(nullptr), 0);
    }
    Hooks fHooks{"OutTestDynamic"};
    Install fInstall;
    std::unique_ptr<OutputSDKLibrary> fCard, fBox;
};

TEST_F(OutputSDKLibraryTest, CallsPassTextsAndReportResults) {
    EXPECT_EQ(fCard->ConnectOutput("out-1", "<preset/>", nullptr, nullptr), 0);
    EXPECT_STREQ(fHooks.Get("connect"), "out-1|<preset/>|") << "an absent text is passed as \"\"";
    fHooks.Set("connect_result", "-42");
    EXPECT_EQ(fCard->ConnectOutput("out-1", "", "", nullptr), -1);
    EXPECT_EQ(fCard->LastError(), -42);
    fCard->DisconnectOutput("out-1");
    EXPECT_STREQ(fHooks.Get("disconnect"), "out-1");

    Formats formats;
    ASSERT_EQ(fCard->RequestVideoFormatsForPreset("out-1", "<p/>", Formats::Video, &formats), 0);
    ASSERT_EQ(fCard->RequestAudioFormatsForPreset("out-1", "<p/>", Formats::Audio, &formats), 0);
    EXPECT_STREQ(fHooks.Get("video_answers"), "1,-1,1,");
    EXPECT_STREQ(fHooks.Get("audio_answers"), "1,-1,");
    ASSERT_EQ(formats.video.size(), 2u);
    EXPECT_EQ(formats.video[0].width, 1920);
    EXPECT_EQ(formats.video[0].frameDuration, 1001);
    EXPECT_EQ(static_cast<const uint8_t*>(formats.video[1].compressedExtra)[15], 16);
    ASSERT_EQ(formats.audio.size(), 1u);
    EXPECT_EQ(formats.audio[0].sampleRate, 48000);
    fHooks.Set("video_result", "3");
    EXPECT_EQ(fCard->RequestVideoFormatsForPreset("out-1", "", Formats::Video, nullptr), -1);
    EXPECT_EQ(fCard->LastError(), 3);

    zString text;
    fCard->GetOutputGroupDisplayName("en", text);
    EXPECT_STREQ(text.Str(), "Test Outputs (en)");
    EXPECT_EQ(fCard->GetErrorMessage("out-1", "fr", 3, text), 0);
    EXPECT_STREQ(text.Str(), "error 3 on out-1 (fr)");
    fHooks.Set("error_text", "");
    text = "kept";
    fCard->GetErrorMessage("out-1", "en", 3, text);
    EXPECT_STREQ(text.Str(), "kept") << "a size of 0 leaves the message as it was";
    fBox->GetErrorMessage("out-1", "en", 3, text);
    EXPECT_STREQ(text.Str(), "kept") << "no error texts without the entry point";
}

TEST_F(OutputSDKLibraryTest, DynamicOutputsAndMenus) {
    Made made;
    fCard->RegisterDynamicOutputs("de", Made::Create, Made::Delete, &made);
    EXPECT_EQ(made.outputs, std::vector<std::string>{"dyn-1=Dynamic One"});
    EXPECT_STREQ(fHooks.Get("register"), "de|1|0");
    Hooks box("OutTestStatic");
    fBox->RegisterDynamicOutputs("de", Made::Create, Made::Delete, &made);
    EXPECT_EQ(made.outputs.size(), 1u) << "only plug-ins with dynamic outputs are asked";

    zString menu;
    ASSERT_EQ(fCard->GetUpdatedMenu("dyn-1", "<p/>", "<d/>", menu), 0);
    zRecord parsed;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &parsed, menu.Str()), 0) << menu.Str();
    EXPECT_NE(std::string(menu.Str()).find("action=\"mode_720p\""), std::string::npos);
    EXPECT_STREQ(fHooks.Get("menu_request"), "dyn-1|<p/>|<d/>");
    fHooks.Set("menu_result", "0");
    EXPECT_EQ(fCard->GetUpdatedMenu("dyn-1", "", "", menu), -1);
    EXPECT_EQ(fCard->LastError(), 0);
    EXPECT_STREQ(menu.Str(), "");
    fCard->HandleMenuItemAction("dyn-1", "mode_720p", "", "", nullptr, nullptr);
    EXPECT_STREQ(fHooks.Get("menu_action"), "dyn-1|mode_720p");
    EXPECT_EQ(fBox->GetUpdatedMenu("x", "", "", menu), -1);
}

TEST_F(OutputSDKLibraryTest, SettingsStayInMemoryAndParameterQueries) {
    zRecord empty;
    EXPECT_EQ(fCard->GetSettings("never", empty), 0);
    EXPECT_EQ(empty.ChildCount(), 0);

    zRecord settings;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &settings, "<settings><parameter name=\"mode\" value=\"1080i\"/></settings>"), 0);
    ASSERT_EQ(fCard->SetSettings("out-1", settings), 0);
    EXPECT_NE(std::string(fCard->GetSettings("out-1").Str()).find("value=\"1080i\""), std::string::npos);
    zRecord back;
    ASSERT_EQ(fCard->GetSettings("out-1", back), 0);
    zBuffer a, b;
    zXML::RecordToBuffer(a, settings, zXML::kAttributes, true);
    zXML::RecordToBuffer(b, back, zXML::kAttributes, true);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.GetData()), reinterpret_cast<const char*>(a.GetData()));
    EXPECT_TRUE(fBox->GetSettings("out-1").Length() == 0) << "each plug-in keeps its own";

    Trace trace;
    fCard->SetSettings("out-2", "<settings><parameter name=");
    zRecord broken;
    EXPECT_EQ(fCard->GetSettings("out-2", broken), 0);
    EXPECT_NE(trace.Text().find("OutputSDKLibrary\tGetSourceSettings\tString=<settings><parameter name=\n"),
              std::string::npos)
        << trace.Text();

    zRecord valid;
    EXPECT_EQ(fCard->GetValidParameterValues("out-1", valid), 0);
    EXPECT_STREQ(fHooks.Get("valid_values"), "out-1|");
    zBuffer validText;
    zXML::RecordToBuffer(validText, valid, zXML::kAttributes, true);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(validText.GetData())).find("values=\"1080i,720p\""),
              std::string::npos);
    zRecord options;
    EXPECT_EQ(fCard->GetParameterOptionsXml("out-1", "mode", options), 0);
    EXPECT_EQ(fHooks.Count("options"), 0) << "bound, not called";
    EXPECT_EQ(fCard->ShowCustomConfigDialog("out-1", 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(fHooks.Count("dialog"), 0);
}

} // namespace
