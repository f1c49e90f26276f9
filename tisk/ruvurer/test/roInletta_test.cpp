// The capture-card bundle entered as the host enters it, over simulated
// cards: discovery, pictures and sound fed into a card arriving in the render
// buffers, format changes, cards held elsewhere or unplugged.
#include "ComponentCatalogue.h"
#include "KivcoreRegistration.h"
#include "dlSimulator.h"
#include "moMediaRecord.h"
#include "roBlackmagicDecklink.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roInletta.h"
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roXIRendererFactoryPrecedence.h"
#include "roXISourceProperties.h"
#include "ruvurer_test_support.h"
#include "zVariable.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ruvurer_test;
namespace fs = std::filesystem;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr int kVideo = static_cast<int>(z4CC("vido"));
constexpr int kAudio = static_cast<int>(z4CC("audo"));

const dlSimulatedMode kModes[] = {
    {"1080i50", 1920, 1080, 1000, 25000, dlFourCC("Hi50")},
    {"720p50", 1280, 720, 1000, 50000, dlFourCC("hp50")},
    {"PAL", 720, 576, 1000, 25000, dlFourCC("pal ")},
    {"1080p25", 1920, 1080, 1000, 25000, dlFourCC("Hp25")},
};

// A '2vuy' picture whose every byte tells its place.
std::vector<uint8_t> Pattern(int width, int height, int rowBytes, int seed) {
    std::vector<uint8_t> bytes(size_t(rowBytes) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 2; ++x)
            bytes[size_t(y) * rowBytes + x] = uint8_t(x * 7 + y * 13 + seed);
    return bytes;
}

// Wrong bytes of the buffer's picture against the pattern.
int Mismatches(roBuffer2* buffer, const std::vector<uint8_t>& pattern, int width, int height, int rowBytes) {
    int wrong = 0;
    const uint8_t* got = buffer->GetStorage();
    for (int y = 0; y < height; ++y)
        wrong += std::memcmp(got + size_t(y) * buffer->BytesPerRow(), pattern.data() + size_t(y) * rowBytes,
                             size_t(width) * 2) != 0;
    return wrong;
}

dlSimulatedState State(const char* card) {
    dlSimulatedState state{};
    EXPECT_EQ(dlSimulator_GetState(card, &state), 0);
    return state;
}

class roInlettaTest : public testing::Test {
protected:
    void SetUp() override {
        dlSimulator_RemoveAll();
        dlSimulator_AddDevice("Card A", kModes, 4, 1);
        dlSimulator_SetModelName("Card A", "Studio 4K");
        dlSimulator_AddDevice("Card B", kModes, 4, 0);
        dlSimulator_SetModelName("Card B", nullptr); // its name cannot be read
        dlSimulator_AddDevice("Card C", kModes, 4, 0);
        dlSimulator_SetModelName("Card C", "Studio 4K");
        dlSimulator_SetInput("Card C", 1, 1); // follows the signal's format
        dlSimulator_AddDevice("Card D", kModes, 4, 1);
        dlSimulator_SetModelName("Card D", "Player");
        dlSimulator_SetInput("Card D", 0, 0); // plays only
        methods = new RecordingMethods;
        methods->AddRef(); // the reference the host hands over
        factory = EnterBundle("Inletta", methods);
        ASSERT_NE(factory, nullptr);
        group = new roBufferGroup2;
    }
    void TearDown() override {
        if (factory) factory->Release();
        group->Release();
        EXPECT_EQ(methods->RefCount(), 1);
        methods->Release();
        dlSimulator_RemoveAll();
    }
    roRenderer2* Make(const char* id, int kind) {
        roRenderer2* renderer = nullptr;
        EXPECT_EQ(factory->CreateRendererFromSourceID(id, zRecord(), kind, *group, &renderer), 0);
        return renderer;
    }
    int Open(const char* id, const char* format) {
        zRecord configuration, out;
        configuration.SetCString("usn", id);
        if (format) configuration.SetCString("format", format);
        return factory->OpenSource(id, configuration, out);
    }
    // Cues until the renderer hands out another buffer than `previous`
    // (null when none came within 30 seconds, room for a loaded machine); the caller releases it.
    static roBuffer2* NextBuffer(roRenderer2* video, roBuffer2* previous, long long time = 1000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            roBuffer2* buffer = nullptr;
            video->Cue(&buffer, ro_renderer_params{time});
            if (buffer && buffer != previous) return buffer;
            if (buffer) buffer->Release();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }
    size_t Thumbnails() {
        std::lock_guard<std::mutex> hold(methods->lock);
        size_t count = 0;
        for (const std::string& call : methods->calls)
            count += call.rfind("thumbnail:", 0) == 0;
        return count;
    }
    RecordingMethods* methods = nullptr;
    roRendererFactory2* factory = nullptr;
    roBufferGroup2* group = nullptr;
};

