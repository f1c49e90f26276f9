// The output plug-in host against real plug-ins: test plug-ins built in
// several forms, laid out in "OutputSDK" folders the way users install them,
// loaded by the manager and called through the library's wrappers.
#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "OutputSDKTarget.h"
#include "bEncoderFormatOutputSDK.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "ComponentCatalogue.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPluginDir = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins";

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
           "<item value=\"1080i\"/></parameter><destination><gui><parameter "
           "name=\"mode\"/></gui></destination>"
           "<preset><gui/></preset></output>";
}

std::vector<std::string> Loaded() {
    std::vector<std::string> names;
    for (const auto& entry : OutputSDKManager::Default()->GetLibraries())
        names.emplace_back(entry.first.Str());
    return names;
}

TEST(OutputSDKManager, LoadsEachPluginOnceAndDropsTheOnesThatFail) {
    Hooks dynamic("OutTestDynamic"), fixed("OutTestStatic"), noMenu("OutTestNoMenuAction"),
        fails("OutTestInitFails");
    Install install;
    install.Plugin("PlugIns", "Dynamic", Description("Card Out", "OutTestDynamic"), "OutTestDynamic");
    // Host-version limits do not apply to output plug-ins.
    install.Plugin("PlugIns", "Static", Description("Stream Box", "OutTestStatic", "max_hv_version=\"0.1\""),
                   "OutTestStatic");
    install.Plugin("PlugIns", "NoMenu", Description("Half Dynamic", "OutTestNoMenuAction"),
                   "OutTestNoMenuAction");
    install.Plugin("PlugIns", "Fails", Description("Refuses", "OutTestInitFails"), "OutTestInitFails");
    install.Plugin("PlugIns", "NoDescription", "", "OutTestStatic");
    install.Plugin("PlugIns", "Broken", "<output name=\"Broken\"><library", "OutTestStatic");
    install.Plugin("PlugIns", "NoLibrary", Description("No Library", "Missing"), "");
    install.File("PlugIns", "readme.txt");
    // The same plug-in name in Application Support: the plug-ins folder's stays.
    install.Plugin("Support", "Dynamic", Description("Card Out", "OutTestStatic"), "OutTestStatic");

    TraceCapture trace;
    ASSERT_EQ(OutputSDKManager::Startup(
                  nullptr, 0, nullptr,
                  {zString(install.Folder("PlugIns").c_str()), zString(install.Folder("Support").c_str())}),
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
         {"Missing HVO_HandleMenuItemAction\n", "Duplicate Output Plugin Type Card Out",
          "Library Connect Path=", "Failed to open file: ", "Failed to parse description file\n",
          "Failed to Load: ", "Missing HVPO_GetErrorMessage\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;

    OutputSDKManager::Shutdown();
    EXPECT_EQ(OutputSDKManager::Default(), nullptr);
    EXPECT_EQ(dynamic.Count("uninit"), 0) << "libraries close without being uninitialised";
}

// A bundle whose code needs a symbol the process lacks opens as a folder but
// never loads: the log names the code and the loader's reason, not the first
// entry point looked for.
TEST(OutputSDKLibrary, CodeThatDoesNotLoadIsReportedWithTheLoadersReason) {
    Install install;
    install.Plugin("PlugIns", "Unbound", Description("Unbound", "OutTestUnbound"), "OutTestUnbound");
    const std::string folder = install.Folder("PlugIns") + "/OutputSDK/Unbound";
    TraceCapture trace;
    OutputSDKLibrary library(folder.c_str());
    EXPECT_EQ(library.InitFunctions(nullptr), -1);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(trace.Text().find("Failed to Load: " + folder + "/OutTestUnbound.bundle: "), std::string::npos)
        << trace.Text();
    EXPECT_NE(trace.Text().find("OutTest_NothingDefinesThis"), std::string::npos) << trace.Text();
    EXPECT_EQ(trace.Text().find("Missing HVPO_"), std::string::npos) << trace.Text();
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
        fCard =
            std::make_unique<OutputSDKLibrary>((fInstall.Folder("PlugIns") + "/OutputSDK/Dynamic").c_str());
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
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &settings,
                                "<settings><parameter name=\"mode\" value=\"1080i\"/></settings>"),
              0);
    ASSERT_EQ(fCard->SetSettings("out-1", settings), 0);
    EXPECT_NE(std::string(fCard->GetSettings("out-1").Str()).find("value=\"1080i\""), std::string::npos);
    zRecord back;
    ASSERT_EQ(fCard->GetSettings("out-1", back), 0);
    zBuffer a, b;
    zXML::RecordToBuffer(a, settings, zXML::kAttributes, true);
    zXML::RecordToBuffer(b, back, zXML::kAttributes, true);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.GetData()), reinterpret_cast<const char*>(a.GetData()));
    EXPECT_TRUE(fBox->GetSettings("out-1").Length() == 0) << "each plug-in keeps its own";

    TraceCapture trace;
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

