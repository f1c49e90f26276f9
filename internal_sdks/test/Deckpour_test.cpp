// The card output plug-in as the application runs it: loaded by the output
// plug-in host from the built program's plug-in folder, with simulated cards
// registered in the card driver, and driven through output targets.
#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "OutputSDKTarget.h"
#include "dlDeckLinkAPI.h"
#include "dlSimulator.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kOutputs = fs::path(HALVANE_BINARY_DIR) / "Halvane.app/Contents/PlugIns/Outputs";

const dlSimulatedMode kModes[] = {
    {"HD 1080i 50", 1920, 1080, 1000, 25000, dlFourCC("Hi50")},
    {"HD 720p 50", 1280, 720, 1000, 50000, dlFourCC("hp50")},
    {"NTSC", 720, 486, 1001, 30000, dlFourCC("ntsc")},
};

struct Outputs {
    std::vector<std::string> made;
    static int Create(const char* id, const char* name, const char* preset, const char* destination, void* context) {
        static_cast<Outputs*>(context)->made.push_back(std::string(id) + "|" + name + "|" + preset + "|" + destination);
        return 1;
    }
};

class Deckpour : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dlSimulator_RemoveAll();
        dlSimulator_AddDevice("Card One", kModes, 3, 1);
        dlSimulator_AddDevice("Card Two", kModes, 3, 0); // records only
        dlSimulator_AddDevice("Card Three", nullptr, 0, 1);
        ASSERT_TRUE(fs::exists(kOutputs / "OutputSDK/Deckpour/output_description.xml")) << "the plug-in is not built";
        ASSERT_EQ(OutputSDKManager::Startup(nullptr, 0, nullptr, {zString(kOutputs.c_str())}), 0);
        sLibrary = OutputSDKManager::Default()->GetLibraryByPluginName("BlackMagic");
        ASSERT_NE(sLibrary, nullptr);
        sLibrary->RegisterDynamicOutputs("en", Outputs::Create, nullptr, &sOutputs);
    }
    static void TearDownTestSuite() {
        OutputSDKManager::Shutdown();
        dlSimulator_RemoveAll();
    }
    static dlSimulatedState State(const char* card) {
        dlSimulatedState state{};
        EXPECT_EQ(dlSimulator_GetState(card, &state), 0);
        return state;
    }
    // The checked mode item's action, from the menu the host reads.
    static std::string Menu(const char* output) {
        zString menu;
        EXPECT_EQ(sLibrary->GetUpdatedMenu(output, "", "", menu), 0);
        return menu.Str();
    }
    static OutputSDKTarget* Target(OutputSDKTargetFactory& factory, const char* output) {
        moMediaRecord preset;
        preset.SetCString("output_system", "BlackMagic");
        preset.SetCString("output_sdk_preset_xml", (std::string(output) + "presetSettings").c_str());
        OutputTarget* target = nullptr;
        if (factory.CreateCompatibleOutputTarget(output, preset, &target) != 0) return nullptr;
        return static_cast<OutputSDKTarget*>(target);
    }
    static inline OutputSDKLibrary* sLibrary = nullptr;
    static inline Outputs sOutputs;
};