TEST_F(roInlettaTest, EveryCardWithAReadableModelIsAnnouncedNumberedInTheOrderFound) {
    ASSERT_EQ(methods->announced.size(), 3u);
    const char* ids[] = {"Studio 4K_1", "Studio 4K_2", "Player_3"};
    for (int i = 0; i < 3; ++i) {
        const auto& announced = methods->announced[i];
        EXPECT_STREQ(announced.source.uniqueID, ids[i]);
        EXPECT_STREQ(announced.source.localizedDisplayName, ids[i]);
        EXPECT_STREQ(announced.source.groupGUID, "F5568E19-5437-4088-8EAD-F1A9813CA4DD");
        EXPECT_GT(std::strlen(announced.source.localizedGroupingName), 0u);
        EXPECT_EQ(announced.source.hasVideo, 1);
        EXPECT_EQ(announced.source.hasAudio, 1);
        EXPECT_STREQ(announced.configuration.AsCString("usn", ""), ids[i]);
        EXPECT_TRUE(announced.configuration.AsBool("autoDiscovered", false));
    }
    ro_factory_description description{};
    description.userCanAdd = 9;
    EXPECT_EQ(factory->GetDescription(description), 0);
    EXPECT_STREQ(description.factoryGUID, "F5568E19-5437-4088-8EAD-F1A9813CA4DD");
    EXPECT_EQ(description.userCanAdd, 0);
    EXPECT_TRUE(factory->ShouldPluralizeGroupName());

    // A source made by the user gets a fresh id of its own.
    ro_source_description made{};
    zRecord configuration;
    EXPECT_EQ(factory->CreateSourceConfigurationSettings(made, configuration), 0);
    EXPECT_EQ(std::strlen(made.uniqueID), 36u);
    EXPECT_STREQ(configuration.AsCString("usn", ""), made.uniqueID);
    EXPECT_FALSE(configuration.AsBool("autoDiscovered", true));
    EXPECT_EQ(made.hasVideo, 1);

    // An unknown media kind leaves the out-parameter alone.
    roRenderer2* renderer = reinterpret_cast<roRenderer2*>(0x1);
    EXPECT_EQ(factory->CreateRendererFromSourceID("Studio 4K_1", zRecord(), static_cast<int>(z4CC("text")),
                                                  *group, &renderer),
              0);
    EXPECT_EQ(renderer, reinterpret_cast<roRenderer2*>(0x1));
}

