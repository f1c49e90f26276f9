// The QuickTime streaming and record-to-disk settings glasses: the records
// they claim, their defaults, the summaries and what the user types.
#include "gxDestinationTestSupport.h"

#include "bEncoderFormat.h"
#include "eFilePanel.h"
#include "ePurse.h"
#include "QtStreamingDestinationGlass.h"
#include "RecordToDiskDestinationGlass.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <string>

namespace {

const char kUnicastViews[] =
    R"(<eView name="root"><eTextField name="output_unicast_address"/>)"
    R"(<eTextField name="enc_video_port"/><eTextField name="enc_audio_port"/></eView>)";
const char kMulticastViews[] =
    R"(<eView name="root"><eTextField name="output_multi_address_video"/>)"
    R"(<eTextField name="output_multi_address_audio"/><eTextField name="output_multi_address_v_port"/>)"
    R"(<eTextField name="output_multi_address_a_port"/><eTextField name="output_multi_ttl"/></eView>)";
const char kDiskViews[] = R"(<eView name="root"><eTextField name="output_local_file"/>)"
                          R"(<eCheckBox name="output_auto_increment"/></eView>)";

class GlassTest : public testing::Test, public destination_test::GlassWindowHost {};

zRecord output_with(int type, int transport, const char* url, const char* stream) {
    zRecord r;
    moOutputAccessor o(r);
    o.SetOutputType(type);
    o.SetStreamingTransport(transport);
    if (url) o.SetURL(url);
    if (stream) o.SetLocationOnServer(stream);
    return r;
}

} // namespace