TEST_F(Deckpour, EveryCardThatPlaysBecomesAnOutputWithItsModesInItsMenu) {
    EXPECT_TRUE(sLibrary->HasDynamicOutputs());
    EXPECT_EQ(sOutputs.made, (std::vector<std::string>{
                                 "Card One|Card One|Card OnepresetSettings|Card OnedestinationSettings",
                                 "Card Three|Card Three|Card ThreepresetSettings|Card ThreedestinationSettings"}));
    zString group;
    sLibrary->GetOutputGroupDisplayName("de", group);
    EXPECT_STREQ(group.Str(), "BlackMagic");

    const std::string menu = Menu("Card One");
    zRecord parsed;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &parsed, menu.c_str()), 0) << menu;
    EXPECT_EQ(menu,
              "<menu>\n<menu_item action=\"start\" checked=\"0\"> <title lang=\"en\" value=\"Start Output\"/> "
              "</menu_item>\n<menu_sep/>\n"
              "<menu_item action=\"displaymode_1\" checked=\"1\"> <title lang=\"en\" value=\"HD 1080i 50\"/> </menu_item>\n"
              "<menu_item action=\"displaymode_2\" checked=\"0\"> <title lang=\"en\" value=\"HD 720p 50\"/> </menu_item>\n"
              "<menu_item action=\"displaymode_3\" checked=\"0\"> <title lang=\"en\" value=\"NTSC\"/> </menu_item>\n"
              "</menu>");

    // The chosen mode is the format the host renders; field modes go at the field rate.
    OutputSDKTargetFactory factory(nullptr, nullptr, sLibrary);
    struct {
        const char* action;
        int width, height, timescale;
        float fps;
    } cases[] = {
        {"displaymode_3", 720, 486, 30000, 30000.0f / 1001},
        {"displaymode_0", 720, 486, 30000, 30000.0f / 1001},
        {"displaymode_9", 720, 486, 30000, 30000.0f / 1001},
        {"mode 2", 720, 486, 30000, 30000.0f / 1001},
        {"displaymode_1", 1920, 1080, 25000, 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        sLibrary->HandleMenuItemAction("Card One", c.action, "", "", nullptr, nullptr);
        OutputSDKTarget* target = Target(factory, "Card One");
        ASSERT_NE(target, nullptr);
        const moMediaRecord& video = target->GetEncodedVideoFormat();
        EXPECT_EQ(video.Width(), c.width);
        EXPECT_EQ(video.Height(), c.height);
        EXPECT_EQ(video.AsInt64(kMoTimescale, 0), c.timescale);
        EXPECT_FLOAT_EQ(video.AsFloat(kMoFPS, 0), c.fps);
        EXPECT_EQ(video.ColourSpace(), static_cast<int>(z4CC("2vuy")));
        EXPECT_EQ(target->GetEncodedAudioFormat().SampleRate(), 48000);
        target->Destroy("Card One");
        target->Release();
    }
    EXPECT_NE(Menu("Card One").find("\"displaymode_1\" checked=\"1\""), std::string::npos);
    EXPECT_EQ(Target(factory, "Card Three"), nullptr) << "a card without modes offers no picture format";
}