TEST_F(roInlettaTest, TheFactoryClaimsCardDevicesAndKeepsTheDeinterlaceProperty) {
    void* part = nullptr;
    ASSERT_EQ(factory->QueryInterface("roXIRendererFactoryPrecedence", &part), 0);
    auto* precedence = static_cast<roXIRendererFactoryPrecedence*>(part);
    struct Case {
        const char* name;
        bool claimed;
    };
    const Case cases[] = {{"Decklink Mini Recorder", true}, {"Blackmagic Design", true},
                          {"USB Capture Intensity", true},  {"decklink mini", false},
                          {"FaceTime Camera", false},       {nullptr, false}};
    for (const Case& c : cases) {
        zRecord description;
        if (c.name) description.SetCString("name", c.name);
        EXPECT_EQ(precedence->DoesThisFactoryWantToHandle(description), c.claimed)
            << (c.name ? c.name : "none");
    }
    precedence->Release();

    ASSERT_EQ(factory->QueryInterface("roXISourceProperties", &part), 0);
    auto* properties = static_cast<roXISourceProperties*>(part);
    zRecord configuration;
    zVariable value;
    EXPECT_TRUE(properties->SupportsProperty("x", configuration, "deinterlace"));
    EXPECT_FALSE(properties->SupportsProperty("x", configuration, "volume"));
    value.SetInt32(0, 7);
    EXPECT_TRUE(properties->GetProperty("x", configuration, "deinterlace", value));
    EXPECT_EQ(value.AsInt32(-1), 0);
    value.SetInt32(0, 2);
    EXPECT_EQ(properties->SetProperty("x", configuration, "deinterlace", value), 0);
    EXPECT_EQ(configuration.AsInt32("deinterlace", -1), 2);
    EXPECT_NE(properties->SetProperty("x", configuration, "volume", value), 0);
    EXPECT_FALSE(properties->GetProperty("x", configuration, "volume", value));
    properties->Release();
    EXPECT_EQ(factory->QueryInterface("roXISourceGUI-nothing", &part), -1);
}

TEST_F(roInlettaTest, FramesFedIntoTheCardArriveInTheRenderBuffers) {
    roRenderer2* video = Make("Studio 4K_1", kVideo);
    ASSERT_NE(video, nullptr);
    // Before the card delivers, a black picture of the renderer's own size.
    roBuffer2* first = nullptr;
    ASSERT_EQ(video->Cue(&first, ro_renderer_params{500}), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 320);
    EXPECT_EQ(first->GetDisplayWidth(), 320);
    EXPECT_EQ(first->GetDisplayHeight(), 240);
    EXPECT_EQ(first->DirtiedTime(), 500);
    EXPECT_EQ(static_cast<unsigned>(first->ColourSpace()), z4CC("2vuy"));
    EXPECT_EQ(first->GetStorage()[0], 0x80);
    EXPECT_EQ(first->GetStorage()[1], 0x00);
    // A second cue without a frame gives the same buffer.
    roBuffer2* again = nullptr;
    video->Cue(&again, ro_renderer_params{600});
    EXPECT_EQ(again, first);
    again->Release();

    ASSERT_EQ(Open("Studio 4K_1", "HD 720p50"), 0);
    dlSimulatedState state = State("Card A");
    EXPECT_EQ(state.inputEnabled, 1);
    EXPECT_EQ(state.inputMode, dlFourCC("hp50"));
    EXPECT_EQ(state.inputFlags, 0u);
    EXPECT_EQ(state.audioInputEnabled, 1);
    EXPECT_EQ(state.streaming, 1);

    // Rows of the card as wide as the buffer's, then padded ones.
    roBuffer2* previous = first;
    for (int rowBytes : {1280 * 2, 1280 * 2 + 64}) {
        const std::vector<uint8_t> picture = Pattern(1280, 720, rowBytes, rowBytes & 0xFF);
        ASSERT_EQ(dlSimulator_Feed("Card A", 1280, 720, rowBytes, picture.data(), nullptr, 0), 0);
        roBuffer2* buffer = NextBuffer(video, previous);
        ASSERT_NE(buffer, nullptr) << rowBytes;
        EXPECT_EQ(buffer->Width(), 1280);
        EXPECT_EQ(buffer->Height(), 720);
        EXPECT_EQ(buffer->GetDisplayWidth(), 1280);
        EXPECT_EQ(Mismatches(buffer, picture, 1280, 720, rowBytes), 0) << rowBytes;
        previous->Release();
        previous = buffer;
    }
    previous->Release();
    EXPECT_GE(Thumbnails(), 1u);

    factory->CloseSource("Studio 4K_1");
    state = State("Card A");
    EXPECT_EQ(state.inputEnabled, 0);
    EXPECT_EQ(state.streaming, 0);
    EXPECT_EQ(state.hasCallback, 0);
    EXPECT_EQ(dlSimulator_Feed("Card A", 1280, 720, 2560, Pattern(1280, 720, 2560, 0).data(), nullptr, 0),
              -1);
    video->Release();
}

