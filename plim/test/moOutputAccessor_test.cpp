// Output records through their accessor: defaults missing and unbound, the
// setters, copies, lookups by output type, host and port from the URL, and
// the annotation texts.
#include "moOutputAccessor.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zString.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"

#include "BootedTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

namespace {

// One integer-like property: its getter, setter, the record id or name, and
// what the getter answers when the variable is missing and when unbound.
struct NumberRow {
    const char* what;
    std::function<long long(const moOutputAccessor&)> get;
    std::function<void(moOutputAccessor&, long long)> set;
    long long missing;
    long long unbound;
    long long sample;
};

std::vector<NumberRow> NumberRows() {
#define NUM(getter, setter, missing, unbound, sample)                                                        \
    NumberRow {                                                                                              \
#getter, [](const moOutputAccessor& a) { return static_cast<long long>(a.getter()); },           \
            [](moOutputAccessor& a, long long v) { a.setter(static_cast<decltype(a.getter())>(v)); },    \
            missing, unbound, sample           \
    }
    return {
        NUM(OutputType, SetOutputType, 0, 1, 2),
        NUM(OutputEnabled, SetOutputEnabled, 0, 0, 1),
        NUM(MilliTimeout, SetMilliTimeout, 0, 0, 3000),
        NUM(StreamingTransport, SetStreamingTransport, 0, 2, 7),
        NUM(StreamingAction, SetStreamingAction, 0, 0, 3),
        NUM(VideoDataPort, SetVideoDataPort, 5434, 5434, 6000),
        NUM(AudioDataPort, SetAudioDataPort, 5432, 5432, 6002),
        NUM(MulticastTTL, SetMulticastTTL, 15, 15, 64),
        NUM(GetWindowsMediaPullPort, SetWindowsMediaPullPort, 0, 0, 8080),
        NUM(GetMaxWMPullConnections, SetMaxWMPullConnections, 0, 0, 10),
        NUM(GetAutoRemovePushConnection, SetAutoRemovePushConnection, 1, 0, 0),
        NUM(AutoIncrementFileName, SetAutoIncrementFileName, 0, 0, 1),
        NUM(HintFile, SetHintFile, 0, 0, 1),
        NUM(IndexASFFile, SetIndexASFFile, 1, 1, 0),
        NUM(OutputUniqueID, SetOutputUniqueID, 0, 0, 0xFFFFFFF0LL),
        NUM(FlashStreamingDelay, SetFlashStreamingDelay, 0, 0, 2500),
    };
#undef NUM
}

struct TextRow {
    const char* what;
    std::function<const char*(const moOutputAccessor&)> get;
    std::function<void(moOutputAccessor&, const char*)> set;
};

std::vector<TextRow> TextRows() {
#define TXT(getter, setter)                                                                                  \
    TextRow {                                                                                                \
#getter, [](const moOutputAccessor& a) { return a.getter(); }, [](moOutputAccessor & a,              \
                                                                          const char* v) { a.setter(v); }    \
    }
    return {
        TXT(URL, SetURL),
        TXT(LocationOnServer, SetLocationOnServer),
        TXT(Username, SetUsername),
        TXT(Password, SetPassword),
        TXT(OutputBranding, SetOutputBranding),
        TXT(MulticastVideoAddress, SetMulticastVideoAddress),
        TXT(MulticastAudioAddress, SetMulticastAudioAddress),
        TXT(PresetName, SetPresetName),
        TXT(OutputDisplayGroupName, SetOutputDisplayGroupName),
        TXT(OutputDisplayName, SetOutputDisplayName),
        TXT(OutputGUID, SetOutputGUID),
        TXT(OutputSDKDescription, SetOutputSDKDescription),
    };
#undef TXT
}

// ---------------------------------------------------------------------------

TEST(OutputAccessor, UnboundAnswersDefaultsAndIgnoresSetters) {
    moOutputAccessor unbound;
    EXPECT_EQ(unbound.Record(), nullptr);
    for (const auto& row : NumberRows()) {
        SCOPED_TRACE(row.what);
        row.set(unbound, row.sample);
        EXPECT_EQ(row.get(unbound), row.unbound);
    }
    for (const auto& row : TextRows()) {
        SCOPED_TRACE(row.what);
        row.set(unbound, "value");
        EXPECT_EQ(row.get(unbound), nullptr);
    }
    zString host("unchanged");
    EXPECT_FALSE(unbound.GetHostname(host));
    EXPECT_STREQ(host.Str(), "unchanged");
    EXPECT_EQ(unbound.GetRTSPPort(), 554);
    EXPECT_FALSE(unbound.IsOutputBranding("x"));
    // Unbound reads as a file recording, so never an RTSP announce.
    EXPECT_FALSE(unbound.IsRTSPAnnounceTransport());
}

