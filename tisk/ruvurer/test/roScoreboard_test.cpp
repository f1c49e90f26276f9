// The scoreboard bundle: templates merged with the user's settings, the
// factory entered as the host enters it, the renderer's pixels cued through
// a real buffer group, and its PNG answers read back by ffprobe.
#include "clFontManager.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "ePurse.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roScoreboardVideoRenderer.h"
#include "ruvurer_test_support.h"
#include "zBuffer.h"
#include "zColor.h"
#include "zFileStream.h"
#include "zRect.h"
#include "zString.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

const std::string kBundle = std::string(RUVURER_SOURCES_DIR) + "/Tallyplate.bundle/Contents/Resources";

std::unique_ptr<zRecord> Parse(const std::string& xml) {
    std::unique_ptr<zRecord> record(new zRecord);
    EXPECT_EQ(zXML::ParseBuffer(1, record.get(), xml.c_str()), 0);
    return record;
}

// Two templates of one group, with text layers, colours and a picture
// layer that has children of its own.
const char* const kTemplates = R"(<scoreboards>
  <scoreboard unique_id="noi-blue-scoreboard" group="Blue Pipe" name="Basic" width="100" height="20">
    <image url="bar.png" rgb_team1="#FF0000" background_color="#00FF00">
      <image url="inner.png" rgb_team2="#0000FF"/>
    </image>
    <image url="plain.png" rgb_team2="#0000FF"/>
    <group><text text_id="1" font_id="7" justification="lv"/></group>
    <text text_id="3" font_id="9"/>
  </scoreboard>
  <scoreboard unique_id="two" group="Blue Pipe" name="Other" width="50" height="10">
    <text text_id="2"/>
  </scoreboard>
</scoreboards>)";

TEST(roScoreboardMerge, HueSaturationAndValueChangesRoundAwayFromZero) {
    struct Case {
        zColor from, to;
        int hue, saturation, value;
    };
    const Case cases[] = {
        {{255, 0, 0}, {255, 0, 0}, 0, 0, 0},
        {{255, 0, 0}, {255, 45, 0}, -349, 0, 0},  // the core library's red is 360 degrees
        {{255, 45, 0}, {255, 90, 0}, 11, 0, 0},   // 10.59 -> 21.18 degrees
        {{255, 90, 0}, {255, 45, 0}, -11, 0, 0},  // -10.59
        {{255, 88, 0}, {255, 44, 0}, -10, 0, 0},  // 20.71 -> 10.35
        {{255, 0, 45}, {255, 45, 0}, -339, 0, 0}, // 349.4 -> 10.6: not wrapped
        {{255, 0, 0}, {128, 0, 0}, 0, 0, -50},    // value 1 -> 0.502
        {{255, 0, 0}, {255, 128, 128}, 0, -50, 0},
    };
    for (const Case& c : cases) {
        const zRect change = roScoreboardVideoRenderer::calculateHSV(c.from, c.to);
        EXPECT_EQ(change.left, c.hue);
        EXPECT_EQ(change.top, c.saturation);
        EXPECT_EQ(change.right, c.value);
        EXPECT_EQ(change.bottom, 0);
    }
}