// Frames fed one after another, at several sizes and card strides: the
// renderer shows them in the order fed (the input may skip older ones, never
// the newest), each byte for byte; the first buffer of a size is blank past
// the picture where the card's rows are not as long as the buffer's, and a
// card row as long as the buffer's comes whole.
TEST_F(roInlettaTest, FramesReachTheRendererWholeAndInOrderAndANewSizeStartsBlank) {
    roRenderer2* video = Make("Studio 4K_1", kVideo);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(Open("Studio 4K_1", "HD 720p50"), 0);
    struct Phase {
        int width, height, rowBytes;
        bool newSize;
    };
    const Phase phases[] = {
        {720, 576, 1440, true},  // buffer rows of 1472: blank ends
        {720, 576, 1472, false}, // as long as the buffer's
        {1280, 720, 2624, true}, // padded card rows, buffer rows of 2560
        {720, 576, 1600, true},  // back again, card rows longer than the buffer's
        {720, 576, 1440, false},
    };
    constexpr int kFrames = 6;
    roBuffer2* previous = nullptr;
    ASSERT_EQ(video->Cue(&previous, ro_renderer_params{1}), 0);
    ASSERT_NE(previous, nullptr);
    int seed = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(testing::Message()
                     << phase.width << "x" << phase.height << " rows of " << phase.rowBytes);
        std::vector<std::vector<uint8_t>> fed;
        for (int i = 0; i < kFrames; ++i)
            fed.push_back(Pattern(phase.width, phase.height, phase.rowBytes, seed += 37));
        // The first frame alone, shown before the others come.
        ASSERT_EQ(
            dlSimulator_Feed("Card A", phase.width, phase.height, phase.rowBytes, fed[0].data(), nullptr, 0),
            0);
        roBuffer2* buffer = NextBuffer(video, previous);
        previous->Release();
        previous = buffer;
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->Width(), phase.width);
        ASSERT_EQ(buffer->Height(), phase.height);
        const int row = buffer->BytesPerRow();
        ASSERT_EQ(buffer->StorageSize(), row * phase.height);
        EXPECT_EQ(Mismatches(buffer, fed[0], phase.width, phase.height, phase.rowBytes), 0);
        const uint8_t* got = buffer->GetStorage();
        if (row == phase.rowBytes) {
            EXPECT_EQ(std::memcmp(got, fed[0].data(), fed[0].size()), 0);
        } else if (phase.newSize) {
            int notBlank = 0;
            for (int y = 0; y < phase.height; ++y)
                for (int x = phase.width * 2; x < row; ++x)
                    notBlank += got[size_t(y) * row + x] != (x % 2 ? 0x00 : 0x80);
            EXPECT_EQ(notBlank, 0);
        }
        // The rest fed at once: what is shown goes forward to the last.
        for (int i = 1; i < kFrames; ++i)
            ASSERT_EQ(dlSimulator_Feed("Card A", phase.width, phase.height, phase.rowBytes, fed[i].data(),
                                       nullptr, 0),
                      0);
        int shown = 0;
        while (shown < kFrames - 1) {
            buffer = NextBuffer(video, previous);
            previous->Release();
            previous = buffer;
            ASSERT_NE(buffer, nullptr) << "after frame " << shown;
            int which = -1;
            for (int i = 0; i < kFrames && which < 0; ++i)
                if (Mismatches(buffer, fed[i], phase.width, phase.height, phase.rowBytes) == 0) which = i;
            ASSERT_GT(which, shown) << "a frame out of order or not as fed";
            shown = which;
        }
    }
    previous->Release();
    video->Release();
}

