#include "FFMpegDevice.h"
#include "HVPSourceSDKBuffers.h"
#include "NetwellDevice.h"
#include "StreamPeers.h"
#include "ThreadManager.h"
#include "WSAlertPanel.h"
#include "WSPlayDispatcher.h"
#include "WSPlayer.h"
#include "WSPreferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace streampeers;

namespace {

// A player whose engine never connects: it records the URL and transport of every attempt.
class RecordingPlayer : public WSPlayer {
public:
    using WSPlayer::WSPlayer;
    ~RecordingPlayer() override {
        if (fGone) ++*fGone;
    }
    bool monitorPlay() override {
        {
            std::lock_guard<std::mutex> hold(fLock);
            fAttempts.push_back({url(), formatOption("rtsp_transport"), getStreamOption()});
        }
        if (fPlayed) fPlayed->Add(this);
        if (fDelay.count()) std::this_thread::sleep_for(fDelay);
        setLastError(fEngineError);
        return fSucceed;
    }
    struct Attempt {
        std::string url, transport;
        int option;
    };
    std::vector<Attempt> Attempts() {
        std::lock_guard<std::mutex> hold(fLock);
        return fAttempts;
    }
    // The players whose attempts ran, in order, across players.
    struct Log {
        void Add(RecordingPlayer* player) {
            std::lock_guard<std::mutex> hold(lock);
            players.push_back(player);
        }
        std::vector<RecordingPlayer*> Players() {
            std::lock_guard<std::mutex> hold(lock);
            return players;
        }
        std::mutex lock;
        std::vector<RecordingPlayer*> players;
    };
    bool fSucceed = false;
    int fEngineError = kFFConnect;
    std::chrono::milliseconds fDelay{0};
    Log* fPlayed = nullptr;
    std::atomic<int>* fGone = nullptr;

private:
    std::mutex fLock;
    std::vector<Attempt> fAttempts;
};

std::vector<std::string> gLines;
std::vector<int> gLevels;
void HostLog(void*, int level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    gLines.push_back(text);
    gLevels.push_back(level);
}

} // namespace

TEST(WSPlayer, TheUrlCarriesCredentialsPortAndVariant) {
    struct Case {
        int protocol;
        const char* uri;
        const char* user;
        const char* password;
        bool live;
        int option;
        const char* expected;
    } cases[] = {
        {WSPlayer::kRTSP, "rtsp://cam.local/live/main", "admin", "pw", false, -1,
         "rtsp://admin:pw@cam.local/live/main"},
        {WSPlayer::kRTSP, "rtsp://cam.local:8554/a?x=1", "admin", "", true, -1,
         "rtsp://admin@cam.local:8554/a?x=1"},
        {WSPlayer::kRTSP, "rtsp://olduser:oldpw@cam.local/a", "", "", false, -1, "rtsp://cam.local/a"},
        {WSPlayer::kRTMP, "rtmp://server/live/cam", "", "", true, -1, "rtmp://server/live/cam live=1"},
        {WSPlayer::kRTMP, "rtmp://server/live/cam", "", "", false, WSPlayer::kRTMP_TE,
         "rtmpte://server/live/cam"},
        {WSPlayer::kMMS, "mms://server/cam", "", "", false, WSPlayer::kMMS_T, "mmst://server/cam"},
        {WSPlayer::kHTTP, "http://10.0.0.7:8080/video.mjpg", "u", "p", true, -1,
         "http://u:p@10.0.0.7:8080/video.mjpg"},
    };
    for (const Case& c : cases) {
        WSPlayer player("p");
        player.initializeSource(c.protocol, c.uri, nullptr);
        player.setCredentials(c.user, c.password);
        player.setLive(c.live);
        if (c.option >= 0) ASSERT_TRUE(player.setStreamOption(c.option));
        ASSERT_TRUE(player.generateURI(false)) << c.uri;
        EXPECT_EQ(player.url(), c.expected) << c.uri;
    }
    WSPlayer player("p");
    player.initializeSource(WSPlayer::kRTSP, "rtsp://keep/a", "h264");
    player.generateURI(false);
    player.initializeSource(WSPlayer::kRTSP, "not a url", nullptr);
    EXPECT_FALSE(player.generateURI(false));
    EXPECT_EQ(player.url(), "rtsp://keep/a") << "the engine keeps its source";
    EXPECT_EQ(player.formatName(), "h264");
}

