// The video service's client against a loopback server that plays the
// service: the loading chain with its paging and flattening, failures of
// every listing, creating broadcasts with their streams, starting and
// stopping, the channel, and the texts the client builds.
#include "vidmoor_test_support.h"

#include "bJSON.h"
#include "gxVidmoorAPIStructure.h"

#include <string>
#include <vector>

namespace {

using vidmoor_test::ServiceServer;
using vidmoor_test::TestClient;

std::string broadcast(const std::string& id, const char* life = "ready", const char* bound = nullptr,
                      bool ended = false, bool monitor = true) {
    std::string s = R"({"kind":"vidmoor#liveBroadcast","id":")" + id + R"(","snippet":{"title":"Show )" + id +
                    R"(","description":"About )" + id + R"(","scheduledStartTime":"2030-01-02T10:00:00Z")";
    if (ended) s += R"(,"actualEndTime":"2030-01-02T11:00:00Z")";
    s += R"(},"status":{"lifeCycleStatus":")" + std::string(life) +
         R"(","privacyStatus":"unlisted"},"contentDetails":{)";
    if (bound) s += R"("boundStreamId":")" + std::string(bound) + R"(",)";
    s += R"("monitorStream":{"enableMonitorStream":)" + std::string(monitor ? "true" : "false") + "}}}";
    return s;
}

std::string stream(const std::string& id, const char* format, const char* name, bool mine = true) {
    std::string s = R"({"kind":"vidmoor#liveStream","id":")" + id + R"(","mine":)" +
                    (mine ? "true" : "false") +
                    R"(,"snippet":{"title":"t","description":"d"},"cdn":{"format":")" + format +
                    R"(","ingestionType":"rtmp","ingestionInfo":{"ingestionAddress":"rtmp://in.example/)" +
                    id + R"(","backupIngestionAddress":"rtmp://backup.example/)" + id + "\"";
    if (name) s += R"(,"streamName":")" + std::string(name) + "\"";
    return s + "}}}";
}

const char kCategories[] =
    R"([{"kind":"vidmoor#videoCategory","id":"22","snippet":{"title":"People & Blogs","assignable":true}},
        {"kind":"vidmoor#videoCategory","id":"30","snippet":{"title":"Movies","assignable":false}},
        {"kind":"vidmoor#videoCategory","id":"31","snippet":{"title":"Anime"}}])";

std::string state(const std::vector<std::string>& broadcasts, const std::vector<std::string>& streams,
                  const std::string& extra = "") {
    std::string s = R"({"broadcasts":[)";
    for (size_t i = 0; i < broadcasts.size(); ++i)
        s += (i ? "," : "") + broadcasts[i];
    s += R"(],"streams":[)";
    for (size_t i = 0; i < streams.size(); ++i)
        s += (i ? "," : "") + streams[i];
    s += std::string(R"(],"categories":)") + kCategories;
    if (!extra.empty()) s += "," + extra;
    return s + "}";
}

const char* url_value(const zRecord& flat, const char* key) {
    const zRecord* destinations = const_cast<zRecord&>(flat).FindChildByStrVariable(
        zRecord::kXMLTagID, "destinations", true, 9, zRecord::kMatchWhole);
    if (!destinations || destinations->ChildCount() == 0) return "(none)";
    return destinations->Child(0)->AsCString(key, "(none)");
}

const char* stream_id(const zRecord& flat) {
    const zRecord* destinations = const_cast<zRecord&>(flat).FindChildByStrVariable(
        zRecord::kXMLTagID, "destinations", true, 9, zRecord::kMatchWhole);
    return destinations ? destinations->AsCString("stream_id", "(none)") : "(none)";
}

class VidmoorAPITest : public testing::Test {
protected:
    std::unique_ptr<ServiceServer> Serve(const std::string& json) {
        return std::make_unique<ServiceServer>(home.dir / "service", json);
    }
    destination_test::PrivateHome home;
    silenttest::Collector collector;
};