TEST_F(roInlettaTest, ThumbnailsAreRequestedForTheFirstFramesUntilTheRendererIsCued) {
    roRenderer2* video = Make("Studio 4K_1", kVideo);
    ASSERT_EQ(Open("Studio 4K_1", "PAL"), 0);
    const std::vector<uint8_t> picture = Pattern(720, 576, 1440, 3);
    // Wait for each frame to be shown, so that none is thinned out. The
    // first frame after opening asks once and then starts the count afresh
    // for the new mode: 17 more frames ask, the ones after them do not.
    for (int frame = 1; frame <= 20; ++frame) {
        ASSERT_EQ(dlSimulator_Feed("Card A", 720, 576, 1440, picture.data(), nullptr, 0), 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Thumbnails() < size_t(std::min(frame, 18)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (frame >= 18) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(Thumbnails(), 18u);
    // Once cued after a real frame, no more requests.
    roBuffer2* buffer = nullptr;
    video->Cue(&buffer, ro_renderer_params{1});
    buffer->Release();
    video->Release();
}

TEST_F(roInlettaTest, SoundFedIntoTheCardPlaysThroughTheAudioRenderer) {
    // The host registers the sample-rate converter at start-up.
    Orvelle::Kiv::ComponentCatalogue::Register(Orvelle::Kiv::ComponentKind::AudioConverter,
                                               Orvelle::Kiv::FourCharCode("asrc"),
                                               "Audio Sample Rate Converter");
    roRenderer2* audio = Make("Studio 4K_1", kAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetMediaType(), kAudio);
    ASSERT_EQ(Open("Studio 4K_1", "HD 720p50"), 0);
    // A tenth of a second of a steady level on each channel, at 48 kHz.
    std::vector<int16_t> sound(4800 * 2);
    for (size_t i = 0; i < sound.size(); i += 2) {
        sound[i] = 1000;
        sound[i + 1] = -2000;
    }
    ASSERT_EQ(dlSimulator_Feed("Card A", 0, 0, 0, nullptr, sound.data(), 4800), 0);
    roBuffer2* buffer = nullptr;
    ASSERT_EQ(audio->Cue(&buffer, ro_renderer_params{5000000}), 0);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->StorageSize(), 1470 * 4);
    const int16_t* samples = reinterpret_cast<const int16_t*>(buffer->GetStorage());
    int wrong = 0;
    // Converted to 44.1 kHz: the levels within the converter's 2.5 % and the
    // channels kept apart.
    for (int i = 0; i < 1470; ++i)
        wrong += std::abs(samples[2 * i] - 1000) > 25 || std::abs(samples[2 * i + 1] + 2000) > 50;
    EXPECT_EQ(wrong, 0);
    buffer->Release();
    audio->Release();
}

// Luma rows of a '2vuy' picture alternating bright and dark, as two fields
// of different content give.
std::vector<uint8_t> Combed(int width, int height) {
    std::vector<uint8_t> bytes(size_t(width) * 2 * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bytes[size_t(y) * width * 2 + 2 * x] = 128;
            bytes[size_t(y) * width * 2 + 2 * x + 1] = y % 2 ? 40 : 200;
        }
    return bytes;
}

// The mean luma step between neighbouring rows in the middle column.
double Combing(roBuffer2* buffer, int height) {
    const uint8_t* p = buffer->GetStorage();
    const int row = buffer->BytesPerRow();
    double sum = 0;
    for (int y = 0; y + 1 < height; ++y)
        sum += std::abs(p[y * row + 721] - p[(y + 1) * row + 721]);
    return sum / (height - 1);
}

TEST_F(roInlettaTest, AnInterlacedSignalIsDeinterlacedUnlessTheUserSaysNo) {
    Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr); // the host's converters
    roRenderer2* video = Make("Studio 4K_1", kVideo);
    ASSERT_EQ(Open("Studio 4K_1", "SD 625i/50 PAL"), 0);
    const std::vector<uint8_t> picture = Combed(720, 576);
    ASSERT_EQ(dlSimulator_Feed("Card A", 720, 576, 1440, picture.data(), nullptr, 0), 0);
    roBuffer2* buffer = NextBuffer(video, nullptr);
    for (int tries = 0; buffer && buffer->Width() != 720 && tries < 100; ++tries) {
        roBuffer2* next = NextBuffer(video, buffer);
        buffer->Release();
        buffer = next;
    }
    ASSERT_NE(buffer, nullptr);
    EXPECT_LT(Combing(buffer, 576), 80.0);
    // Chroma stays where it was.
    EXPECT_NEAR(buffer->GetStorage()[1440 * 100 + 720], 128, 2);

    // The user's "no": the picture arrives as it came.
    zRecord configuration, out;
    configuration.SetCString("usn", "Studio 4K_1");
    configuration.SetCString("format", "SD 625i/50 PAL");
    configuration.SetInt32("use_deinterlacing", 2);
    EXPECT_EQ(factory->ChangeConfigurationSettings("Studio 4K_1", configuration, out), 0);
    ASSERT_EQ(dlSimulator_Feed("Card A", 720, 576, 1440, picture.data(), nullptr, 0), 0);
    roBuffer2* plain = NextBuffer(video, buffer);
    buffer->Release();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Mismatches(plain, picture, 720, 576, 1440), 0);
    EXPECT_DOUBLE_EQ(Combing(plain, 576), 160.0);
    plain->Release();
    video->Release();
}