TEST(roScoreboardMerge, SettingsFillTheTemplatesTextsColoursStylesAndPicture) {
    std::unique_ptr<zRecord> templates = Parse(kTemplates);
    // Without "scoreboard_id" the blue scoreboard is used; an unknown id gives nothing.
    std::unique_ptr<zRecord> settings = Parse(R"(<settings v1="Home" v2="3" v3="Away" use_custom_image="1">
        <colors rgb_team2="#00FF00" background_color="#0000FF"/>
        <style><textstyle text_id="3" font_family="Serif" color="#102030"/></style>
        <text text_id="1935820361" text="/pictures/logo.png"/>
      </settings>)");
    std::unique_ptr<zRecord> merged(
        roScoreboardVideoRenderer::loadRecordFromSettings(templates.get(), *settings));
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->AsCString("unique_id", ""), "noi-blue-scoreboard");
    char buffer[64];
    // Texts: slot 1 lies deeper in the template; slot 2 has no layer here.
    zRecord* one = roScoreboardRecords::FindTextLayer(*merged, 1, false);
    zRecord* three = roScoreboardRecords::FindTextLayer(*merged, 3, false);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_STREQ(one->AsCString("text", "", &buffer), "Home");
    EXPECT_STREQ(three->AsCString("text", "", &buffer), "Away");
    EXPECT_EQ(roScoreboardRecords::FindTextLayer(*merged, 2, false), nullptr);
    // The style of slot 3 is copied on, and its family drops the template's font there only.
    EXPECT_STREQ(three->AsCString("font_family", "", &buffer), "Serif");
    EXPECT_FALSE(three->ExistsName("font_id"));
    EXPECT_STREQ(three->AsCString("_xml_tag", "", &buffer), "text");
    EXPECT_EQ(one->AsInt32("font_id", 0), 7);
    // Colours: the user's team 2 and background colours change the elements that carry them.
    const zRecord* bar = merged->Child(0);
    const zRecord* inner = bar->Child(0);
    const zRecord* plain = merged->Child(1);
    const zRect bgChange = roScoreboardVideoRenderer::calculateHSV(zColor(0, 255, 0), zColor(0, 0, 255));
    EXPECT_EQ(bar->AsRect("hsv", zRect()).left, bgChange.left);
    const zRect teamChange = roScoreboardVideoRenderer::calculateHSV(zColor(0, 0, 255), zColor(0, 255, 0));
    EXPECT_EQ(inner->AsRect("hsv", zRect()).left, teamChange.left);
    EXPECT_EQ(plain->AsRect("hsv", zRect()).left, teamChange.left);
    // The custom picture replaces the url of the direct picture child with children only.
    EXPECT_STREQ(bar->AsCString("url", "", &buffer), "/pictures/logo.png");
    EXPECT_STREQ(inner->AsCString("url", "", &buffer), "inner.png");
    EXPECT_STREQ(plain->AsCString("url", "", &buffer), "plain.png");

    // Without the switch the template's pictures stay; without a picture too.
    settings->SetBool("use_custom_image", false);
    merged.reset(roScoreboardVideoRenderer::loadRecordFromSettings(templates.get(), *settings));
    EXPECT_STREQ(merged->Child(0)->AsCString("url", "", &buffer), "bar.png");
    std::unique_ptr<zRecord> noPicture =
        Parse(R"(<settings use_custom_image="1" scoreboard_id="noi-blue-scoreboard"/>)");
    merged.reset(roScoreboardVideoRenderer::loadRecordFromSettings(templates.get(), *noPicture));
    EXPECT_STREQ(merged->Child(0)->AsCString("url", "", &buffer), "bar.png");
    EXPECT_FALSE(merged->Child(0)->ExistsName("hsv"));
    // A missing value shows as empty text.
    EXPECT_STREQ(roScoreboardRecords::FindTextLayer(*merged, 1, false)->AsCString("text", "x", &buffer), "");

    std::unique_ptr<zRecord> unknown = Parse(R"(<settings scoreboard_id="nobody"/>)");
    EXPECT_EQ(roScoreboardVideoRenderer::loadRecordFromSettings(templates.get(), *unknown), nullptr);
    EXPECT_EQ(roScoreboardVideoRenderer::loadRecordFromSettings(nullptr, *unknown), nullptr);
}

// The host's purse: fonts and the bundle's pictures.
class roScoreboardBundleTest : public testing::Test {
protected:
    void SetUp() override {
        resources.SetBasePaths((kBundle + "/images").c_str(), nullptr);
        pictures.reset(new eResourcePictures(&resources));
        purse.fontManager = &fonts;
        purse.resources = &resources;
        purse.resourcePictures = pictures.get();
        methods = new RecordingMethods;
        methods->AddRef();
        factory = EnterBundle("Tallyplate", methods, &purse);
        ASSERT_NE(factory, nullptr);
        group = new roBufferGroup2;
    }
    void TearDown() override {
        if (factory) factory->Release();
        group->Release();
        EXPECT_EQ(methods->RefCount(), 1);
        methods->Release();
    }
    zRecord NewSettings() {
        ro_source_description source{};
        zRecord settings;
        EXPECT_EQ(factory->CreateSourceConfigurationSettings(source, settings), 0);
        return settings;
    }
    // Pixels as 0xAARRGGBB words.
    static unsigned Pixel(roBuffer2* buffer, int x, int y) {
        unsigned word;
        std::memcpy(&word, buffer->GetStorage() + y * buffer->BytesPerRow() + 4 * x, 4);
        return word;
    }
    static bool Near(unsigned pixel, unsigned expected) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((pixel >> shift) & 0xFF),
                      b = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - b) > 3) return false;
        }
        return true;
    }
    static int Bright(roBuffer2* buffer, const zRect& area) {
        int count = 0;
        for (int y = area.top; y <= area.bottom; ++y)
            for (int x = area.left; x <= area.right; ++x) {
                const unsigned p = Pixel(buffer, x, y);
                count += ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0;
            }
        return count;
    }

    clFontManager fonts;
    eResources resources;
    std::unique_ptr<eResourcePictures> pictures;
    ePurse purse;
    RecordingMethods* methods = nullptr;
    roRendererFactory2* factory = nullptr;
    roBufferGroup2* group = nullptr;
};