TEST(QtStreamingDestinationUtils, AddressesTransportsAndSummaries) {
    std::srand(7);
    for (int i = 0; i < 2000; ++i) {
        zString address;
        QtStreamingDestinationUtils::GenerateMulticastAddress(address);
        int a, b, c, d;
        ASSERT_EQ(std::sscanf(address.Str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4) << address.Str();
        ASSERT_TRUE(a >= 224 && a <= 238) << address.Str();
        ASSERT_TRUE(b >= 0 && b <= 254 && c >= 0 && c <= 254) << address.Str();
        ASSERT_TRUE(d >= 1 && d <= 254) << address.Str();
    }
    const struct {
        int index;
        bool flag;
        int transport;
    } transports[] = {{0, false, 1}, {0, true, 2}, {1, false, 6}, {2, true, 3}, {3, false, 4}};
    for (const auto& t : transports) {
        zRecord r;
        moOutputAccessor o(r);
        QtStreamingDestinationUtils::SetTransport(o, t.index, t.flag);
        EXPECT_EQ(o.StreamingTransport(), t.transport) << t.index;
    }

    const struct {
        int type, transport;
        const char* url;
        const char* stream;
        const char* summary;
    } cases[] = {
        {2, 1, "10.0.0.5", "show", "rtsp://10.0.0.5/show.sdp"},
        {2, 2, "10.0.0.5", "show.sdp", "rtsp://10.0.0.5/show.sdp"},
        {2, 1, "10.0.0.5", "", "rtsp://10.0.0.5/"},
        {2, 1, "host.sdp.invalid", "show", "rtsp://host.sdp.invalid/show"}, // the whole text is looked at
        {2, 3, "10.0.0.9", nullptr, "unicast://10.0.0.9"},
        {2, 9, "x", nullptr, "Unknown transport"},
        {1, 3, "/movies/out.mp4", nullptr, "/movies/out.mp4"},
        {4, 3, "x", nullptr, "Unknown Transport"},
    };
    for (const auto& c : cases) {
        zRecord r = output_with(c.type, c.transport, c.url, c.stream);
        zString summary;
        QtStreamingDestinationUtils::GenerateSummaryString(moOutputAccessor(r), summary);
        EXPECT_STREQ(summary.Str(), c.summary);
    }
    zRecord multicast = output_with(2, 4, nullptr, nullptr);
    moOutputAccessor m(multicast);
    zString summary("unchanged");
    QtStreamingDestinationUtils::GenerateSummaryString(m, summary);
    EXPECT_STREQ(summary.Str(), "unchanged");
    m.SetMulticastAudioAddress("230.1.2.3");
    QtStreamingDestinationUtils::GenerateSummaryString(m, summary);
    EXPECT_STREQ(summary.Str(), "multicast://230.1.2.3");
    m.SetMulticastVideoAddress("231.1.2.3");
    QtStreamingDestinationUtils::GenerateSummaryString(m, summary);
    EXPECT_STREQ(summary.Str(), "multicast://231.1.2.3");
}

TEST_F(GlassTest, QuickTimeGlassesClaimTheirTransportAndEditPortsAndAddresses) {
    auto* unicast = Open(new QtUnicastDestinationGlass(*Purse()), kUnicastViews);
    ePurse purse;
    QtMulticastDestinationGlass multicast(purse);
    zRecord foreign = output_with(2, 3, "10.0.0.1", "s");
    moOutputAccessor(foreign).SetOutputBranding("Someone else");
    EXPECT_TRUE(unicast->SupportsSettings(moOutputAccessor(foreign), 1));
    EXPECT_FALSE(multicast.SupportsSettings(moOutputAccessor(foreign), 2));
    zRecord four = output_with(2, 4, "", nullptr);
    EXPECT_TRUE(multicast.SupportsSettings(moOutputAccessor(four), 1));
    EXPECT_FALSE(unicast->SupportsSettings(moOutputAccessor(four), 1));
    // Complete: a preset and an address (multicast: both group addresses too).
    moOutputAccessor(four).SetPresetName("qt");
    EXPECT_FALSE(multicast.FullyConfigured(moOutputAccessor(four)));
    moOutputAccessor(four).SetURL("10.0.0.2");
    moOutputAccessor(four).SetMulticastVideoAddress("230.0.0.1");
    EXPECT_FALSE(multicast.FullyConfigured(moOutputAccessor(four)));
    moOutputAccessor(four).SetMulticastAudioAddress("230.0.0.2");
    EXPECT_TRUE(multicast.FullyConfigured(moOutputAccessor(four)));

    // Defaults: unicast with a stream description name and group addresses.
    zRecord defaults;
    unicast->GetGlassSettings(defaults);
    moOutputAccessor d(defaults);
    EXPECT_EQ(d.StreamingTransport(), 3);
    EXPECT_STREQ(d.LocationOnServer(), "my_stream.sdp");
    EXPECT_STREQ(d.OutputBranding(), "Quicktime Unicast Brand");
    EXPECT_STREQ(d.OutputDisplayGroupName(), "p_output_qt_streaming_group");
    ASSERT_NE(d.MulticastVideoAddress(), nullptr);

    // A record of another transport leaves the settings alone.
    zRecord other = output_with(2, 4, "elsewhere", "x");
    unicast->SetGlassSettings(other);
    EXPECT_STRNE(moOutputAccessor(unicast->Settings()).URL(), "elsewhere");
    zRecord mine = output_with(2, 3, "192.0.2.7", "cam.sdp");
    moOutputAccessor(mine).SetVideoDataPort(6000);
    unicast->SetGlassSettings(mine);
    EXPECT_STREQ(View("output_unicast_address")->AsCString(kText, ""), "192.0.2.7");
    EXPECT_EQ(View("enc_video_port")->AsInt32(kText, 0), 6000);
    EXPECT_EQ(View("enc_audio_port")->AsInt32(kText, 0), 5432);
    changes_seen();
    UserEdits("enc_audio_port", [](eView& v) { v.SetCString(kText, "70x0", 1); });
    EXPECT_EQ(moOutputAccessor(unicast->Settings()).AudioDataPort(), 0) << "not a number";
    UserEdits("enc_audio_port", [](eView& v) { v.SetCString(kText, "7002", 1); });
    EXPECT_EQ(moOutputAccessor(unicast->Settings()).AudioDataPort(), 7002);
    EXPECT_EQ(moOutputAccessor(unicast->Settings()).VideoDataPort(), 6000);
    EXPECT_GE(changes_seen(), 2);
    zString line;
    EXPECT_TRUE(unicast->GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "unicast://192.0.2.7");
}

TEST_F(GlassTest, MulticastGlassShowsDefaultsAndMakesNewAddresses) {
    auto* glass = Open(new QtMulticastDestinationGlass(*Purse()), kMulticastViews);
    zRecord record = output_with(2, 4, "10.0.0.3", nullptr);
    glass->SetGlassSettings(record);
    EXPECT_STREQ(View("output_multi_address_video")->AsCString(kText, "x"), "");
    EXPECT_STREQ(View("output_multi_address_v_port")->AsCString(kText, ""), "5434");
    EXPECT_STREQ(View("output_multi_address_a_port")->AsCString(kText, ""), "5432");
    EXPECT_STREQ(View("output_multi_ttl")->AsCString(kText, ""), "15");
    UserEdits("output_multi_ttl", [](eView& v) { v.SetCString(kText, "64", 1); });
    EXPECT_EQ(moOutputAccessor(glass->Settings()).MulticastTTL(), 64);
    changes_seen();
    ASSERT_TRUE(glass->HandleCommand("cmd_generate_multicast_ip"));
    EXPECT_EQ(changes_seen(), 1);
    const std::string video = View("output_multi_address_video")->AsCString(kText, "");
    EXPECT_EQ(video, moOutputAccessor(glass->Settings()).MulticastVideoAddress());
    EXPECT_EQ(video.rfind("2", 0), 0u);
    zRecord back;
    glass->GetGlassSettings(back);
    EXPECT_EQ(moOutputAccessor(back).StreamingTransport(), 4);
}

TEST_F(GlassTest, RecordersClaimByPresetAndPathAndCompleteChosenNames) {
    ePurse purse;
    RecordToDiskMP4DestinationGlass mp4(purse);
    RecordToDiskMOVDestinationGlass mov(purse);
    zRecord created;
    mp4.CreateEmptyDestinationRecord(created);
    moOutputAccessor c(created);
    EXPECT_EQ(c.OutputType(), 1);
    EXPECT_TRUE(c.AutoIncrementFileName());
    EXPECT_TRUE(std::string(c.URL()).size() >= 12 &&
                std::string(c.URL()).substr(std::string(c.URL()).size() - 12) == "MyStream.mp4")
        << c.URL();
    EXPECT_STREQ(c.OutputBranding(), "Record To Disk MP4 Brand");

    // Presets by codec; a record whose preset the store does not know belongs to both.
    gxEncoderFormatPreset h264(new bEncoderFormatFlash), prores(new bEncoderFormatFlash),
        qt(new bEncoderFormatQt);
    h264.GetFormat()->GetVideoFormat(0)->SetCodecName("x264");
    prores.GetFormat()->GetVideoFormat(0)->SetCodecName("ProRes");
    EXPECT_TRUE(mp4.SupportsPreset(&h264));
    EXPECT_FALSE(mp4.SupportsPreset(&prores));
    EXPECT_TRUE(mov.SupportsPreset(&prores));
    EXPECT_FALSE(mov.SupportsPreset(&h264));
    EXPECT_FALSE(mp4.SupportsPreset(&qt));
    zRecord file = output_with(1, 2, "/tmp/show.mp4", nullptr);
    moOutputAccessor(file).SetPresetName("no such preset anywhere");
    EXPECT_TRUE(mp4.SupportsSettings(moOutputAccessor(file), 1));
    EXPECT_TRUE(mov.SupportsSettings(moOutputAccessor(file), 1));
    moOutputAccessor(file).SetURL("rtmp://host/app");
    EXPECT_FALSE(mp4.SupportsSettings(moOutputAccessor(file), 1));
    zRecord noPath = output_with(1, 2, nullptr, nullptr);
    EXPECT_FALSE(mp4.SupportsSettings(moOutputAccessor(noPath), 2));

    const struct {
        const char* chosen;
        const char* stored;
    } names[] = {{"/m/take", "/m/take.mp4"},
                 {"/m/take.", "/m/take.mp4"},
                 {"/m/take.mov", "/m/take.mov"},
                 {"/m.d/take", "/m.d/take.mp4"}};
    for (const auto& n : names)
        EXPECT_EQ(RecordToDiskDestinationGlass::WithExtension(n.chosen, "mp4"), n.stored);
}

TEST_F(GlassTest, RecorderViewsAndTheSavePanelsAnswer) {
    auto* glass = Open(new RecordToDiskMP4DestinationGlass(*Purse()), kDiskViews);
    zRecord record = output_with(1, 2, "/videos/show.mp4", nullptr);
    moOutputAccessor(record).SetAutoIncrementFileName(false);
    glass->SetGlassSettings(record);
    EXPECT_STREQ(View("output_local_file")->AsCString(kText, ""), "/videos/show.mp4");
    EXPECT_FALSE(View("output_auto_increment")->AsBool(kValue, true));
    UserEdits("output_auto_increment", [](eView& v) { v.SetBool(kValue, true, 1); });
    EXPECT_TRUE(moOutputAccessor(glass->Settings()).AutoIncrementFileName());
    UserEdits("output_local_file", [](eView& v) { v.SetCString(kText, "", 1); });
    const std::string fallback = moOutputAccessor(glass->Settings()).URL();
    EXPECT_EQ(fallback.substr(fallback.size() - 12), "MyStream.mp4");

    changes_seen();
    zRecord reply;
    eFilePanelRecord::AppendFile(reply, "/videos/next");
    EXPECT_TRUE(glass->handle_Default(RecordToDiskDestinationGlass::kSaveReply, &reply, nullptr, nullptr));
    EXPECT_STREQ(moOutputAccessor(glass->Settings()).URL(), "/videos/next.mp4");
    EXPECT_STREQ(View("output_local_file")->AsCString(kText, ""), "/videos/next.mp4");
    EXPECT_EQ(changes_seen(), 1);
    zRecord none;
    EXPECT_TRUE(glass->handle_Default(RecordToDiskDestinationGlass::kSaveReply, &none, nullptr, nullptr));
    EXPECT_STREQ(moOutputAccessor(glass->Settings()).URL(), "/videos/next.mp4");
    zString line;
    EXPECT_TRUE(glass->GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "/videos/next.mp4");
}
