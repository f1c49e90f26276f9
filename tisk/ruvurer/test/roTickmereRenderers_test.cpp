// The sync-test bundle entered as the host enters it: its source, the
// flashing picture and the tone cued through a real buffer group, the
// tone switch, and the slide show over pictures written by ffmpeg.
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr int kVideo = static_cast<int>(z4CC("vido"));
constexpr int kAudio = static_cast<int>(z4CC("audo"));

class roTickmereTest : public testing::Test {
protected:
    void SetUp() override {
        methods = new RecordingMethods;
        methods->AddRef(); // the reference the host hands over
        factory = EnterBundle("Tickmere", methods);
        ASSERT_NE(factory, nullptr);
        group = new roBufferGroup2;
    }
    void TearDown() override {
        if (factory) factory->Release();
        group->Release();
        EXPECT_EQ(methods->RefCount(), 1); // the factory gave its reference back
        methods->Release();
    }
    roRenderer2* Make(const char* id, int kind, int expected = 0) {
        roRenderer2* renderer = nullptr;
        EXPECT_EQ(factory->CreateRendererFromSourceID(id, zRecord(), kind, *group, &renderer), expected);
        return renderer;
    }
    // The cue's buffer bytes; checks the stamp.
    static std::vector<unsigned char> Cue(roRenderer2* renderer, long long time, roBuffer2** keep = nullptr) {
        roBuffer2* buffer = nullptr;
        EXPECT_EQ(renderer->Cue(&buffer, ro_renderer_params{time}), 0);
        if (!buffer) return {};
        EXPECT_EQ(buffer->DirtiedTime(), time);
        std::vector<unsigned char> bytes(buffer->GetStorage(), buffer->GetStorage() + buffer->StorageSize());
        if (keep)
            *keep = buffer;
        else
            buffer->Release();
        return bytes;
    }
    RecordingMethods* methods = nullptr;
    roRendererFactory2* factory = nullptr;
    roBufferGroup2* group = nullptr;
};

TEST_F(roTickmereTest, TheBundleAnnouncesTheSyncTesterAndMakesNoSourcesForTheUser) {
    ASSERT_EQ(methods->announced.size(), 1u);
    const auto& announced = methods->announced[0];
    EXPECT_STREQ(announced.source.uniqueID, "roTickmereRenderers");
    EXPECT_STREQ(announced.source.localizedDisplayName, "Sync Tester");
    EXPECT_STREQ(announced.source.groupGUID, "A4CAC8D5-3F15-44A4-9808-DF8BF605A482");
    EXPECT_GT(std::strlen(announced.source.localizedGroupingName), 0u);
    EXPECT_EQ(announced.source.hasVideo, 1);
    EXPECT_EQ(announced.source.hasAudio, 1);
    EXPECT_TRUE(announced.configuration.AsBool("audioActive", false));

    ro_factory_description description{};
    description.userCanAdd = 7;
    EXPECT_EQ(factory->GetDescription(description), 0);
    EXPECT_STREQ(description.factoryGUID, "A4CAC8D5-3F15-44A4-9808-DF8BF605A482");
    EXPECT_EQ(description.userCanAdd, 0);
    EXPECT_TRUE(factory->ShouldPluralizeGroupName());
    ro_source_description made{};
    zRecord configuration;
    EXPECT_EQ(factory->CreateSourceConfigurationSettings(made, configuration), -28);
    EXPECT_EQ(factory->Http_DirectoryName(), nullptr);
    void* gui = nullptr;
    EXPECT_EQ(factory->QueryInterface("roXISourceGUI", &gui), 0);
    ASSERT_NE(gui, nullptr);
    static_cast<xIUnknown*>(gui)->Release();
    EXPECT_EQ(factory->QueryInterface("roXISourceProperties", &gui), -1);

    // Unknown ids are refused; an unknown kind of the sync test makes nothing.
    roRenderer2* renderer = reinterpret_cast<roRenderer2*>(0x1);
    EXPECT_EQ(factory->CreateRendererFromSourceID("nobody", zRecord(), kVideo, *group, &renderer), -1);
    EXPECT_EQ(factory->CreateRendererFromSourceID("roTickmereRenderers", zRecord(),
                                                  static_cast<int>(z4CC("text")), *group, &renderer),
              0);
    EXPECT_EQ(renderer, reinterpret_cast<roRenderer2*>(0x1));
}