// ---- the plug-in's outputs as output targets

moMediaRecord Preset(const char* system, const char* settings) {
    moMediaRecord media;
    media.SetCString("output_system", system);
    media.SetCString("output_sdk_preset_xml", settings);
    return media;
}

moMediaRecord Video(int space, int width, int height) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, space);
    f.SetInt64(kMoTimescale, 30000);
    f.SetBytesPerRowBasedOnFormat();
    return f;
}

moMediaRecord Audio(int rate) {
    moMediaRecord f(static_cast<int>(kMoAudio));
    f.SetInt32(kMoSampleRate, rate);
    f.SetInt32(kMoChannels, 2);
    f.SetInt32(kMoBitsPerSample, 16);
    return f;
}

class OutputSDKTargetTest : public OutputSDKLibraryTest {
protected:
    void SetUp() override {
        OutputSDKLibraryTest::SetUp();
        fFactory = new OutputSDKTargetFactory(nullptr, nullptr, fCard.get());
    }
    void TearDown() override { fFactory->Release(); }
    OutputSDKTarget* Make(const char* id, const char* settings = "<preset/>") {
        OutputTarget* target = nullptr;
        if (fFactory->CreateCompatibleOutputTarget(id, Preset("Card Out", settings), &target) != 0)
            return nullptr;
        return static_cast<OutputSDKTarget*>(target);
    }
    OutputSDKTargetFactory* fFactory = nullptr;
};

TEST_F(OutputSDKTargetTest, OutputsWithTheSameFormatsShareATargetAndEachGetsEveryFrame) {
    OutputSDKTarget* first = Make("out-1");
    ASSERT_NE(first, nullptr);
    OutputTarget* other = nullptr;
    EXPECT_EQ(fFactory->CreateCompatibleOutputTarget("x", Preset("Stream Box", ""), &other), -1);
    EXPECT_EQ(Make("out-2"), first) << "the same formats share one target";
    EXPECT_TRUE(first->HoldsOutput("out-1"));
    EXPECT_TRUE(first->HoldsOutput("out-2"));
    EXPECT_STREQ(fHooks.Get("video_answers"), "1,-1,1,");

    EXPECT_EQ(first->GetEncodedVideoFormat().ColourSpace(), static_cast<int>(z4CC("2vuy")));
    EXPECT_FLOAT_EQ(first->GetEncodedVideoFormat().AsFloat(kMoFPS, 0), 30000.0f / 1001.0f);
    std::vector<const OutputTarget::create_record*> records;
    OutputTarget::create_record known{zString("out-1"), zRecord()}, unknown{zString("out-9"), zRecord()};
    zRecord error;
    records.push_back(&known);
    EXPECT_EQ(first->Create(records, error), 0);
    records.push_back(&unknown);
    EXPECT_EQ(first->Create(records, error), -1);

    // One frame reaches each output once per video description, with the same record.
    moMediaRecord format = Video(static_cast<int>(z4CC("2vuy")), 1920, 1080);
    ASSERT_EQ(first->SetFormat(format), 0);
    std::vector<uint8_t> frame(static_cast<size_t>(format.BytesPerRow()) * 1080, 0x42);
    moMediaRecord stamped(format);
    stamped.SetUInt64(OutputTarget::Buffer::kTime, 1001 * 5);
    auto* buffer = new zBufferWrapper(stamped, frame.data(), static_cast<unsigned>(frame.size()));
    EXPECT_EQ(first->VideoBufferProduced(buffer), 0);
    buffer->Release();
    for (const char* output : {"out-1", "out-2"})
        for (const char* description : {"first", "second"}) {
            const std::string key = std::string("video:") + output + ":" + description;
            EXPECT_EQ(fHooks.Count(key.c_str()), 1) << key;
            EXPECT_EQ(std::string(fHooks.Get(key.c_str())),
                      std::to_string(z4CC("uyvy")) + "|1920x1080|" + std::to_string(format.BytesPerRow()) +
                          "|5005|30000|" + std::to_string(frame.size()) + "|66,66,66,66")
                << key;
        }
    EXPECT_EQ(fHooks.Count("video:out-1:refused"), 0);

    // Connecting hands over the preset's text and the output's plug-in description.
    zRecord destination;
    moOutputAccessor(destination).SetOutputSDKDescription("<destination card=\"2\"/>");
    EXPECT_EQ(first->Connect("out-1", destination, error), 0);
    EXPECT_STREQ(fHooks.Get("connect"), "out-1|<preset/>|<destination card=\"2\"/>");
    fHooks.Set("connect_result", "-3");
    EXPECT_EQ(first->Connect("out-2", destination, error), OutputSDKTarget::kErrConnectRefused);
    EXPECT_EQ(fCard->LastError(), -3);
    EXPECT_EQ(first->Connect("out-9", destination, error), -1);
    EXPECT_EQ(first->Destroy("out-2"), 0);
    EXPECT_EQ(first->Destroy("out-2"), -1);
    EXPECT_FALSE(first->HoldsOutput("out-2"));

    first->Release();
    first->Release();
    // With every reference gone the factory makes a new target.
    OutputSDKTarget* fresh = Make("out-3");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->HoldsOutput("out-1"));
    fresh->Release();
}