TEST_F(roScoreboardBundleTest, ANewScoreboardGetsTheDefaultsAndAVideoOnlyDescription) {
    ro_factory_description description{};
    EXPECT_EQ(factory->GetDescription(description), 0);
    EXPECT_STREQ(description.factoryGUID, "8D90D246-7741-4033-B459-6227C1C59E28");
    EXPECT_EQ(description.userCanAdd, 1);
    EXPECT_STREQ(factory->Http_DirectoryName(), "scoreboard");
    EXPECT_TRUE(methods->announced.empty());

    ro_source_description source;
    std::memset(&source, 0x55, sizeof source);
    zRecord settings;
    EXPECT_EQ(factory->CreateSourceConfigurationSettings(source, settings), 0);
    EXPECT_EQ(std::strlen(source.uniqueID), 36u);
    EXPECT_STREQ(source.localizedDisplayName, "p_untitled_scoreboard");
    EXPECT_STREQ(source.groupGUID, "8D90D246-7741-4033-B459-6227C1C59E28");
    EXPECT_EQ(source.hasVideo, 1);
    EXPECT_EQ(source.hasAudio, 0);
    EXPECT_EQ(source.localizedDisplayName[254], 0); // the rest was cleared
    const char* expected[][2] = {{"title", "p_untitled_scoreboard"},
                                 {"scoreboard_id", "noi-metal-4"},
                                 {"group", "Metal Pipe"},
                                 {"name", "Basic"},
                                 {"v1", "p_home_"},
                                 {"v2", "0"},
                                 {"v3", "p_visitor_"},
                                 {"v4", "0"},
                                 {"v5", "p_field_1_"},
                                 {"v6", "p_field_2_"},
                                 {"v7", "p_field_3_"},
                                 {"v8", "p_field_4_"}};
    for (const auto& entry : expected)
        EXPECT_STREQ(settings.AsCString(entry[0], "(none)"), entry[1]) << entry[0];
    EXPECT_TRUE(settings.ExistsName("use_custom_image"));
    EXPECT_FALSE(settings.AsBool("use_custom_image", true));
    EXPECT_EQ(settings.VariableCount(), 13);
    EXPECT_EQ(settings.ChildCount(), 0);
    ro_source_description second{};
    zRecord other;
    factory->CreateSourceConfigurationSettings(second, other);
    EXPECT_STRNE(second.uniqueID, source.uniqueID);
}