TEST(OutputAccessor, MissingDefaultsAndRoundTrips) {
    zRecord record;
    moOutputAccessor a(record);
    EXPECT_EQ(a.Record(), &record);
    for (const auto& row : NumberRows()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.get(a), row.missing);
        row.set(a, row.sample);
        EXPECT_EQ(row.get(a), row.sample);
    }
    for (const auto& row : TextRows()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.get(a), nullptr);
        std::string value = std::string(row.what) + " value, long enough to leave the variable";
        row.set(a, value.c_str());
        value[0] = '#'; // the record keeps its own copy
        ASSERT_NE(row.get(a), nullptr);
        EXPECT_EQ(std::string(row.get(a)),
                  std::string(row.what) + " value, long enough to leave the variable");
    }
}

TEST(OutputAccessor, StoredTypesAndIds) {
    zRecord record;
    moOutputAccessor a(&record);
    a.SetOutputType(2);
    a.SetHintFile(true);
    a.SetURL("rtsp://example.org/live");
    a.SetOutputUniqueID(0x80000001u);
    a.SetFlashStreamingDelay(3);
    a.SetOutputGUID("{guid}");
    EXPECT_EQ(record.VariableTypeByID(z4CC("mOyp")), zVariable::kInt32);
    EXPECT_EQ(record.VariableTypeByID(z4CC("moHf")), zVariable::kBool);
    EXPECT_EQ(record.VariableTypeByID(z4CC("mURL")), zVariable::kText);
    const unsigned int uniqueID = static_cast<unsigned int>(zStringID::ID("unique_id"));
    EXPECT_EQ(record.VariableTypeByID(uniqueID), zVariable::kInt32);
    EXPECT_EQ(record.AsInt32(uniqueID, 0), static_cast<int>(0x80000001u));
    EXPECT_EQ(a.OutputUniqueID(), 0x80000001u);
    EXPECT_EQ(record.AsInt32("flash_streaming_delay", 0), 3);
    EXPECT_STREQ(record.AsCString("output_guid", nullptr), "{guid}");
}

TEST(OutputAccessor, EnablingTagsTheRecord) {
    for (const bool enabled : {false, true}) {
        zRecord record;
        moOutputAccessor a(record);
        a.SetOutputEnabled(enabled);
        EXPECT_STREQ(record.AsCString(zRecord::kXMLTagID, nullptr), "output");
        EXPECT_EQ(a.OutputEnabled(), enabled);
        EXPECT_EQ(XML(record).rfind("<output ", 0), 0u) << XML(record);
    }
}

TEST(OutputAccessor, ConstRecordReads) {
    zRecord record;
    record.SetInt32(z4CC("mtra"), 6);
    record.SetInt32(z4CC("mOyp"), 2);
    const zRecord& view = record;
    const moOutputAccessor a(view);
    EXPECT_EQ(a.StreamingTransport(), 6);
    EXPECT_TRUE(a.IsRTSPAnnounceTransport());
    moOutputAccessor b;
    b.set(&view);
    EXPECT_EQ(b.Record(), &record);
}

TEST(OutputAccessor, BrandingAndAnnounceTransport) {
    zRecord record;
    moOutputAccessor a(record);
    EXPECT_FALSE(a.IsOutputBranding("acme"));
    a.SetOutputBranding("acme");
    EXPECT_TRUE(a.IsOutputBranding("acme"));
    EXPECT_FALSE(a.IsOutputBranding("Acme"));
    EXPECT_FALSE(a.IsOutputBranding("acme "));
    EXPECT_FALSE(a.IsOutputBranding(nullptr));

    const struct {
        int type;
        int transport;
        bool announce;
    } cases[] = {
        {2, 1, true},  {2, 2, true},  {2, 6, true},  {2, 3, false}, {2, 4, false},
        {2, 7, false}, {1, 6, false}, {1, 1, false}, {3, 2, false}, {0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.transport);
        a.SetOutputType(c.type);
        a.SetStreamingTransport(c.transport);
        EXPECT_EQ(a.IsRTSPAnnounceTransport(), c.announce);
    }
}

