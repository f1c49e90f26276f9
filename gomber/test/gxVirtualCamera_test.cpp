// The virtual camera output's settings as the application object offers
// them: made with their defaults on first use, changed one value at a time,
// and kept in the user preset file across a new start of the store.
#include <gtest/gtest.h>

#include "bEncoderFormat.h"
#include "ePrefs.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxEncoderPresets.h"
#include "zBoot.h"
#include "zRecord.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CameraBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gCameraBootEnv = testing::AddGlobalTestEnvironment(new CameraBootEnv);

class CameraApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
};

class gxVirtualCameraTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxvirtualcamera_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        gxEncoderPresets::Shutdown();
        app = std::make_unique<CameraApp>();
    }
    void TearDown() override {
        app.reset();
        gxEncoderPresets::Shutdown();
        fs::remove_all(fDir);
    }
    // The store as the next start finds it: read again from the file.
    static void Restart() { gxEncoderPresets::Shutdown(); }
    std::string UserFile() {
        zString path;
        ePrefs::FileLocation(0, gxEncoderPresets::kDefaultUserFile, path);
        std::ifstream in(path.Str(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    struct Audio {
        bool shared, microphone, enabled;
    };
    Audio ReadAudio() {
        Audio a{};
        EXPECT_EQ(app->GetVirtualCameraAudioPrefs(&a.shared, &a.microphone), 0);
        auto* format = gxEncoderPresets::Default()->GetEncoderPresetForName(gxApp::kVirtualCameraPreset);
        a.enabled = format && format->GetAudioFormat(0) && format->GetAudioFormat(0)->AudioEnabled();
        return a;
    }
    fs::path fDir;
    std::unique_ptr<CameraApp> app;
};

TEST_F(gxVirtualCameraTest, FirstReadMakesTheHiddenPresetWithItsDefaults) {
    EXPECT_EQ(app->GetVirtualCameraApplicationRestrictions(), nullptr);
    unsigned width = 0, height = 0;
    bool match = false;
    ASSERT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_TRUE(match);
    const Audio audio = ReadAudio();
    EXPECT_FALSE(audio.shared);
    EXPECT_FALSE(audio.microphone);
    EXPECT_FALSE(audio.enabled);

    gxEncoderFormatPreset* preset =
        gxEncoderPresets::Default()->GetPresetForName(gxApp::kVirtualCameraPreset);
    ASSERT_NE(preset, nullptr);
    EXPECT_STREQ(preset->FormatName(), "Virtual Camera");
    EXPECT_FALSE(preset->ShowGui());
    EXPECT_STREQ(preset->GroupName(), "VirtualCamera");
    EXPECT_STREQ(preset->GetFormat()->OutputSystem(), "virtual-capture");
    EXPECT_NE(UserFile().find(gxApp::kVirtualCameraPreset), std::string::npos) << UserFile();

    // Made once: the next start finds it in the file.
    Restart();
    EXPECT_EQ(gxEncoderPresets::Default()->PresetCount(), 1);
    ASSERT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(gxEncoderPresets::Default()->PresetCount(), 1);
    EXPECT_STREQ(gxEncoderPresets::Default()->GetPresetForName(gxApp::kVirtualCameraPreset)->GroupName(),
                 "VirtualCamera");
}

TEST_F(gxVirtualCameraTest, ChangesAreSavedAtOnceAndComeBackAfterARestart) {
    ASSERT_EQ(app->SetVirtualCameraVideoPrefs(1920, 1080, false), 0);
    Restart();
    unsigned width = 0, height = 0;
    bool match = true;
    ASSERT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    EXPECT_FALSE(match);

    // Each audio value changes alone; the shared memory also switches the audio format.
    const bool on = true, off = false;
    struct Step {
        const bool* shared;
        const bool* microphone;
        Audio after;
    };
    const Step steps[] = {
        {nullptr, &on, {false, true, false}},     {&on, nullptr, {true, true, true}},
        {nullptr, &off, {true, false, true}},     {&off, &on, {false, true, false}},
        {nullptr, nullptr, {false, true, false}},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(app->SetVirtualCameraAudioPrefs(s.shared, s.microphone), 0);
        Restart();
        const Audio a = ReadAudio();
        EXPECT_EQ(a.shared, s.after.shared);
        EXPECT_EQ(a.microphone, s.after.microphone);
        EXPECT_EQ(a.enabled, s.after.enabled);
    }
    // Reading only one value leaves the other out-parameter alone.
    bool untouched = true;
    ASSERT_EQ(app->GetVirtualCameraAudioPrefs(nullptr, &untouched), 0);
    EXPECT_TRUE(untouched);
    // The video settings stayed through the audio changes.
    ASSERT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(width, 1920u);
}

TEST_F(gxVirtualCameraTest, APresetOfAnotherKindUnderTheNameIsRefused) {
    // A user preset of the name that is no virtual camera: its formats are not of that kind.
    ASSERT_EQ(gxEncoderPresets::Default()->CreateNewUserPreset("QuickTime", gxApp::kVirtualCameraPreset), 0);
    unsigned width = 1, height = 1;
    bool match = false, shared = true;
    EXPECT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), -1);
    EXPECT_EQ(app->SetVirtualCameraVideoPrefs(800, 600, true), -1);
    EXPECT_EQ(app->GetVirtualCameraAudioPrefs(&shared, nullptr), -1);
    EXPECT_EQ(width, 1u);
    EXPECT_TRUE(shared);
    // Made again, it answers.
    ASSERT_EQ(app->CreateVirtualCameraPrefs(), 0);
    EXPECT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(width, 640u);
}

TEST_F(gxVirtualCameraTest, ADamagedPresetFileStartsOverWithTheDefaults) {
    ASSERT_EQ(app->SetVirtualCameraVideoPrefs(320, 240, false), 0);
    zString path;
    ePrefs::FileLocation(0, gxEncoderPresets::kDefaultUserFile, path);
    { std::ofstream(path.Str(), std::ios::trunc) << "<encoder_presets><preset name=\"x"; }
    Restart();
    unsigned width = 0, height = 0;
    bool match = false;
    ASSERT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(width, 640u);
    EXPECT_TRUE(match);
    EXPECT_TRUE(fs::exists(std::string(path.Str()) + ".damaged"));
}

} // namespace