TEST_F(VidmoorAPITest, TheLoadingChainPagesEveryListingAndFlattensTheListableBroadcasts) {
    std::vector<std::string> broadcasts;
    for (int i = 0; i < 120; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "b%03d", i);
        const char* bound = i == 0 ? "s1" : i == 2 ? "s2" : nullptr;
        broadcasts.push_back(broadcast(id, "ready", bound, i == 5));
    }
    auto server = Serve(state(
        broadcasts,
        {stream("s1", "720p", "key1"), stream("s2", "1080p", nullptr, false), stream("s3", "1080p", "key3")},
        R"("videos":{"b000":{"snippet":{"tags":["x","y"],"categoryId":"22"},
                                  "status":{"embeddable":true,"license":"creativeCommon"},
                                  "recordingDetails":{"locationDescription":"Hall"}}})"));
    TestClient client(collector);
    EXPECT_FALSE(client.IsLoggedIn());
    client.GetLiveStreamingEvents(nullptr, 1);
    EXPECT_TRUE(client.IsBusy());
    ASSERT_EQ(client.Run(), "Done");
    EXPECT_FALSE(client.IsBusy());
    EXPECT_TRUE(client.IsLoggedIn());

    const auto requests = server->Requests();
    const std::vector<std::string> trail = server->Trail();
    const std::vector<std::string> expected = {
        "GET /vidmoor/v3/liveBroadcasts", "GET /vidmoor/v3/liveBroadcasts",
        "GET /vidmoor/v3/liveBroadcasts", "GET /vidmoor/v3/liveStreams",
        "GET /vidmoor/v3/liveStreams",    "GET /vidmoor/v3/videos",
        "GET /vidmoor/v3/videos",         "GET /vidmoor/v3/videos",
        "GET /vidmoor/v3/videoCategories"};
    // The videos listing asks for the 119 cached broadcasts, of which the
    // server knows one: its single page still counts from zero.
    ASSERT_GE(trail.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(trail.begin(), trail.begin() + 6),
              std::vector<std::string>(expected.begin(), expected.begin() + 6));
    EXPECT_EQ(trail.back(), "GET /vidmoor/v3/videoCategories");
    EXPECT_EQ(requests[1].query.find("pageToken=50") != std::string::npos, true) << requests[1].query;
    EXPECT_NE(requests[2].query.find("pageToken=100"), std::string::npos) << requests[2].query;
    EXPECT_NE(requests[3].query.find("id=s1%2Cs2"), std::string::npos) << "the bound streams by id";
    EXPECT_NE(requests[4].query.find("mine=true"), std::string::npos) << "then the account's own";
    for (const auto& r : requests) {
        EXPECT_EQ(r.auth, "Bearer access-1");
        EXPECT_EQ(r.key, "key=devkey123");
        EXPECT_EQ(r.agent, "Halvane");
    }

    EXPECT_EQ(client.GetEventCount(), 119) << "the ended broadcast is not cached";
    EXPECT_EQ(client.Categories().ChildCount(), 1) << "only assignable categories";
    EXPECT_EQ(client.GetStreamCount(), 3u);

    const struct {
        int index;
        const char* id;
        const char* address;
        const char* backup;
        const char* name;
        const char* format;
        const char* streamID;
    } cases[] = {
        {0, "b000", "rtmp://in.example/s1", "rtmp://backup.example/s1", "key1", "720p", "s1"},
        {1, "b001", "no_ingestion_addresss", "no_backup_ingestion_addresss", "no_stream_name_b001", "720p",
         "(none)"},
        {2, "b002", "rtmp://in.example/s2", "rtmp://backup.example/s2", "no_stream_name_b002", "1080p",
         "(none)"},
        {5, "b006", "no_ingestion_addresss", "no_backup_ingestion_addresss", "no_stream_name_b006", "720p",
         "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        zRecord flat;
        ASSERT_TRUE(client.GetFlatEventInfo(c.index, flat));
        EXPECT_STREQ(flat.AsCString("id", ""), c.id);
        EXPECT_STREQ(url_value(flat, "rtmp_url"), c.address);
        EXPECT_STREQ(url_value(flat, "rtmp_url_backup"), c.backup);
        EXPECT_STREQ(url_value(flat, "streamName"), c.name);
        EXPECT_STREQ(url_value(flat, "streamName_backup"), c.name);
        EXPECT_STREQ(url_value(flat, "format"), c.format);
        EXPECT_STREQ(stream_id(flat), c.streamID);
        EXPECT_STREQ(flat.AsCString("status", ""), "unlisted");
        EXPECT_STREQ(flat.AsCString("scheduledStartTime", ""), "2030-01-02T10:00:00Z");
    }
    zRecord first;
    ASSERT_TRUE(client.GetFlatEventInfo(0, first));
    gxVidmoorFlatEventRec_v3 flat(&first);
    ASSERT_EQ(flat.TagCount(), 2);
    EXPECT_STREQ(flat.TagAtIndex(1), "y");
    EXPECT_STREQ(flat.CategoryID(), "22") << "from the video data";
    EXPECT_STREQ(client.GetEventForID("B000") ? "found" : "missing", "found") << "ids compare in any case";
    zRecord none;
    EXPECT_FALSE(client.GetFlatEventInfo(119, none));

    // Streams seen only as bound streams are not reusable; own ones are.
    EXPECT_STREQ(client.StreamWithID("s2")->AsBool("custom_stream", true) ? "custom" : "bound only",
                 "bound only");
    EXPECT_TRUE(client.StreamWithID("s1")->AsBool("custom_stream", false));
    zRecord* reusable = client.FindUnboundedStreamWithFormat(gxVidmoorAPI::kFormat1080p);
    ASSERT_NE(reusable, nullptr);
    EXPECT_STREQ(reusable->AsCString("id", ""), "s3");
    EXPECT_EQ(client.FindUnboundedStreamWithFormat(gxVidmoorAPI::kFormat720p), nullptr) << "s1 is bound";
    EXPECT_TRUE(client.IsStreamBoundedToEvent("s1"));
    EXPECT_FALSE(client.IsStreamBoundedToEvent("s3"));

    client.ClearEvents();
    EXPECT_FALSE(client.IsLoggedIn());
    EXPECT_FALSE(client.HasEvents());
}