TEST(WSPlayer, StreamOptionsBelongToTheirProtocol) {
    WSPlayer player("p");
    EXPECT_EQ(player.getProtocol(), WSPlayer::kRTMP);
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kRTMP_Plain);
    player.initializeSource(WSPlayer::kRTSP, "rtsp://cam/a", nullptr);
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kRTSP_TCP);
    EXPECT_FALSE(player.setStreamOption(WSPlayer::kRTMP_E));
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kRTSP_TCP);
    ASSERT_TRUE(player.setStreamOption(WSPlayer::kRTSP_TCP));
    EXPECT_EQ(player.formatOption("rtsp_transport"), "tcp");
    ASSERT_TRUE(player.setStreamOption(WSPlayer::kRTSP_HTTP));
    EXPECT_EQ(player.formatOption("rtsp_transport"), "http");
    // The same protocol again keeps the option and the engine's options; another resets both.
    player.initializeSource(WSPlayer::kRTSP, nullptr, nullptr);
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kRTSP_HTTP);
    EXPECT_EQ(player.formatOption("rtsp_transport"), "http");
    EXPECT_EQ(player.getPath(), "rtsp://cam/a");
    player.initializeSource(WSPlayer::kMMS, "mms://server/a", nullptr);
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kStreamAuto);
    EXPECT_EQ(player.formatOption("rtsp_transport"), "");
    player.initializeSource(WSPlayer::kHTTP, "http://cam/a", nullptr);
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kStreamNone);
    EXPECT_FALSE(player.setStreamOption(WSPlayer::kStreamAuto));

    struct Match {
        int protocol, option;
        const char* uri;
        bool matches;
    } matches[] = {
        {WSPlayer::kRTSP, -1, "rtsp://cam/a", true},
        {WSPlayer::kRTSP, -1, "http://cam/a", false},
        {WSPlayer::kMMS, WSPlayer::kMMS_T, "mms://a", true},
        {WSPlayer::kMMS, -1, "mmsh://a", false},
        {WSPlayer::kRTMP, WSPlayer::kRTMP_S, "rtmp://a", true},
        {WSPlayer::kRTMP, WSPlayer::kRTMP_S, "rtmps://a", true},
        {WSPlayer::kRTMP, WSPlayer::kRTMP_E, "rtmps://a", false},
        {WSPlayer::kHTTP, -1, "http://a", true},
    };
    for (const Match& m : matches) {
        WSPlayer p("m");
        p.initializeSource(m.protocol, m.uri, nullptr);
        if (m.option >= 0) ASSERT_TRUE(p.setStreamOption(m.option));
        EXPECT_EQ(p.doesProtocolURIMatch(), m.matches) << m.uri;
    }
    EXPECT_EQ(WSPlayer::getProtocolFromString("rtmpte"), WSPlayer::kRTMP);
    EXPECT_EQ(WSPlayer::getProtocolFromString("https"), WSPlayer::kProtocolUnknown);
}