TEST_F(roTickmereTest, ThePictureIsGreenInTheFirstHalfOfEachSecondAndRedInTheSecond) {
    roRenderer2* video = Make("roTickmereRenderers", kVideo);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetMediaType(), kVideo);
    struct Case {
        long long time;
        unsigned char argb[4];
    };
    const Case cases[] = {
        {400000, {0xFF, 0x00, 0xFF, 0x00}},  {500000, {0xFF, 0x00, 0xFF, 0x00}},
        {600000, {0xFF, 0xFF, 0x00, 0x00}},  {7000000, {0xFF, 0x00, 0xFF, 0x00}},
        {7999999, {0xFF, 0xFF, 0x00, 0x00}}, {12500001, {0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        roBuffer2* buffer = nullptr;
        const std::vector<unsigned char> bytes = Cue(video, c.time, &buffer);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->Width(), 720);
        EXPECT_EQ(buffer->Height(), 480);
        EXPECT_EQ(static_cast<unsigned>(buffer->ColourSpace()), z4CC("rgb "));
        const int rowBytes = buffer->BytesPerRow();
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 720; ++x)
                wrong += std::memcmp(bytes.data() + y * rowBytes + 4 * x, c.argb, 4) != 0;
        EXPECT_EQ(wrong, 0) << "at " << c.time;
        buffer->Release();
    }
    video->Release();
}

// The tone of key '1' as the keypad defines it: 697 Hz and 1209 Hz, each
// 0.3 × 32500 and truncated, summed into both channels.
int16_t Tone(int frame) {
    const int a = static_cast<int>(std::sin(2 * M_PI * 697 * frame / 44100.0) * 0.3 * 32500);
    const int b = static_cast<int>(std::sin(2 * M_PI * 1209 * frame / 44100.0) * 0.3 * 32500);
    return static_cast<int16_t>(a + b);
}

TEST_F(roTickmereTest, TheToneFillsTheFirstFifteenCuesOfEverySecond) {
    roRenderer2* audio = Make("roTickmereRenderers", kAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetMediaType(), kAudio);
    for (int second = 3; second <= 4; ++second) {
        for (int cue = 0; cue < 30; ++cue) {
            const long long time = second * 1000000LL + cue * 1000000LL / 30;
            const std::vector<unsigned char> bytes = Cue(audio, time);
            ASSERT_EQ(bytes.size(), 1470u * 4);
            int wrong = 0, loud = 0;
            for (int i = 0; i < 1470; ++i) {
                int16_t left, right;
                std::memcpy(&left, bytes.data() + 4 * i, 2);
                std::memcpy(&right, bytes.data() + 4 * i + 2, 2);
                const int frame = cue * 1470 + i;
                const int16_t expected = cue < 15 ? Tone(frame) : 0;
                wrong += left != expected || right != expected;
                loud += left != 0;
            }
            EXPECT_EQ(wrong, 0) << "second " << second << " cue " << cue;
            if (cue < 15) {
                EXPECT_GT(loud, 1000);
            }
        }
    }
    // A render time that goes back into another second starts the tone again.
    std::vector<unsigned char> again = Cue(audio, 3000000);
    int16_t first[4];
    std::memcpy(first, again.data() + 4, 8);
    EXPECT_EQ(first[0], Tone(1));
    EXPECT_EQ(first[2], Tone(2));
    audio->Release();
}

TEST_F(roTickmereTest, SwitchingTheToneOffKeepsDeliveringSilentBuffers) {
    roRenderer2* audio = Make("roTickmereRenderers", kAudio);
    roRenderer2* video = Make("roTickmereRenderers", kVideo);
    ASSERT_NE(audio, nullptr);
    zRecord settings, out;
    settings.SetBool("audioActive", false);
    EXPECT_EQ(audio->ChangeConfigurationSettings(settings, 0, out), 0);
    const std::vector<unsigned char> quiet = Cue(audio, 5000000);
    EXPECT_EQ(quiet.size(), 1470u * 4);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](unsigned char b) { return b == 0; }));
    // The picture keeps flashing.
    EXPECT_EQ(Cue(video, 5100000)[1], 0x00);
    EXPECT_EQ(Cue(video, 5900000)[1], 0xFF);
    // A record without the key switches it back on; the tone goes on where
    // the second had got to.
    EXPECT_EQ(audio->ChangeConfigurationSettings(zRecord(), 0, out), 0);
    const std::vector<unsigned char> loud = Cue(audio, 5040000);
    int16_t sample;
    std::memcpy(&sample, loud.data() + 4 * 5, 2);
    EXPECT_EQ(sample, Tone(1470 + 5));
    audio->Release();
    video->Release();
}