TEST(OutputAccessor, HostAndPortFromTheURL) {
    const struct {
        const char* url;
        bool hasHost;
        const char* host;
        int port;
    } cases[] = {
        {"rtsp://media.example.org:8554/live", true, "media.example.org", 8554},
        {"rtsp://media.example.org/live", true, "media.example.org", 554},
        {"rtsp://media.example.org:21/live", true, "media.example.org", 554},
        {"rtsp://media.example.org:0/live", true, "media.example.org", 554},
        {"rtmp://user:secret@push.example.net:1935/app", true, "push.example.net", 1935},
        {"media.example.org/live", true, "media.example.org", 554},
        {"media.example.org", true, "media.example.org", 554},
        {"10.0.0.5:7070/stream", true, "10.0.0.5", 7070},
        {"", false, nullptr, 554},
        {"/recordings/show.mov", false, nullptr, 554},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        zRecord record;
        moOutputAccessor a(record);
        a.SetURL(c.url);
        zString host("before");
        EXPECT_EQ(a.GetHostname(host), c.hasHost);
        EXPECT_STREQ(host.Str(), c.hasHost ? c.host : "before");
        EXPECT_EQ(a.GetRTSPPort(), c.port);
    }
    zRecord noURL;
    moOutputAccessor a(noURL);
    zString host;
    EXPECT_FALSE(a.GetHostname(host));
    EXPECT_EQ(a.GetRTSPPort(), 554);
}

TEST(OutputAccessor, FindOutputForType) {
    zRecord outputs("outputs");
    moOutputAccessor out;
    EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, out, 2, false), -1023);
    EXPECT_EQ(out.Record(), nullptr);
    EXPECT_EQ(outputs.ChildCount(), 0);

    ASSERT_EQ(moOutputAccessor::FindOutputForType(outputs, out, 2, true), 0);
    ASSERT_EQ(outputs.ChildCount(), 1);
    EXPECT_EQ(out.Record(), outputs.Child(0));
    EXPECT_EQ(out.OutputType(), 2);
    EXPECT_EQ(out.Record()->Parent(), &outputs);
    out.SetURL("rtsp://a/b");

    moOutputAccessor again;
    EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, again, 2, true), 0);
    EXPECT_EQ(outputs.ChildCount(), 1);
    EXPECT_EQ(again.Record(), out.Record());

    // Appended last; the first of a type wins.
    auto* file = new zRecord();
    file->SetInt32(z4CC("mOyp"), 1);
    outputs.AddChild(file, 0);
    auto* second = new zRecord();
    second->SetInt32(z4CC("mOyp"), 1);
    outputs.AddChild(second);
    EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, again, 1, false), 0);
    EXPECT_EQ(again.Record(), file);
    EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, again, 7, true), 0);
    EXPECT_EQ(outputs.ChildCount(), 4);
    EXPECT_EQ(outputs.Child(3), again.Record());
    // A child without a type counts as type 0.
    outputs.AddChild(new zRecord(), 0);
    EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, again, 0, false), 0);
    EXPECT_EQ(again.Record(), outputs.Child(0));
}

TEST(OutputAccessor, Assignments) {
    zRecord source("output");
    source.set_id(9);
    source.SetInt32(z4CC("mOyp"), 2);
    source.SetCString(z4CC("mURL"), "rtsp://host/x");
    source.AddChild(new zRecord("child"));
    zRecord target;
    target.SetInt32(z4CC("mAMT"), 99);

    moOutputAccessor unbound;
    unbound = source; // nothing to copy into
    EXPECT_EQ(unbound.Record(), nullptr);

    moOutputAccessor a(target);
    a = source;
    EXPECT_EQ(a.Record(), &target);
    EXPECT_EQ(target.RecordID(), 9);
    EXPECT_EQ(a.OutputType(), 2);
    EXPECT_EQ(a.MulticastTTL(), 15);
    EXPECT_EQ(target.ChildCount(), 1);
    EXPECT_EQ(XML(target), XML(source));
    a = target; // the same record: unchanged
    EXPECT_EQ(XML(target), XML(source));

    zRecord other;
    moOutputAccessor b(other);
    b.SetStreamingTransport(4);
    a = b;
    EXPECT_EQ(a.Record(), &target);
    EXPECT_EQ(a.StreamingTransport(), 4);
    EXPECT_EQ(a.URL(), nullptr);
    EXPECT_EQ(target.ChildCount(), 0);

    // Unbound on either side: nothing happens.
    b = unbound;
    EXPECT_EQ(b.StreamingTransport(), 4);
    unbound = b;
    EXPECT_EQ(unbound.Record(), nullptr);

    // Copy construction is another view of the same record.
    moOutputAccessor view(a);
    EXPECT_EQ(view.Record(), &target);
}