TEST_F(roInlettaTest, ACardThatFollowsTheSignalSwitchesModeWhenTheFormatChanges) {
    roRenderer2* video = Make("Studio 4K_2", kVideo);
    ASSERT_EQ(Open("Studio 4K_2", "HD 720p50"), 0);
    dlSimulatedState state = State("Card C");
    EXPECT_EQ(state.inputFlags, 1u);
    EXPECT_EQ(state.inputMode, dlFourCC("hp50"));

    ASSERT_EQ(dlSimulator_ChangeFormat("Card C", dlFourCC("Hp25")), 0);
    state = State("Card C");
    EXPECT_EQ(state.inputMode, dlFourCC("Hp25"));
    EXPECT_EQ(state.streaming, 1);
    EXPECT_EQ(state.hasCallback, 1);

    const std::vector<uint8_t> picture = Pattern(1920, 1080, 3840, 9);
    ASSERT_EQ(dlSimulator_Feed("Card C", 1920, 1080, 3840, picture.data(), nullptr, 0), 0);
    roBuffer2* buffer = NextBuffer(video, nullptr);
    // The black first buffer may still be the one handed out: wait for the picture.
    for (int tries = 0; buffer && buffer->Width() != 1920 && tries < 100; ++tries) {
        roBuffer2* next = NextBuffer(video, buffer);
        buffer->Release();
        buffer = next;
    }
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Width(), 1920);
    EXPECT_EQ(buffer->Height(), 1080);
    EXPECT_EQ(Mismatches(buffer, picture, 1920, 1080, 3840), 0);
    buffer->Release();

    // Reopened with a configuration of the old format, the input keeps
    // the format the card found.
    zRecord configuration, out;
    configuration.SetCString("usn", "Studio 4K_2");
    configuration.SetCString("format", "HD 720p50");
    EXPECT_EQ(factory->ChangeConfigurationSettings("Studio 4K_2", configuration, out), 0);
    state = State("Card C");
    EXPECT_EQ(state.streaming, 1);
    EXPECT_EQ(state.inputMode, dlFourCC("Hp25"));
    video->Release();
}