TEST_F(VidmoorAPITest, AnAccountWithoutBroadcastsLoadsItsStreamsAndCategories) {
    auto server = Serve(state({broadcast("old", "complete", nullptr, true)}, {stream("s1", "720p", "key1")}));
    TestClient client(collector);
    client.GetLiveStreamingEvents(nullptr, 1);
    ASSERT_EQ(client.Run(), "Done");
    EXPECT_EQ(server->Trail(),
              (std::vector<std::string>{"GET /vidmoor/v3/liveBroadcasts", "GET /vidmoor/v3/liveStreams",
                                        "GET /vidmoor/v3/videoCategories"}));
    EXPECT_FALSE(client.HasEvents());
    zRecord flat;
    EXPECT_FALSE(client.GetFlatEventInfo(0, flat));
    EXPECT_TRUE(client.IsLoggedIn());
}

TEST_F(VidmoorAPITest, AFailedOrUnreadableAnswerEndsTheChainWithItsMessage) {
    const struct {
        const char* fault;
        const char* kind;
        const char* message;
    } cases[] = {
        {"GET /vidmoor/v3/liveBroadcasts", "status:500", "vidmoor_fetch_error_requesting_events"},
        {"GET /vidmoor/v3/liveBroadcasts", "broken", "vidmoor_fetch_error_requesting_events"},
        {"GET /vidmoor/v3/liveBroadcasts", "cut", "vidmoor_fetch_error_requesting_events"},
        {"GET /vidmoor/v3/liveStreams", "status:403", "Error requesting streams from server"},
        {"GET /vidmoor/v3/videos", "broken", "vidmoor_fetch_error_request_vid_data"},
        {"GET /vidmoor/v3/videoCategories", "cut", "vidmoor_fetch_error_request_vid_cat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.kind);
        auto server = Serve(state({broadcast("b1", "ready", "s1")}, {stream("s1", "720p", "key1")},
                                  std::string(R"("faults":{")") + c.fault + R"(":")" + c.kind + R"("})"));
        silenttest::Collector own;
        TestClient client(own);
        client.GetLiveStreamingEvents(nullptr, 1);
        EXPECT_EQ(client.Run(), "Error");
        EXPECT_STREQ(client.GetStatusMessage(), c.message);
        EXPECT_FALSE(client.IsBusy());
        EXPECT_FALSE(client.IsLoggedIn());
    }
    // Without an endpoint setting the request fails at once, the same way.
    gxVidmoorSettings::Set(gxVidmoorSettings::kAPIEndpoint, "");
    TestClient client(collector);
    client.GetLiveStreamingEvents(nullptr, 1);
    EXPECT_EQ(client.Run(), "Error");
    EXPECT_STREQ(client.GetStatusMessage(), "vidmoor_fetch_error_requesting_events");
    gxVidmoorSettings::Reset();
}

TEST_F(VidmoorAPITest, ANewBroadcastReusesAnUnboundStreamOfItsFormatOrCreatesOne) {
    auto server = Serve(state({broadcast("b1", "ready", "s1")},
                              {stream("s1", "720p", "key1"), stream("s3", "1080p", "key3")}));
    TestClient client(collector);
    client.GetLiveStreamingEvents(nullptr, 1);
    ASSERT_EQ(client.Run(), "Done");
    const size_t loaded = server->Trail().size();

    const struct {
        int format;
        const char* title;
        std::vector<std::string> trail;
        const char* boundTo; // null: the stream created
    } cases[] = {
        {gxVidmoorAPI::kFormat1080p,
         "2024",
         {"POST /vidmoor/v3/liveBroadcasts", "PUT /vidmoor/v3/videos",
          "POST /vidmoor/v3/liveBroadcasts/bind"},
         "s3"},
        {gxVidmoorAPI::kFormat480p,
         "Say \"hi\" \\ back\tnow",
         {"POST /vidmoor/v3/liveBroadcasts", "PUT /vidmoor/v3/videos", "POST /vidmoor/v3/liveStreams",
          "POST /vidmoor/v3/liveBroadcasts/bind"},
         nullptr},
    };
    size_t seen = loaded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        zRecord flat;
        client.FillDefaultEventParameters(flat);
        gxVidmoorFlatEventRec_v3(&flat).SetTitle(c.title);
        flat.SetCString("status", "private");
        client.CreateNewEvent(flat, c.format);
        ASSERT_EQ(client.Run(), "Done");
        const auto requests = server->Requests();
        const auto trail = server->Trail();
        ASSERT_EQ(std::vector<std::string>(trail.begin() + long(seen), trail.end()), c.trail);
        const auto& created = requests[seen];
        ASSERT_TRUE(created.validJSON) << created.body;
        EXPECT_EQ(created.type, "application/json");
        EXPECT_NE(created.body.find("\"privacyStatus\":\"private\""), std::string::npos) << created.body;
        EXPECT_NE(created.body.find("\"enableMonitorStream\":true"), std::string::npos) << created.body;
        zString title;
        bJSON::Encode(title, c.title);
        EXPECT_NE(created.body.find(std::string("\"title\":\"") + title.Str() + "\""), std::string::npos)
            << "the title is a JSON string: " << created.body;
        const auto& video = requests[seen + 1];
        EXPECT_TRUE(video.validJSON) << video.body;
        EXPECT_NE(video.body.find("\"id\":\"new"), std::string::npos) << "the created broadcast's id";
        const auto& bind = requests.back();
        if (c.boundTo) {
            EXPECT_NE(bind.query.find(std::string("streamId=") + c.boundTo), std::string::npos) << bind.query;
        } else {
            const auto& made = requests[seen + 2];
            ASSERT_TRUE(made.validJSON) << made.body;
            EXPECT_NE(made.body.find("\"title\":\"hv:vm_480p_stream_"), std::string::npos) << made.body;
            EXPECT_NE(made.body.find("\"format\":\"480p\""), std::string::npos) << made.body;
            EXPECT_NE(bind.query.find("streamId=stream2"), std::string::npos) << bind.query;
            EXPECT_NE(client.StreamWithID("stream2"), nullptr) << "the new stream is cached";
        }
        seen = trail.size();
    }
}

TEST_F(VidmoorAPITest, StartingGoesThroughTestingWhenMonitoredAndStoppingOnlyALiveBroadcast) {
    auto server = Serve(
        state({broadcast("mon", "ready", "s1", false, true), broadcast("plain", "ready", "s1", false, false),
               broadcast("test", "testing", "s1"), broadcast("onair", "live", "s1")},
              {stream("s1", "720p", "key1")}, R"("testing_after":2)"));
    TestClient client(collector);
    client.GetLiveStreamingEvents(nullptr, 1);
    ASSERT_EQ(client.Run(), "Done");

    const struct {
        const char* id;
        bool start;
        std::vector<std::string> queries; // broadcastStatus of each request, "poll" for a status check
        const char* life;                 // null: left as cached (a stop reports only "Done")
    } cases[] = {
        {"mon", true, {"testing", "poll", "poll", "live"}, "live"},
        {"plain", true, {"live"}, "live"},
        {"test", false, {}, "testing"},
        {"onair", false, {"complete"}, nullptr},
        {"mon", false, {"complete"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.start ? " start" : " stop"));
        const size_t before = server->Requests().size();
        if (c.start)
            client.StartLiveEvent(c.id);
        else
            client.StopLiveEvent(c.id);
        if (!c.queries.empty()) {
            EXPECT_EQ(client.Run(), "Done");
        }
        const auto requests = server->Requests();
        std::vector<std::string> queries;
        for (size_t i = before; i < requests.size(); ++i) {
            const std::string& q = requests[i].query;
            const size_t at = q.find("broadcastStatus=");
            queries.push_back(at == std::string::npos ? "poll" : q.substr(at + 16));
        }
        EXPECT_EQ(queries, c.queries);
        const zRecord* cached = client.GetEventForID(c.id);
        ASSERT_NE(cached, nullptr);
        if (!c.life) continue;
        gxVidmoorEventRec_v3 rec(const_cast<zRecord*>(cached));
        EXPECT_STREQ(rec.EventStatus(), c.life);
    }
}

TEST_F(VidmoorAPITest, TheChannelGivesTheDisplayNameOrItsOwnError) {
    const struct {
        const char* channel;
        const char* status;
        const char* name;
        const char* message;
    } cases[] = {
        {R"({"snippet":{"title":"Ann's channel"}})", "UserProfile", "Ann's channel", ""},
        {R"({"snippet":{}})", "UserProfile", "Vidmoor User", ""},
        {R"({"id":"c1"})", "Error", "", "vidmoor_fetch_user_error_no_channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        auto server = Serve(state({}, {}, std::string(R"("channel":)") + c.channel));
        silenttest::Collector own;
        TestClient client(own);
        client.RequestUserProfile();
        EXPECT_EQ(client.Run(), c.status);
        EXPECT_STREQ(client.username() ? client.username() : "", c.name);
        EXPECT_STREQ(client.GetStatusMessage() ? client.GetStatusMessage() : "", c.message);
    }
}

TEST(VidmoorAPITexts, NewEventsStartOnTheNextHalfHourCarriedIntoTheCalendar) {
    const struct {
        int in[5];
        int out[5];
    } cases[] = {
        {{2026, 5, 4, 10, 0}, {2026, 5, 4, 10, 0}},   {{2026, 5, 4, 10, 1}, {2026, 5, 4, 10, 30}},
        {{2026, 5, 4, 10, 29}, {2026, 5, 4, 10, 30}}, {{2026, 5, 4, 10, 30}, {2026, 5, 4, 11, 0}},
        {{2026, 12, 31, 23, 45}, {2027, 1, 1, 0, 0}}, {{2023, 2, 28, 23, 50}, {2023, 3, 1, 0, 0}},
        {{2024, 2, 28, 23, 50}, {2024, 2, 29, 0, 0}}, {{2026, 4, 30, 23, 31}, {2026, 5, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        int y = c.in[0], mo = c.in[1], d = c.in[2], h = c.in[3], mi = c.in[4];
        gxVidmoorAPI_v3::RoundUpToHalfHour(y, mo, d, h, mi);
        EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}), (std::vector<int>(c.out, c.out + 5)))
            << c.in[0] << "-" << c.in[1] << "-" << c.in[2] << " " << c.in[3] << ":" << c.in[4];
    }
}

TEST(VidmoorAPITexts, AStreamBodyKeepsQuotesBackslashesAndControlCharactersInsideItsStrings) {
    const char* title = "a \"quoted\" \\ title\n";
    const char* description = "line\tone\x01 \"two\"";
    const std::string body = gxVidmoorAPI_v3::StreamBody(title, description, "1080p");
    zRecord parsed;
    ASSERT_TRUE(bJSON::RecordFromUTF8(parsed, body.c_str())) << body;
    const zRecord* snippet =
        parsed.FindChildByStrVariable(zRecord::kXMLTagID, "snippet", false, 2, zRecord::kMatchWhole);
    ASSERT_NE(snippet, nullptr) << body;
    EXPECT_STREQ(snippet->AsCString("title", ""), title);
    EXPECT_STREQ(snippet->AsCString("description", ""), description);
    EXPECT_EQ(parsed.ChildCount(), 2) << "nothing broke out of the strings: " << body;
}

} // namespace