// A scratch home folder with a "Pictures" folder, for as long as it lives.
class ScratchHome {
public:
    ScratchHome() {
        char pattern[] = "/tmp/ruvurer_home_XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/Pictures/inner");
        if (const char* home = std::getenv("HOME")) saved = home;
        if (const char* pictures = std::getenv("XDG_PICTURES_DIR")) savedPictures = pictures;
        setenv("HOME", folder.c_str(), 1);
        unsetenv("XDG_PICTURES_DIR");
    }
    ~ScratchHome() {
        setenv("HOME", saved.c_str(), 1);
        if (!savedPictures.empty()) setenv("XDG_PICTURES_DIR", savedPictures.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    bool Picture(const std::string& name, const char* colour, int width, int height) {
        const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                    ":s=" + std::to_string(width) + "x" + std::to_string(height) +
                                    " -frames:v 1 '" + folder + "/Pictures/" + name + "'";
        return std::system(command.c_str()) == 0;
    }
    std::string folder, saved, savedPictures;
};

TEST_F(roTickmereTest, TheSlideShowStepsThroughMiddleSizedJpegsEveryFiveSeconds) {
    ScratchHome home;
    ASSERT_TRUE(home.Picture("red.jpg", "red", 400, 360));
    ASSERT_TRUE(home.Picture("inner/lime.JPEG", "lime", 640, 480));
    ASSERT_TRUE(home.Picture("blue.jpg", "blue", 1200, 900));
    // Too small, too large and not a JPEG: left out.
    ASSERT_TRUE(home.Picture("small.jpg", "white", 300, 400));
    ASSERT_TRUE(home.Picture("large.jpg", "white", 1500, 800));
    ASSERT_TRUE(home.Picture("other.png", "white", 500, 500));
    // The largest file comes first.
    std::vector<std::pair<uintmax_t, int>> bySize;
    for (auto [name, width] :
         {std::pair<const char*, int>{"red.jpg", 400}, {"inner/lime.JPEG", 640}, {"blue.jpg", 1200}})
        bySize.emplace_back(std::filesystem::file_size(home.folder + "/Pictures/" + name), width);
    std::sort(bySize.rbegin(), bySize.rend());

    roRenderer2* show = Make("roSlideShowRenderer_mac", kAudio); // any kind: the one slide show
    roRenderer2* same = Make("roSlideShowRenderer_mac", kVideo);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show, same);
    same->Release();
    struct Step {
        long long time;
        int picture; // index into bySize
    };
    const Step steps[] = {{1000000, 0},  {6000000, 0},  {6000001, 1}, {11000001, 1},
                          {11000002, 2}, {16000003, 0}, {21000004, 1}};
    long long loadedAt = 0;
    for (const Step& step : steps) {
        roBuffer2* buffer = nullptr;
        ASSERT_EQ(show->Cue(&buffer, ro_renderer_params{step.time}), 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->Width(), bySize[static_cast<size_t>(step.picture)].second) << "at " << step.time;
        if (buffer->DirtiedTime() != loadedAt) loadedAt = buffer->DirtiedTime();
        EXPECT_LE(step.time - loadedAt, 5000000);
        buffer->Release();
    }
    // The colours arrive as A, R, G, B bytes.
    roBuffer2* buffer = nullptr;
    ASSERT_EQ(show->Cue(&buffer, ro_renderer_params{30000000}), 0);
    const unsigned char* pixel = buffer->GetStorage() + 10 * buffer->BytesPerRow() + 40;
    const int width = buffer->Width();
    const unsigned char expected[3][3] = {{0xFE, 0, 0}, {0, 0xFF, 1}, {0, 0, 0xFE}};
    const int which = width == 400 ? 0 : width == 640 ? 1 : 2;
    EXPECT_EQ(pixel[0], 0xFF);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel[1 + k], expected[which][k], 3) << "width " << width << " channel " << k;
    buffer->Release();
    show->Release();
}

TEST_F(roTickmereTest, ASlideShowWithoutPicturesShowsNothing) {
    ScratchHome home;
    roRenderer2* show = Make("roSlideShowRenderer_mac", kVideo);
    ASSERT_NE(show, nullptr);
    roBuffer2* buffer = nullptr;
    EXPECT_EQ(show->Cue(&buffer, ro_renderer_params{0}), -1);
    EXPECT_EQ(buffer, nullptr);
    show->Release();
}

} // namespace