TEST(WSPlayer, AutomaticModeTriesEveryTransport) {
    RecordingPlayer player("auto");
    player.initializeSource(WSPlayer::kRTSP, "rtsp://127.0.0.1:9/live", nullptr);
    ASSERT_TRUE(player.setStreamOption(WSPlayer::kStreamAuto));
    EXPECT_FALSE(player.play());
    const auto attempts = player.Attempts();
    const std::vector<std::string> transports = {"http",          "http",          "tcp", "tcp",
                                                 "udp_multicast", "udp_multicast", "udp", "udp"};
    ASSERT_EQ(attempts.size(), transports.size());
    for (size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_EQ(attempts[i].transport, transports[i]) << i;
        EXPECT_EQ(attempts[i].url, "rtsp://127.0.0.1:9/live");
    }
    EXPECT_EQ(attempts[0].option, WSPlayer::kRTSP_HTTP) << "the option tried is the one reported";
    EXPECT_EQ(player.getStreamOption(), WSPlayer::kStreamAuto);

    // A stop during the loop ends it after the attempt under way.
    RecordingPlayer stopped("auto");
    stopped.initializeSource(WSPlayer::kRTMP, "rtmp://127.0.0.1:9/live", nullptr);
    ASSERT_TRUE(stopped.setStreamOption(WSPlayer::kStreamAuto));
    stopped.fDelay = std::chrono::milliseconds(100);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(stopped.stop());
    });
    EXPECT_FALSE(stopped.play());
    stopper.join();
    EXPECT_EQ(stopped.Attempts().size(), 2u) << "both tries of the first option, then the loop ends";
    EXPECT_EQ(stopped.Attempts()[0].url, "rtmps://127.0.0.1:9/live");
}

TEST(FFMpegDevice, SourcesLogsAndSettingsText) {
    FFMpegDevice device;
    auto* first = new WSPlayer("a");
    device.addSource(first, "cam");
    device.addSource(new WSPlayer("b"), "other");
    device.addSource(new WSPlayer("c"), "cam");
    EXPECT_EQ(device.getSourceCount(), 2);
    EXPECT_EQ(device.getSourceIndex("cam"), 1) << "the replaced source goes to the end";
    EXPECT_EQ(device.getSource(2), nullptr);
    EXPECT_EQ(device.getSource(-1), nullptr);
    std::string id;
    device.appendSource(new WSPlayer("d"), id);
    EXPECT_EQ(id, "FFMpeg Source(0)");
    EXPECT_EQ(device.getNewSourceID(), "FFMpeg Source(1)");
    EXPECT_EQ(device.removeSource("missing"), 4);
    EXPECT_EQ(device.removeSource("FFMpeg Source(0)"), 1);

    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {nullptr, 6},
        {"<settings></settings>", 3},
        {"<settings><parameter name=\"Source URL\" valeu=\"rtsp://x/\"/></settings>", 8},
        {"<settings><parameter name=\"Source URL", 7},
        {"<settings><parameter name=\"Source URL\" value=\"rtsp://x/", 9},
        {"<settings><parameter name=\"Latency\" value=\"1\"/></settings>", 5},
        {"<settings>\n\t<parameter name=\"Source URL\" value=\"rtsp://10.0.0.7:554/live\"/>\n</settings>", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device.configureSource(c.text, 0, "cam"), c.code) << (c.text ? c.text : "");
    EXPECT_EQ(device.getSource("cam")->url(), "rtsp://10.0.0.7:554/live");
    EXPECT_EQ(device.configureSource("<settings><parameter name=\"Source URL\" value=\"x\"/></settings>", 0,
                                     "none"),
              4);

    EXPECT_STREQ(FFMpegDevice::getErrorString(19, nullptr), "netwell_unknown_err");
    EXPECT_STREQ(FFMpegDevice::getErrorString(18, nullptr), "netwell_device_not_conn");
    EXPECT_STREQ(FFMpegDevice::getErrorString(1, nullptr), "netwell_success");

    gLines.clear();
    gLevels.clear();
    int context = 0;
    device.registerLogCallback(HostLog, &context);
    EXPECT_TRUE(device.isRegistered());
    FFLog::log(kFFLogWarning, "%s", "frame %d of %s");
    FFLog::log(0, "dropped");
    FFLog::log(7, "debug");
    ASSERT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gLines[0], "frame %d of %s");
    EXPECT_EQ(gLevels[0], 3);
    EXPECT_EQ(gLevels[1], 5);
    device.unregisterLogCallback();
    EXPECT_FALSE(device.isRegistered());
    FFLog::log(kFFLogError, "after");
    EXPECT_EQ(gLines.size(), 2u);
}