TEST(OutputAccessor, PrintShowsNothing) {
    zRecord record;
    moOutputAccessor a(record);
    a.SetPassword("s3cret-password");
    a.SetUsername("someone");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.Print();
    moOutputAnnotations(record).Print();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("s3cret"), std::string::npos);
    EXPECT_EQ(err.find("s3cret"), std::string::npos);
    // Stored as it is: the writers read it from the record.
    EXPECT_STREQ(a.Password(), "s3cret-password");
}

// ---------------------------------------------------------------------------

TEST(OutputAnnotations, TextsDefaultsAndCopies) {
    moOutputAnnotations unbound;
    unbound.SetTitle("t");
    EXPECT_EQ(unbound.Title(), nullptr);
    EXPECT_EQ(unbound.Copyright(), nullptr);

    zRecord record;
    moOutputAnnotations a(record);
    EXPECT_EQ(a.Title(), nullptr);
    EXPECT_EQ(a.Author(), nullptr);
    EXPECT_EQ(a.Info(), nullptr);
    EXPECT_EQ(a.Copyright(), nullptr);
    a.SetTitle("Evening show");
    a.SetAuthor("Studio B");
    a.SetInfo("Live from the hall");
    a.SetCopyright("(c) the station");
    EXPECT_STREQ(a.Title(), "Evening show");
    EXPECT_STREQ(a.Author(), "Studio B");
    EXPECT_STREQ(a.Info(), "Live from the hall");
    EXPECT_STREQ(a.Copyright(), "(c) the station");
    EXPECT_STREQ(record.AsCString(z4CC("mMTi"), nullptr), "Evening show");
    EXPECT_STREQ(record.AsCString(z4CC("mMAu"), nullptr), "Studio B");
    EXPECT_STREQ(record.AsCString(z4CC("mMIn"), nullptr), "Live from the hall");
    EXPECT_STREQ(record.AsCString(z4CC("mMCo"), nullptr), "(c) the station");

    zRecord copyRecord;
    moOutputAnnotations b(copyRecord);
    b = a;
    EXPECT_STREQ(b.Author(), "Studio B");
    a.SetAuthor("changed");
    EXPECT_STREQ(b.Author(), "Studio B");
    b = record;
    EXPECT_STREQ(b.Author(), "changed");
    b = unbound;
    EXPECT_STREQ(b.Author(), "changed");
}

TEST(OutputNames, RegisteredBothWays) {
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"musr", "output_username"},
        {"mpas", "output_password"},
        {"mloc", "output_location"},
        {"mtmO", "output_nettimeout"},
        {"mtra", "output_transport"},
        {"mURL", "output_url"},
        {"mOyp", "output_type"},
        {"mObr", "output_branding"},
        {"mOen", "output_enabled"},
        {"mSSa", "output_streamingaction"},
        {"mVdP", "output_videodataport"},
        {"mAdP", "output_audiodataport"},
        {"mMTi", "output_title"},
        {"mMIn", "output_info"},
        {"mMCo", "output_copyright"},
        {"mMAu", "output_author"},
        {"mPRS", "output_presetname"},
        {"mWMp", "output_wm_pull_port"},
        {"mWpC", "output_wm_pull_connections"},
        {"mWaR", "output_wm_push_auto_remove"},
        {"mAiF", "output_autoinfilename"},
        {"moHf", "output_hintfile"},
        {"mWIf", "output_index_asf"},
        {"moGN", "output_display_group_name"},
        {"moDN", "output_display_name"},
        {"aDCr", "avc_decoder_config_record"},
    };
    zStringID* ids = zStringID::Default();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int id = (static_cast<unsigned int>(static_cast<unsigned char>(c.id[0])) << 24) |
                                (static_cast<unsigned int>(static_cast<unsigned char>(c.id[1])) << 16) |
                                (static_cast<unsigned int>(static_cast<unsigned char>(c.id[2])) << 8) |
                                static_cast<unsigned int>(static_cast<unsigned char>(c.id[3]));
        EXPECT_EQ(static_cast<unsigned int>(ids->IDForString(c.name, true)), id);
        EXPECT_STREQ(ids->StringForID(static_cast<int>(id), nullptr), c.name);
    }
    // A record written as XML names its output variables.
    zRecord record;
    moOutputAccessor a(record);
    a.SetOutputEnabled(true);
    a.SetVideoDataPort(6000);
    const std::string text = XML(record);
    EXPECT_NE(text.find("output_enabled=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("output_videodataport=\"6000\""), std::string::npos) << text;
}

} // namespace