TEST_F(roScoreboardBundleTest, TheRendererDrawsOncePerSettingsChange) {
    zRecord settings = NewSettings();
    settings.SetCString("v1", "HOME");
    settings.SetCString("v2", "");
    roRenderer2* renderer = nullptr;
    EXPECT_EQ(factory->CreateRendererFromSourceID("board-1", settings, static_cast<int>(z4CC("audo")), *group,
                                                  &renderer),
              -1);
    ASSERT_EQ(factory->CreateRendererFromSourceID("board-1", settings, static_cast<int>(z4CC("vido")), *group,
                                                  &renderer),
              0);
    roRenderer2* again = nullptr;
    ASSERT_EQ(factory->CreateRendererFromSourceID("board-1", zRecord(), static_cast<int>(z4CC("vido")),
                                                  *group, &again),
              0);
    EXPECT_EQ(again, renderer);
    again->Release();

    moMediaRecord format;
    EXPECT_EQ(renderer->OutputFormat(static_cast<int>(z4CC("vido")), format, 0), 0);
    EXPECT_EQ(format.Width(), 240);
    EXPECT_EQ(format.Height(), 60);
    EXPECT_EQ(static_cast<unsigned>(format.ColourSpace()), z4CC("rgba"));

    roBuffer2* first = nullptr;
    ASSERT_EQ(renderer->Cue(&first, ro_renderer_params{1000}), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 240);
    EXPECT_EQ(first->DirtiedTime(), 1000);
    // The panel's grey, the red team bar, and white text where team 1's name goes.
    EXPECT_EQ(Pixel(first, 200, 58) & 0xFFFFFF, 0x808080u);
    EXPECT_TRUE(Near(Pixel(first, 100, 25), 0xFFC81E1Eu)) << std::hex << Pixel(first, 100, 25);
    const int named = Bright(first, zRect(4, 2, 89, 27));
    EXPECT_GT(named, 20);
    EXPECT_EQ(Bright(first, zRect(90, 2, 117, 27)), 0); // the empty score
    // The same settings: the same buffer, one more reference.
    roBuffer2* second = nullptr;
    ASSERT_EQ(renderer->Cue(&second, ro_renderer_params{2000}), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->DirtiedTime(), 1000);
    second->Release();

    // New settings: a new picture, with the user's team colour and score.
    auto* colours = new zRecord("colors");
    colours->SetColor("rgb_team1", zColor(0x1E, 0x1E, 0xC8));
    settings.AddChild(colours);
    settings.SetCString("v1", "");
    settings.SetCString("v2", "42");
    zRecord out;
    EXPECT_EQ(renderer->ChangeConfigurationSettings(settings, 0, out), 0);
    roBuffer2* third = nullptr;
    ASSERT_EQ(renderer->Cue(&third, ro_renderer_params{3000}), 0);
    EXPECT_NE(third, first);
    EXPECT_EQ(third->DirtiedTime(), 3000);
    const unsigned bar = Pixel(third, 100, 25);
    EXPECT_GT(bar & 0xFF, 0xA0u) << std::hex << bar;         // blue now
    EXPECT_LT((bar >> 16) & 0xFF, 0x60u) << std::hex << bar; // not red
    EXPECT_TRUE(Near(Pixel(third, 100, 45), 0xFFC81E1Eu));   // team 2 keeps the template's
    EXPECT_EQ(Bright(third, zRect(4, 2, 89, 27)), 0);
    EXPECT_GT(Bright(third, zRect(90, 2, 117, 27)), 10);
    // The earlier picture is untouched.
    EXPECT_GT(Bright(first, zRect(4, 2, 89, 27)), 20);
    first->Release();
    third->Release();

    // Settings naming no template: nothing to draw.
    settings.SetCString("scoreboard_id", "nobody");
    EXPECT_EQ(renderer->ChangeConfigurationSettings(settings, 0, out), 0);
    roBuffer2* none = nullptr;
    EXPECT_EQ(renderer->Cue(&none, ro_renderer_params{4000}), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(renderer->OutputFormat(static_cast<int>(z4CC("vido")), format, 0), -1);
    renderer->Release();
}

// A temporary file's bytes.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int LeftoverPictures() {
    int count = 0;
    zString folder;
    zFileStream::GetTemporaryDirectory(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Str()))
        count += entry.path().filename().string().rfind("scoreboard_", 0) == 0;
    return count;
}

TEST_F(roScoreboardBundleTest, PictureRequestsAreAnsweredWithAPngThatFfprobeReads) {
    zRecord settings = NewSettings();
    const int before = LeftoverPictures();
    for (const char* path : {"image", "image.png?x=1"}) {
        zBuffer body;
        zString type;
        ASSERT_EQ(factory->Http_ProcessRequest(body, type, &settings, path), 0) << path;
        EXPECT_STREQ(type.Str(), "image/png");
        ASSERT_GT(body.GetSize(), 8u);
        const std::string file = std::filesystem::temp_directory_path() /
                                 ("ruvurer_scoreboard_probe_" + std::to_string(::getpid()) + ".png");
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(body.GetData()),
                      static_cast<std::streamsize>(body.GetSize()));
        }
        const std::string probe = file + ".txt";
        ASSERT_EQ(
            std::system(("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                         "-of csv=p=0 '" +
                         file + "' > '" + probe + "'")
                            .c_str()),
            0);
        EXPECT_EQ(Slurp(probe), "png,240,60\n");
        std::filesystem::remove(file);
        std::filesystem::remove(probe);
    }
    EXPECT_EQ(LeftoverPictures(), before); // the temporary files are gone
    zBuffer body;
    zString type;
    EXPECT_EQ(factory->Http_ProcessRequest(body, type, &settings, "imag"), -1);
    EXPECT_EQ(factory->Http_ProcessRequest(body, type, &settings, "thumbnail"), -1);
    EXPECT_EQ(factory->Http_ProcessRequest(body, type, nullptr, "image"), -1);
    settings.SetCString("scoreboard_id", "nobody");
    EXPECT_EQ(factory->Http_ProcessRequest(body, type, &settings, "image"), -1);
}

} // namespace