TEST_F(roInlettaTest, CardsHeldElsewhereUnpluggedOrWithoutInputDoNotOpen) {
    dlSimulator_SetBusy("Card A", 1);
    EXPECT_EQ(Open("Studio 4K_1", "HD 720p50"), -1);
    EXPECT_EQ(State("Card A").streaming, 0);
    dlSimulator_SetBusy("Card A", 0);
    // Once the other program lets go, a new configuration opens it.
    zRecord configuration, out;
    configuration.SetCString("usn", "Studio 4K_1");
    EXPECT_EQ(factory->ChangeConfigurationSettings("Studio 4K_1", configuration, out), 0);
    EXPECT_EQ(State("Card A").streaming, 1);
    factory->CloseSource("Studio 4K_1");

    EXPECT_EQ(Open("Player_3", "PAL"), -1); // plays only
    EXPECT_EQ(Open("Nobody_9", "PAL"), -1); // no such card
    dlSimulator_Remove("Card C");           // unplugged after discovery
    EXPECT_EQ(Open("Studio 4K_2", "PAL"), -1);
    factory->CloseSource("Studio 4K_2");
}

TEST(roInlettaModes, ConfiguredNamesPickTheirDisplayMode) {
    dlSimulator_RemoveAll();
    dlSimulator_AddDevice("Card", kModes, 3, 0);
    dlIterator* devices = CreateDeckLinkIteratorInstance();
    ASSERT_NE(devices, nullptr);
    dlDevice* device = nullptr;
    ASSERT_EQ(devices->Next(&device), dlOK);
    auto* card = new roBlackmagicDecklink(nullptr, device, "");
    EXPECT_EQ(card->CurrentMode(), dlFourCC("hp50"));
    EXPECT_FALSE(card->AutoDetectVideo());
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {{"HD 1080p50", "Hp50"},        {"hd 1080p59.94", "Hp59"},
                          {"HD 1080i50 (user)", "Hi50"}, {"SD 625i/50 PAL", "pal "},
                          {"23.98 NTSC", "nt23"},        {"HD 720p59.94", "hp59"},
                          {"something else", "Hi59"},    {"", "hp50"}};
    for (const Case& c : cases) {
        const char(&code)[5] = *reinterpret_cast<const char(*)[5]>(c.code);
        EXPECT_EQ(card->GetInitialDisplayMode(c.name), dlFourCC(code)) << c.name;
    }
    std::string name;
    EXPECT_TRUE(card->DisplayModeToString(dlFourCC("ntsc"), name));
    EXPECT_EQ(name, "SD 525i/59.94 NTSC");
    EXPECT_EQ(card->Width(), 720);
    EXPECT_EQ(card->Height(), 486);
    EXPECT_DOUBLE_EQ(card->FrameRate(), 59.94);
    EXPECT_FALSE(card->DisplayModeToString(dlFourCC("xxxx"), name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(card->Width(), 1920);
    void* none = nullptr;
    EXPECT_EQ(card->QueryInterface(dlIIDInput, &none), dlNoInterface);
    EXPECT_EQ(card->AddRef(), 2u);
    EXPECT_EQ(card->Release(), 1u);
    card->Release();
    device->Release();
    devices->Release();
    dlSimulator_RemoveAll();
}

// Without the card driver the bundle offers nothing: in a child with a copy
// of the bundle of its own, so that its driver is looked for afresh.
TEST(roInlettaBundle, WithoutTheCardDriverTheBundleGivesNoFactory) {
    const pid_t child = fork();
    if (child == 0) {
        char pattern[] = "/tmp/inletta_XXXXXX";
        const fs::path root = mkdtemp(pattern);
        fs::copy(fs::path(RUVURER_SOURCES_DIR) / "Inletta.bundle", root / "Inletta.bundle",
                 fs::copy_options::recursive);
        setenv("HALVANE_DECKLINK_DRIVER", "/nonexistent/libnodriver.so", 1);
        void* library =
            dlopen((root / "Inletta.bundle/Contents/Linux/Inletta.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = library ? reinterpret_cast<roRendererFactory2* (*)(roSourcesPluginMethods*, ePurse*)>(
                                   dlsym(library, "initialize_sources_plugin"))
                             : nullptr;
        auto* methods = new RecordingMethods;
        const int code = !entry                               ? 3
                         : entry(methods, nullptr) != nullptr ? 4
                         : methods->RefCount() == 1           ? 0
                                                              : 5;
        fs::remove_all(root);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