TEST_F(Deckpour, AConnectedOutputPlaysFramesAndSoundOnTheCard) {
    OutputSDKTargetFactory factory(nullptr, nullptr, sLibrary);
    sLibrary->HandleMenuItemAction("Card One", "displaymode_2", "", "", nullptr, nullptr);
    OutputSDKTarget* target = Target(factory, "Card One");
    ASSERT_NE(target, nullptr);
    zRecord destination, error;
    moOutputAccessor(destination).SetOutputSDKDescription("Card OnedestinationSettings");
    ASSERT_EQ(target->Connect("Card One", destination, error), 0);
    dlSimulatedState state = State("Card One");
    EXPECT_EQ(state.videoEnabled, 1);
    EXPECT_EQ(state.audioEnabled, 1);
    EXPECT_EQ(state.enabledMode, dlFourCC("hp50"));
    EXPECT_EQ(state.conversionMode, dlVideoOutputConversionNone);
    EXPECT_EQ(state.lowLatency, 1);
    EXPECT_EQ(state.fieldFlickerRemoval, 0);
    EXPECT_NE(Menu("Card One").find("Stop Output"), std::string::npos);
    EXPECT_NE(Menu("Card One").find("action=\"disabled\" checked=\"1\""), std::string::npos);

    // A second connection is refused and leaves the running output alone.
    EXPECT_EQ(sLibrary->ConnectOutput("Card One", "", "", nullptr), -1);
    EXPECT_EQ(sLibrary->LastError(), -1001);
    zString message;
    sLibrary->GetErrorMessage("Card One", "en", sLibrary->LastError(), message);
    EXPECT_NE(std::string(message.Str()).find("already in use"), std::string::npos);
    EXPECT_EQ(State("Card One").videoEnabled, 1);

    moMediaRecord video = target->GetEncodedVideoFormat();
    target->SetFormat(video);
    std::vector<uint8_t> frame(static_cast<size_t>(video.BytesPerRow()) * 720);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 3; ++i) {
        auto* buffer = new zBufferWrapper(video, frame.data(), static_cast<unsigned>(frame.size()));
        EXPECT_EQ(target->VideoBufferProduced(buffer), 0);
        buffer->Release();
    }
    state = State("Card One");
    EXPECT_EQ(state.framesShown, 3);
    EXPECT_EQ(state.framesCreated, 1) << "one frame per connection, reused";
    EXPECT_EQ(state.frameWidth, 1280);
    EXPECT_EQ(state.frameRowBytes, video.BytesPerRow());
    EXPECT_EQ(std::vector<uint8_t>(state.firstBytes, state.firstBytes + 8),
              std::vector<uint8_t>(frame.begin(), frame.begin() + 8));
    // A frame larger than the card's is cut to it, never written past it.
    std::vector<uint8_t> large(frame.size() * 2, 9);
    auto* big = new zBufferWrapper(video, large.data(), static_cast<unsigned>(large.size()));
    EXPECT_EQ(target->VideoBufferProduced(big), 0);
    big->Release();
    EXPECT_EQ(State("Card One").framesShown, 4);

    moMediaRecord audio = target->GetEncodedAudioFormat();
    target->SetFormat(audio);
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    auto* block = new zBufferWrapper(audio, seven, 7);
    EXPECT_EQ(target->AudioBufferProduced(block, 0, 1), 0);
    block->Release();
    EXPECT_EQ(State("Card One").audioFramesWritten, 1) << "7 bytes are one sample frame";

    EXPECT_EQ(target->Disconnect("Card One", error), 0);
    state = State("Card One");
    EXPECT_EQ(state.videoEnabled, 0);
    EXPECT_EQ(state.audioEnabled, 0);
    EXPECT_NE(Menu("Card One").find("Start Output"), std::string::npos);

    // A card another program holds cannot be connected.
    dlSimulator_SetBusy("Card One", 1);
    EXPECT_EQ(target->Connect("Card One", destination, error), OutputSDKTarget::kErrConnectRefused);
    dlSimulator_SetBusy("Card One", 0);
    EXPECT_EQ(State("Card One").videoEnabled, 0);
    target->Release();
}

// In a child process with a copy of the plug-in of its own, so that the driver it finds is its own.
int LoadCopyInChild(const char* driver, bool removeCards) {
    const pid_t child = fork();
    if (child == 0) {
        char pattern[] = "/tmp/deckpour_XXXXXX";
        const fs::path root = mkdtemp(pattern);
        fs::create_directories(root / "OutputSDK/Copy");
        fs::copy(kOutputs / "OutputSDK/Deckpour/output_description.xml", root / "OutputSDK/Copy");
        fs::copy(kOutputs / "OutputSDK/Deckpour/Deckpour.bundle", root / "OutputSDK/Copy/Deckpour.bundle",
                 fs::copy_options::recursive);
        if (driver) setenv("HALVANE_DECKLINK_DRIVER", driver, 1);
        if (removeCards) dlSimulator_RemoveAll();
        OutputSDKManager::Startup(nullptr, 0, nullptr, {zString(root.c_str())});
        OutputSDKLibrary* library = OutputSDKManager::Default()->GetLibraryByPluginName("BlackMagic");
        int calls = 0;
        if (library)
            library->RegisterDynamicOutputs(
                "en", [](const char*, const char*, const char*, const char*, void* c) { return ++*static_cast<int*>(c); },
                nullptr, &calls);
        fs::remove_all(root);
        _exit(library ? 10 + calls : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeckpourDriver, WithoutADriverThePluginIsDroppedAndWithoutCardsItStaysQuiet) {
    EXPECT_EQ(LoadCopyInChild("/nonexistent/libhvdecklink.so", false), 1);
    EXPECT_EQ(LoadCopyInChild(nullptr, true), 10) << "loaded, and no output registered";
}

} // namespace
