// The rules every destination shares and those of RTMP destinations: which
// output records and presets belong to them, and when a record is complete.
#include <gtest/gtest.h>

#include "bEncoderFormat.h"
#include "ePurse.h"
#include "gxEncoderPresets.h"
#include "gxRtmpDestination.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zString.h"

#include <string>
#include <vector>

namespace {

class Rtmp : public gxRtmpDestination {
public:
    explicit Rtmp(ePurse& purse) : gxRtmpDestination(purse) {}
    const char* DestinationName() override { return "Server"; }
    const char* DestinationBrand() override { return "Server Brand"; }
    int DestinationType() override { return 2; }
    int FormatType() const override { return kEncoderFormatFlash; }
    const char* AffiliateID() override { return "RTMP_TEST"; }
    const char* HelpPageSection() override { return ""; }
    void SetGlassSettings(const zRecord&) override {}
    void GetGlassSettings(zRecord&) override {}
    bool GenerateGUIStatusLine(zString&) override { return false; }
};

std::vector<std::string> gOpened;

gxEncoderFormatPreset* preset(bEncoderFormat* format, const char* codec) {
    if (codec) format->GetVideoFormat(0)->SetCodecName(codec);
    return new gxEncoderFormatPreset(format);
}

} // namespace

TEST(gxDestination, RecordsBelongByBrandingAndCompleteRecordsNeedAPresetAURLAndAStream) {
    ePurse purse;
    Rtmp d(purse);
    zRecord record;
    moOutputAccessor output(record);
    EXPECT_TRUE(d.SupportsSettings(output, gxDestination::kModeAny));
    EXPECT_FALSE(d.SupportsSettings(output, gxDestination::kModeBranded));
    EXPECT_FALSE(d.SupportsSettings(output, 0)); // empty branding is not ours
    output.SetOutputBranding("server brand");
    EXPECT_FALSE(d.SupportsSettings(output, 0)) << "brands compare with case";
    output.SetOutputBranding("Server Brand");
    EXPECT_TRUE(d.SupportsSettings(output, gxDestination::kModeBranded));

    struct Case {
        const char* url;
        const char* stream;
        const char* presetName;
        bool complete;
    } cases[] = {
        {"rtmp://host.invalid/live", "cam", "720p", true},
        {"rtmp://host.invalid/", "cam", "720p", false}, // scheme and host only
        {"rtmp://host.invalid/live", "", "720p", false},
        {"rtmp://host.invalid/live", nullptr, "720p", false},
        {"rtmp://host.invalid/live", "cam", "", false},
        {"rtmp:host/app", "cam", "720p", false},
        {"rtmp:////host//app//", "cam", "720p", true},
        {nullptr, "cam", "720p", false},
    };
    for (const Case& c : cases) {
        zRecord r;
        moOutputAccessor o(r);
        o.SetOutputBranding("Server Brand");
        if (c.url) o.SetURL(c.url);
        if (c.stream) o.SetLocationOnServer(c.stream);
        o.SetPresetName(c.presetName);
        EXPECT_EQ(d.FullyConfigured(o), c.complete)
            << (c.url ? c.url : "(none)") << " " << (c.stream ? c.stream : "");
    }
    const std::string longURL = "rtmp://host/app/" + std::string(2100, 'x');
    EXPECT_FALSE(gxRtmpDestination::IsCompleteURL(longURL.c_str()));

    zString summary;
    output.SetOutputDisplayGroupName("Group");
    output.SetOutputDisplayName("Name");
    EXPECT_TRUE(d.GenerateDestinationSummaryString(summary, "", output, nullptr, false));
    EXPECT_STREQ(summary.Str(), "Group: Name");
}

TEST(gxDestination, RtmpPresetsNeedAStreamingCodecAndCommandsOpenAddresses) {
    ePurse purse;
    Rtmp d(purse);
    struct Case {
        gxEncoderFormatPreset* preset;
        bool supported;
    } cases[] = {
        {preset(new bEncoderFormatFlash, "h.264"), true}, {preset(new bEncoderFormatFlash, "X264"), true},
        {preset(new bEncoderFormatFlash, "vp6"), true},   {preset(new bEncoderFormatFlash, "ProRes"), false},
        {preset(new bEncoderFormatQt, "H.264"), false}, // another format type
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.SupportsPreset(c.preset), c.supported)
            << c.preset->GetFormat()->GetVideoFormat(0)->CodecName();
        delete c.preset;
    }
    EXPECT_FALSE(d.SupportsPreset(nullptr));
    EXPECT_TRUE(d.SupportsStreamDelay());
    EXPECT_EQ(d.GetDataGlass(), &d);

    gxDestination::SetURLOpener([](const char* url) {
        gOpened.push_back(url);
        return 0;
    });
    EXPECT_TRUE(d.HandleDestinationCommand("cmd_open_url;https://help.invalid/a?b=c"));
    EXPECT_FALSE(d.HandleDestinationCommand("cmd_open_url"));
    EXPECT_FALSE(d.HandleDestinationCommand(nullptr));
    gxDestination::SetURLOpener(nullptr);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], "https://help.invalid/a?b=c");
}