TEST_F(OutputSDKTargetTest, ConvertsWhatThePluginDoesNotTake) {
    fHooks.Set("video_code", "rgb3");
    fHooks.Set("width", "64");
    fHooks.Set("height", "16");
    fHooks.Set("one_video", "1");
    fHooks.Set("sample_rate", "44100");
    OutputSDKTarget* target = Make("rgb-out");
    ASSERT_NE(target, nullptr);
    const moMediaRecord encoded = target->GetEncodedVideoFormat();
    EXPECT_EQ(encoded.ColourSpace(), static_cast<int>(z4CC("rgb ")));

    // The program delivers white '2vuy' pictures and 48 kHz sound.
    moMediaRecord program = Video(static_cast<int>(z4CC("2vuy")), 64, 16);
    target->SetFormat(program);
    target->SetFormat(Audio(48000));
    std::vector<uint8_t> white(static_cast<size_t>(program.BytesPerRow()) * 16);
    for (size_t i = 0; i < white.size(); i += 2) {
        white[i] = 128;
        white[i + 1] = 235;
    }
    auto* buffer = new zBufferWrapper(program, white.data(), static_cast<unsigned>(white.size()));
    EXPECT_EQ(target->VideoBufferProduced(buffer), 0);
    buffer->Release();
    EXPECT_EQ(std::string(fHooks.Get("video:rgb-out:first")),
              std::to_string(z4CC("rgb3")) + "|64x16|" + std::to_string(encoded.BytesPerRow()) + "|0|30000|" +
                  std::to_string(encoded.BytesPerRow() * 16) + "|255,255,255,255");
    // A frame shorter than its format is not read past its end: it is not delivered.
    auto* shortFrame = new zBufferWrapper(program, white.data(), 100);
    EXPECT_EQ(target->VideoBufferProduced(shortFrame), 0);
    shortFrame->Release();
    EXPECT_EQ(fHooks.Count("video:rgb-out:first"), 1);

    std::vector<int16_t> sound(4800 * 2, 1000);
    moMediaRecord block = Audio(48000);
    block.SetInt64(kMoTimescale, 48000);
    // The media library's rate converter, as the application registers it at start-up.
    Orvelle::Kiv::ComponentCatalogue::Register(Orvelle::Kiv::ComponentKind::AudioConverter,
                                               Orvelle::Kiv::FourCharCode("asrc"),
                                               "Audio Sample Rate Converter");
    auto* audio = new zBufferWrapper(block, sound.data(), static_cast<unsigned>(sound.size() * 2));
    EXPECT_EQ(target->AudioBufferProduced(audio, 0, 4800), 0);
    audio->Release();
    EXPECT_EQ(std::string(fHooks.Get("audio:rgb-out:first")),
              std::to_string(z4CC("fpcm")) + "|2|16|0|48000|" + std::to_string(4410 * 4));
    target->Release();
}

