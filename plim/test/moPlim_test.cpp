// The output library's boot: the names of the media variables, their use in
// XML, and a clean shut-down.
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moPlim.h"
#include "moReplayManifest.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"

#include "BootedTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

namespace {

TEST(PlimBoot, MediaNamesBothWays) {
    const struct {
        unsigned int id;
        const char* name;
    } cases[] = {
        {z4CC("momp"), "compressed"},
        {z4CC("type"), "type"},
        {z4CC("tmsc"), "timescale"},
        {z4CC("dura"), "duration"},
        {z4CC("mtim"), "time"},
        {z4CC("mqua"), "quality"},
        {z4CC("mwid"), "mo_width"},
        {z4CC("mhei"), "mo_height"},
        {z4CC("mbpr"), "bpr"},
        {z4CC("mcol"), "colourspace"},
        {z4CC("mycm"), "ycbcr_matrix"},
        {z4CC("mfps"), "fps"},
        {z4CC("mdiR"), "display_rect"},
        {z4CC("moSQ"), "mo:sq_pixel_width"},
        {z4CC("moSH"), "mo:sq_pixel_height"},
        {z4CC("msmr"), "samplerate"},
        {z4CC("mcha"), "channels"},
        {z4CC("mbps"), "bps"},
        {z4CC("mtbr"), "target_bit_rate"},
        {z4CC("mlbr"), "limit_bit_rate"},
        {z4CC("mpro"), "profile"},
        {z4CC("mvid"), "video_tracks"},
        {z4CC("maut"), "audio_tracks"},
        {z4CC("mvit"), "still_image_tracks"},
        {z4CC("mVMA"), "multicast_video_address"},
        {z4CC("mAMA"), "multicast_audio_address"},
        {z4CC("mAMT"), "multicast_ttl"},
        {z4CC("mcon"), "codecname"},
        {z4CC("mseq"), "sequence"},
        {z4CC("mleq"), "live_sequence"},
        {z4CC("mkeq"), "key_sequence"},
        {z4CC("mena"), "mo_enabled"},
    };
    zStringID* ids = zStringID::Default();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<unsigned int>(ids->IDForString(c.name, true)), c.id);
        EXPECT_STREQ(ids->StringForID(static_cast<int>(c.id), nullptr), c.name);
    }
    // The named constants users write are the same ids.
    EXPECT_EQ(kMoWidth, z4CC("mwid"));
    EXPECT_EQ(kMoEnabled, z4CC("mena"));
    EXPECT_EQ(static_cast<unsigned int>(ids->IDForString("output_password", true)), z4CC("mpas"));
    EXPECT_EQ(static_cast<unsigned int>(ids->IDForString("output_title", true)), z4CC("mMTi"));
    // Registering again changes nothing.
    moPlim::string_defines();
    EXPECT_EQ(static_cast<unsigned int>(ids->IDForString("mo_width", true)), kMoWidth);
}

TEST(PlimBoot, MediaRecordAsXMLUsesTheNames) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetCString(zXML::kTagID, "video");
    format.SetInt32(kMoWidth, 1280);
    format.SetInt64(kMoTimescale, 3000);
    format.SetBool(kMoEnabled, true);
    zBuffer buffer;
    ASSERT_EQ(zXML::RecordToBuffer(buffer, format, zXML::kAttributes), 0);
    const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    EXPECT_NE(text.find("<video "), std::string::npos) << text;
    EXPECT_NE(text.find(" mo_width=\"1280\""), std::string::npos) << text;
    EXPECT_NE(text.find(" type=\"1986618479\""), std::string::npos) << text;
    EXPECT_NE(text.find(" timescale=\"3000\""), std::string::npos) << text;
    EXPECT_NE(text.find(" mo_enabled="), std::string::npos) << text;

    // And read back by name into the cached members.
    moMediaRecord back;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &back, "<video mo_width=\"640\" mo_height=\"360\"/>"), 0);
    EXPECT_EQ(back.Width(), 640);
    EXPECT_EQ(back.Height(), 360);
}

TEST(PlimBoot, ThreadUsageHooksAreHarmless) {
    moPlim::boot_Module();
    moPlim::BeginThreadUsage();
    moPlim::EndThreadUsage();
    EXPECT_EQ(moPlim::kCode, static_cast<int>(z4CC("plim")));
}

TEST(PlimBootDeathTest, ShutdownRunsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zBoot::Shutdown();
            // Stopping the registry twice, or starting it afresh, is safe.
            moReplayManifest::Shutdown();
            moReplayManifest::Startup();
            moReplayManifest::Shutdown();
            std::fprintf(stderr, "stopped\n");
            // This process never reaches the environment's tear-down.
            std::exit(std::system(("rm -rf '" + g_dir + "'").c_str()) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "stopped");
}

} // namespace