TEST(WSPlayDispatcher, PlaysQueuedSourcesOnceAndReportsFailures) {
    EXPECT_EQ(WSPlayDispatcher::codeOfEngineError(14), 15);
    EXPECT_EQ(WSPlayDispatcher::codeOfEngineError(3), 10);
    EXPECT_EQ(WSPlayDispatcher::codeOfEngineError(21), 11);
    EXPECT_EQ(WSPlayDispatcher::codeOfEngineError(8), 16);
    EXPECT_EQ(WSPlayDispatcher::titleWithSource("Sources %s needs a password", "Lobby"),
              "Sources Lobby needs a password");
    EXPECT_EQ(WSPlayDispatcher::titleWithSource("No placeholder", "Lobby"), "No placeholder");

    CSDK::ThreadManager threads;
    NetwellDevice device(&threads);
    device.setDeviceConnected(true);
    auto* slow = new RecordingPlayer("slow");
    slow->initializeSource(WSPlayer::kHTTP, "http://127.0.0.1:9/a", nullptr);
    slow->fDelay = std::chrono::milliseconds(300);
    slow->fSucceed = true;
    device.addSource(slow, "slow");
    EXPECT_TRUE(device.playSource("slow"));
    EXPECT_FALSE(device.playSource("slow")) << "queued or playing already";
    EXPECT_FALSE(device.playSource("missing"));

    auto* mismatched = new RecordingPlayer("mismatched");
    mismatched->initializeSource(WSPlayer::kRTSP, "http://127.0.0.1:9/a", nullptr);
    device.addSource(mismatched, "mismatched");
    const int alerts = WSAlertPanel::alertCount();
    EXPECT_TRUE(device.playSource("mismatched"));
    for (int wait = 0; wait < 300 && WSAlertPanel::alertCount() == alerts; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(WSAlertPanel::alertCount(), alerts + 1);
    EXPECT_EQ(WSAlertPanel::lastTitle(), "Connection Failed");
    EXPECT_EQ(WSAlertPanel::lastMessage(), "netwell_prot_uri_err");
    EXPECT_TRUE(mismatched->Attempts().empty());
    EXPECT_EQ(slow->Attempts().size(), 1u);

    // Removing a source while its attempt runs waits for the attempt.
    auto* busy = new RecordingPlayer("busy");
    busy->initializeSource(WSPlayer::kHTTP, "http://127.0.0.1:9/a", nullptr);
    busy->fDelay = std::chrono::milliseconds(700);
    busy->fEngineError = kFFNoDecoder;
    busy->setFormatOption(WSPlayer::kMJPEG);
    Collector changes;
    busy->registerSourceChangeCallback(Collector::Change, &changes);
    device.addSource(busy, "busy");
    ASSERT_TRUE(device.playSource("busy"));
    for (int wait = 0; wait < 300 && busy->Attempts().empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    device.waitRemoveSource("busy");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    const std::vector<int> states = changes.States();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], kHVP_SourceSettingsChanged)
        << "no state after the attempt of a source being removed";
    for (int wait = 0; wait < 300 && WSAlertPanel::lastMessage() != "netwell_bad_format_err"; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(WSAlertPanel::lastMessage(), "netwell_bad_format_err") << "code 12 with a forced format";
    EXPECT_EQ(device.removeSource("busy"), 1);

    // A forced format stays forced when later settings leave the address out.
    auto* forced = new WSPlayer("forced");
    device.addSource(forced, "forced");
    bool startPlayback = false;
    const std::string first = "<settings><parameter name=\"Protocol\" value=\"1\"/>"
                              "<parameter name=\"URI\" value=\"rtsp://127.0.0.1:9/a\"/></settings>";
    ASSERT_EQ(device.configureSource(first.c_str(), static_cast<int>(first.size()), "forced", startPlayback),
              1);
    const std::string format = "<settings><parameter name=\"Format Options\" value=\"2\"/></settings>";
    ASSERT_EQ(
        device.configureSource(format.c_str(), static_cast<int>(format.size()), "forced", startPlayback), 1);
    ASSERT_TRUE(forced->generateURI(false));
    EXPECT_EQ(forced->formatName(), "mjpeg");
    EXPECT_EQ(forced->url(), "rtsp://127.0.0.1:9/a");
    EXPECT_FALSE(startPlayback);

    // Disconnecting deletes the dispatcher promptly even while its worker waits for work.
    const auto stopping = std::chrono::steady_clock::now();
    device.disconnectDevice();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
    EXPECT_FALSE(device.playSource("slow"));
}

// While the worker plays one camera, others wait in the queue; the operator removes one of them,
// replaces another by a new source of the same id and removes the one playing. No retired
// player is played or touched; the playing one goes once its attempt ends, and the replacement,
// started again, plays.
TEST(WSPlayDispatcher, SourcesRemovedOrReplacedWhileQueuedAreNeverPlayed) {
    CSDK::ThreadManager threads;
    NetwellDevice device(&threads);
    device.setDeviceConnected(true);
    RecordingPlayer::Log played;
    std::atomic<int> gone{0};
    const auto camera = [&](const char* id, int delayMs) {
        auto* player = new RecordingPlayer(id);
        player->initializeSource(WSPlayer::kHTTP, "http://127.0.0.1:9/a", nullptr);
        player->fDelay = std::chrono::milliseconds(delayMs);
        player->fSucceed = true;
        player->fPlayed = &played;
        player->fGone = &gone;
        device.addSource(player, id);
        return player;
    };
    const auto wait_for = [](const std::function<bool()>& done) {
        for (int wait = 0; wait < 1000 && !done(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };

    RecordingPlayer* busy = camera("busy", 600);
    ASSERT_TRUE(device.playSource("busy"));
    ASSERT_TRUE(wait_for([&] { return !busy->Attempts().empty(); })) << "the worker took the first play";
    camera("removed", 0);
    ASSERT_TRUE(device.playSource("removed"));
    camera("replaced", 0);
    ASSERT_TRUE(device.playSource("replaced"));

    EXPECT_EQ(device.removeSource("removed"), 1);
    EXPECT_EQ(gone.load(), 1) << "a player only waiting in the queue goes at once";
    RecordingPlayer* replacement = camera("replaced", 0);
    EXPECT_EQ(gone.load(), 2);
    EXPECT_EQ(device.getSource("replaced"), replacement);
    EXPECT_TRUE(device.playSource("replaced")) << "the retired player's queued mark went with it";
    EXPECT_EQ(device.removeSource("busy"), 1) << "removed while its attempt runs";
    EXPECT_EQ(gone.load(), 2) << "the playing player stays until its attempt ends";
    EXPECT_EQ(device.getSource("busy"), nullptr);
    EXPECT_EQ(device.removeSource("busy"), 4);

    ASSERT_TRUE(wait_for([&] { return played.Players().size() >= 2 && gone.load() == 3; }));
    EXPECT_EQ(played.Players(), (std::vector<RecordingPlayer*>{busy, replacement}));
    EXPECT_EQ(replacement->Attempts().size(), 1u);
    device.disconnectDevice();
    EXPECT_EQ(played.Players().size(), 2u);
}

// The host sends settings while the dispatcher's thread builds the URL of each attempt from
// them: every attempt takes one address whole (the thread sanitizer sees any unguarded access).
TEST(WSPlayDispatcher, SettingsChangedWhilePlayingReachTheNextAttemptWhole) {
    CSDK::ThreadManager threads;
    NetwellDevice device(&threads);
    device.setDeviceConnected(true);
    auto* player = new RecordingPlayer("changing");
    player->initializeSource(WSPlayer::kHTTP, "http://127.0.0.1:9/first", nullptr);
    device.addSource(player, "changing");
    const std::string addresses[] = {"http://127.0.0.1:9/first",
                                     "http://127.0.0.1:9/second/much/longer/path"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (size_t i = 0; player->Attempts().size() < 40 && std::chrono::steady_clock::now() < deadline; ++i) {
        const std::string settings = "<settings><parameter name=\"URI\" value=\"" + addresses[i % 2] +
                                     "\"/><parameter name=\"Format Options\" value=\"" +
                                     std::to_string(1 + i % 2) + "\"/></settings>";
        bool start = false;
        ASSERT_EQ(
            device.configureSource(settings.c_str(), static_cast<int>(settings.size()), "changing", start),
            1);
        device.playSource("changing");
    }
    const auto attempts = player->Attempts();
    ASSERT_GE(attempts.size(), 40u);
    for (const auto& attempt : attempts)
        EXPECT_TRUE(attempt.url == addresses[0] || attempt.url == addresses[1]) << attempt.url;
    device.disconnectDevice();
}

namespace {
std::map<std::string, std::string> gPreferenceStore;
void StoreGet(void*, const char* key, char* buffer, int* length) {
    auto it = gPreferenceStore.find(key);
    if (it == gPreferenceStore.end()) {
        *length = 0;
        return;
    }
    if (!buffer) {
        *length = static_cast<int>(it->second.size()) + 1;
        return;
    }
    std::memcpy(buffer, it->second.c_str(),
                std::min<size_t>(it->second.size() + 1, static_cast<size_t>(*length)));
}
void StoreSet(void*, const char* key, const char* value) {
    gPreferenceStore[key] = value;
}
} // namespace

extern "C" void HVP_RegisterPreferenceCallback(HVP_GetPreferenceCallback, HVP_SetPreferenceCallback, void*);

TEST(NetwellDevice, TheLegacyPreferencesFileMovesIntoTheHostOnce) {
    char pattern[] = "/tmp/netwell_legacy_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string legacy = NetwellDevice::legacyPreferencesPath();
    EXPECT_EQ(legacy, folder + "/net.orvelle.halvane.netwell.xml");
    std::ofstream(legacy) << "<?xml version=\"1.0\"?>\n<WSPreferences Version=\"3.0\">\n"
                             "  <Netwell Enable_Auto_Detect=\"0\"/>\n  <Authentication/>\n</WSPreferences>\n";
    int context = 0;
    HVP_RegisterPreferenceCallback(StoreGet, StoreSet, &context);
    gPreferenceStore.clear();
    {
        CSDK::ThreadManager threads;
        NetwellDevice device(&threads);
        device.setDeviceConnected(true);
        EXPECT_FALSE(std::filesystem::exists(legacy)) << "read once, then deleted";
        ASSERT_EQ(gPreferenceStore.count("Netwell_Preferences"), 1u);
        EXPECT_NE(gPreferenceStore["Netwell_Preferences"].find("Enable_Auto_Detect=\"0\""),
                  std::string::npos);
        EXPECT_FALSE(device.preferences()->isONVIFEnabled());
        device.disconnectDevice();
        // The next connection reads the host's preference, and a change from the host is taken.
        gPreferenceStore["Netwell_Preferences"] =
            "<WSPreferences Version=\"4.0\"><Netwell Enable_Auto_Detect=\"2\"/></WSPreferences>";
        device.setDeviceConnected(true);
        EXPECT_FALSE(device.preferences()->isONVIFEnabled());
        EXPECT_TRUE(device.preferences()->isBonjourEnabled());
        device.prefsChanged("Other_Key",
                            "<WSPreferences><Netwell Enable_Auto_Detect=\"1\"/></WSPreferences>");
        EXPECT_TRUE(device.preferences()->isBonjourEnabled());
        device.prefsChanged(
            "Netwell_Preferences",
            "<WSPreferences Version=\"4.0\"><Netwell Enable_Auto_Detect=\"1\"/></WSPreferences>");
        EXPECT_TRUE(device.preferences()->isONVIFEnabled());
        EXPECT_FALSE(device.preferences()->isBonjourEnabled());
        device.disconnectDevice();
    }
    HVP_RegisterPreferenceCallback(nullptr, nullptr, nullptr);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