TEST_F(OutputSDKTargetTest, FormatsFactoryDescriptionAndFailures) {
    moMediaRecord check = Video(static_cast<int>(z4CC("2vuy")), 8, 8);
    OutputSDKTarget* target = Make("out-1");
    ASSERT_NE(target, nullptr);
    struct {
        moMediaRecord format;
        int expected;
    } cases[] = {{Video(static_cast<int>(z4CC("2vuy")), 8, 8), 0},
                 {Video(static_cast<int>(z4CC("rgb ")), 8, 8), 0},
                 {Video(static_cast<int>(z4CC("v210")), 8, 8), -1},
                 {Audio(48000), 0},
                 {Audio(44100), -1}};
    for (auto& c : cases)
        EXPECT_EQ(target->CanOutputFormat(c.format, false), c.expected);
    EXPECT_TRUE(target->SupportsOutputSystem("Card Out"));
    EXPECT_FALSE(target->SupportsOutputSystem("Stream Box"));
    target->Release();

    outputtarget_factory_description description;
    fFactory->GetDescription(description);
    EXPECT_STREQ(description.guid, "44783195-A996-42E5-9C60-F105CF221108");
    EXPECT_STREQ(description.name, "Test Outputs (en)");

    fHooks.Set("audio_result", "5");
    EXPECT_EQ(Make("out-2"), nullptr) << "no target without audio formats";
    fHooks.Set("audio_result", "1");
    fHooks.Set("video_result", "0");
    EXPECT_EQ(Make("out-2"), nullptr);
}

TEST(bEncoderFormatOutputSDK, PresetsOfAPluginReadAndWriteTheirKeys) {
    Hooks hooks("OutTestStatic");
    Install install;
    install.Plugin("PlugIns", "Static", Description("Stream Box", "OutTestStatic"), "OutTestStatic");
    ASSERT_EQ(OutputSDKManager::Startup(nullptr, 0, nullptr, {zString(install.Folder("PlugIns").c_str())}),
              0);
    std::unique_ptr<bEncoderFormat> made(bEncoderFormatOutputSDK::MakeForPlugin("Stream Box"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(bEncoderFormatOutputSDK::MakeForPlugin("Card Out"), nullptr);
    auto* format = static_cast<bEncoderFormatOutputSDK*>(made.get());
    EXPECT_STREQ(format->FormatName(), "Stream Box") << "the format type names the plug-in";
    EXPECT_STREQ(format->OutputSystem(), "Stream Box");
    EXPECT_EQ(std::strlen(format->OutputSDKGuid()), 36u);
    format->SetPresetSettings("<mode value=\"1080i\"/>");
    format->SetDynamic(true);

    auto* movie = new zRecord;
    ASSERT_EQ(format->Write(*movie), 0);
    zRecord preset;
    preset.AddChild(movie);
    bEncoderFormatOutputSDK back(OutputSDKManager::Default()->GetLibraryByPluginName("Stream Box"));
    ASSERT_EQ(back.Read(preset), 0);
    EXPECT_STREQ(back.PresetSettings(), "<mode value=\"1080i\"/>");
    EXPECT_STREQ(back.OutputSDKGuid(), format->OutputSDKGuid());
    EXPECT_TRUE(back.IsDynamic());

    // An empty settings text reads as the default; no "movie" child fails.
    movie->SetCString("output_sdk_preset_xml", "");
    movie->SetCString("output_system", "Somewhere Else");
    ASSERT_EQ(back.Read(preset), 0);
    EXPECT_STREQ(back.PresetSettings(), "presetSettings");
    EXPECT_STREQ(back.OutputSystem(), "Stream Box");
    zRecord empty;
    EXPECT_EQ(back.Read(empty), -1);
    {
        // A preset without its "movie" element is refused and shown in the log.
        zRecord lost;
        lost.SetCString("name", "Lost Preset");
        lost.AddChild(new zRecord);
        TraceCapture trace;
        EXPECT_EQ(back.Read(lost), -1);
        EXPECT_NE(trace.Text().find("Lost Preset"), std::string::npos) << trace.Text();
    }
    zRecord track;
    EXPECT_EQ(back.GetVideoFormat(0)->Write(track, true), -1);
    const unsigned type = back.FormatType();
    EXPECT_STREQ(bEncoderFormat::NameForType(type), "Stream Box");
    EXPECT_EQ(back.GetVideoFormat(0)->FormatType(), type);
    OutputSDKManager::Shutdown();
    // The plug-in's name goes with the manager; formats that outlive it have no library left
    // (the sanitized build sees any look at the freed one) and still name their output system.
    EXPECT_STREQ(bEncoderFormat::NameForType(type), "");
    EXPECT_EQ(back.Library(), nullptr);
    EXPECT_EQ(back.FormatType(), 0u);
    EXPECT_EQ(format->FormatType(), 0u);
    EXPECT_EQ(back.GetVideoFormat(0)->FormatType(), 0u);
    zRecord after;
    ASSERT_EQ(back.Write(after), 0);
    EXPECT_STREQ(after.AsCString("output_system", ""), "Stream Box");
}

} // namespace
