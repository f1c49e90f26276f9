// The phone-camera sources: the app's authorisation handshake against a peer on loopback, the
// player that proves itself before the engine opens the stream (served by ffmpeg), and the cache
// of phones kept in the host's preferences.

#include "BonjourBrowser.h"
#include "CSDK.h"
#include "FFMpegDevice.h"
#include "StreamPeers.h"
#include "WS_iOSDevice.h"
#include "WS_iOSPlayer.h"
#include "cBonjour.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace streampeers;

namespace {

// The app's side of the handshake on a loopback port: it reads the token and answers each
// connection from a script of replies (the last one repeats); an empty reply closes at once.
class AppPeer {
public:
    explicit AppPeer(std::vector<std::string> replies) : fReplies(std::move(replies)) {
        fSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int yes = 1;
        setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        listen(fSocket, 16);
        fThread = std::thread([this] { serve(); });
    }
    ~AppPeer() {
        fStop = true;
        shutdown(fSocket, SHUT_RDWR);
        close(fSocket);
        fThread.join();
    }
    int Port() const { return fPort; }
    // The tokens received, one per connection that sent one.
    std::vector<std::string> Tokens() {
        std::lock_guard<std::mutex> hold(fLock);
        return fTokens;
    }

private:
    void serve() {
        for (int n = 0; !fStop; ++n) {
            const int client = accept(fSocket, nullptr, nullptr);
            if (client < 0) return;
            timeval wait{5, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            std::string token;
            char buffer[64];
            while (token.size() < 17) {
                const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                token.append(buffer, size_t(got));
            }
            if (token.empty()) { // a reachability test: connected and gone
                close(client);
                --n;
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(fLock);
                fTokens.push_back(token);
            }
            const std::string& reply = fReplies[std::min(size_t(n), fReplies.size() - 1)];
            if (!reply.empty()) send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    std::vector<std::string> fReplies;
    int fSocket = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::thread fThread;
    std::mutex fLock;
    std::vector<std::string> fTokens;
};

// The host's preference store, as the host's callbacks offer it.
std::mutex gPreferencesLock;
std::map<std::string, std::string> gPreferences;
void GetPreference(void*, const char* key, char* buffer, int* length) {
    std::lock_guard<std::mutex> hold(gPreferencesLock);
    auto it = gPreferences.find(key);
    if (it == gPreferences.end()) {
        *length = 0;
        return;
    }
    if (!buffer) {
        *length = int(it->second.size()) + 1;
        return;
    }
    std::memcpy(buffer, it->second.c_str(), std::min(size_t(*length), it->second.size() + 1));
}
void SetPreference(void*, const char* key, const char* value) {
    std::lock_guard<std::mutex> hold(gPreferencesLock);
    gPreferences[key] = value;
}

class HalvaneCam : public ::testing::Test {
protected:
    void SetUp() override {
        FFPlayer::initializeFFMPEG();
        CSDK::initialize();
        CSDK::CommonSDKVariables* common = CSDK::variables(true);
        std::lock_guard<std::recursive_mutex> hold(common->preferenceLock);
        common->getPreference = GetPreference;
        common->setPreference = SetPreference;
        common->preferenceContext = this;
        std::lock_guard<std::mutex> store(gPreferencesLock);
        gPreferences.clear();
    }
    void TearDown() override {
        CSDK::uninitialize();
        FFPlayer::uninitializeFFMPEG();
    }
    static Bonjour::Device* Phone(const std::string& name, int port, const std::string& txt) {
        Bonjour::Device* d = Bonjour::newDevice();
        d->host = "127.0.0.1";
        d->port = std::to_string(port);
        d->name = name;
        d->service = "_halvcapture._tcp.";
        d->url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
        d->txt = txt;
        return d;
    }
    static std::vector<std::string> CacheIDs() {
        std::lock_guard<std::mutex> hold(gPreferencesLock);
        zRecord cache;
        if (zXML::ParseBuffer(zXML::kAttributes, &cache, gPreferences["HalvaneCam_Cache"].c_str()) != 0)
            return {"unparsable"};
        std::vector<std::string> ids;
        for (int i = 0; i < cache.ChildCount(); ++i)
            ids.push_back(cache.Child(unsigned(i))->AsCString("unique_id", "?"));
        return ids;
    }
};

} // namespace

TEST_F(HalvaneCam, HandshakeNeedsTheAppsReply) {
    struct Case {
        std::string reply;
        bool accepted;
    } cases[] = {{"OK", true}, {"NO", false}, {"", false}, {"O", false}};
    for (const Case& c : cases) {
        AppPeer app({c.reply});
        EXPECT_EQ(WS_iOS::PerformHandShaking("127.0.0.1", app.Port()), c.accepted)
            << "reply '" << c.reply << "'";
        ASSERT_EQ(app.Tokens().size(), 1u);
        EXPECT_EQ(app.Tokens()[0], WS_iOS::Authorization::current().token);
        EXPECT_EQ(app.Tokens()[0].size(), 17u);
    }
    EXPECT_FALSE(WS_iOS::PerformHandShaking("127.0.0.1", FreePort())) << "nothing listens";
}

// The phone's stream is RTSP and every latency sets RTSP options, which the engine refuses for the
// HTTP stream ffmpeg serves here: the open fails on them, after the handshakes it followed.
TEST_F(HalvaneCam, PlayerProvesItselfBeforeTheEngineOpens) {
    struct Case {
        std::vector<std::string> replies;
        int handShakes; // before the first open
    } cases[] = {{{"NO", "NO", "NO", "OK"}, 4}, {{"NO"}, 11}, {{"OK"}, 1}};
    for (const Case& c : cases) {
        const int port = FreePort();
        ChildProcess server;
        ASSERT_TRUE(ServeBars(server, port, "mjpeg"));
        AppPeer app(c.replies);
        WS_iOS::Player player("phone-1");
        player.setAppPort(app.Port());
        player.SetLatency(WS_iOS::Player::kTCP, false);
        ASSERT_TRUE(player.initializeSource(BarsURL(port, "mjpeg").c_str(), nullptr));
        ASSERT_TRUE(player.play());
        EXPECT_FALSE(player.play()) << "a second start while one is in progress";
        for (int i = 0; i < 2000 && player.lastError() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The next round of handshakes comes a second after a failed open.
        EXPECT_EQ(player.handShakes(), c.handShakes);
        EXPECT_EQ(player.lastError(), kFFBadFormatOption);
        EXPECT_EQ(player.formatOption("rtsp_transport"), "tcp");
        const std::vector<std::string> tokens = app.Tokens();
        ASSERT_GE(tokens.size(), size_t(c.handShakes));
        for (const std::string& token : tokens)
            EXPECT_EQ(token, WS_iOS::Authorization::current().token);
        // Destroyed while it waits to try again: its start thread ends with it (no hang).
    }
    // A phone that is not reachable on the app's port is not opened at all.
    WS_iOS::Player away("phone-away");
    away.setAppPort(FreePort());
    ASSERT_TRUE(away.initializeSource("rtsp://127.0.0.1/live", nullptr));
    EXPECT_FALSE(away.monitorPlay());
    EXPECT_EQ(away.handShakes(), 0);
    WS_iOS::Player nowhere("phone-nowhere");
    EXPECT_FALSE(nowhere.monitorPlay()) << "no URL";
}

TEST_F(HalvaneCam, LatencyChoosesTheEngineOptions) {
    AppPeer app({"OK"});
    struct Case {
        int latency;
        std::map<std::string, std::string> options;
    } cases[] = {
        {WS_iOS::Player::kLowestLatency,
         {{"max_delay", "50000"},
          {"analyzeduration", "400000"},
          {"probesize", "400000"},
          {"rtsp_transport", "udp"}}},
        {WS_iOS::Player::kNormalLatency,
         {{"max_delay", ""}, {"analyzeduration", ""}, {"probesize", ""}, {"rtsp_transport", "udp"}}},
        {WS_iOS::Player::kTCP, {{"max_delay", ""}, {"rtsp_transport", "tcp"}}},
    };
    WS_iOS::Player player("phone-latency");
    player.setAppPort(app.Port());
    // Nothing streams: the start thread sets the options, fails to open and keeps retrying.
    ASSERT_TRUE(player.initializeSource(("http://127.0.0.1:" + std::to_string(FreePort()) + "/none").c_str(),
                                        nullptr));
    EXPECT_EQ(player.GetLatency(), WS_iOS::Player::kLowestLatency);
    for (const Case& c : cases) {
        player.SetLatency(c.latency, false);
        player.stop();
        // The start under way ends at its next look at the stop flag (within its 1-second pause).
        for (int i = 0; i < 1000 && player.starting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(player.starting());
        const int before = player.handShakes();
        ASSERT_TRUE(player.play());
        // The options are set on the start thread before its first handshake.
        for (int i = 0; i < 1000 && player.handShakes() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(player.handShakes(), before);
        for (const auto& [name, value] : c.options)
            EXPECT_EQ(player.formatOption(name.c_str()), value) << c.latency << " " << name;
    }
    // Destroying the player while it waits between attempts ends its start thread.
}

TEST_F(HalvaneCam, PhonesFoundAreKeptInTheCacheAndComeBack) {
    AppPeer app({"OK"});
    const int closed = FreePort();
    std::vector<int> states;
    struct State {
        static void Take(void* context, int state) {
            static_cast<std::vector<int>*>(context)->push_back(state);
        }
    };
    {
        WS_iOS::Device device;
        WS_iOS::Device::Priv* priv = device.priv();
        priv->setAppPort(app.Port());
        priv->sources().registerDeviceStateChange(State::Take, &states);
        const std::string marked = "model=phone HalvaneCamGUIDForDevice=GUID-1234";
        EXPECT_TRUE(priv->discoveredDevice(Phone("Kitchen Phone", app.Port(), marked)));
        EXPECT_TRUE(priv->discoveredDevice(Phone("Kitchen Phone", app.Port(), marked)))
            << "known by its GUID";
        EXPECT_TRUE(priv->discoveredDevice(Phone("Old Phone", app.Port(), "model=old")));
        EXPECT_TRUE(priv->discoveredDevice(Phone("Old Phone", app.Port(), "model=old")));
        priv->setAppPort(closed);
        EXPECT_TRUE(priv->discoveredDevice(Phone("Off Phone", closed, "HalvaneCamGUIDForDevice=GUID-OFF")));
        // Two sources for the phone without a GUID (a new id each time), one cache entry for it.
        ASSERT_EQ(device.SourceCount(), 3);
        WS_iOS::Player* kitchen = device.SourceByID("GUID-1234");
        ASSERT_NE(kitchen, nullptr);
        EXPECT_EQ(kitchen->displayName(), "Kitchen Phone");
        EXPECT_TRUE(kitchen->discovered());
        EXPECT_EQ(kitchen->url(), "rtsp://127.0.0.1:" + std::to_string(app.Port()) + "/live");
        EXPECT_EQ(device.SourceByID("GUID-OFF"), nullptr);
        EXPECT_EQ(CacheIDs(), (std::vector<std::string>{"GUID-1234", ""}));
        EXPECT_EQ(states, (std::vector<int>(3, 0x6B647361)));
        // Removing a source keeps its phone in the cache.
        EXPECT_TRUE(device.RemoveSource("GUID-1234"));
        EXPECT_FALSE(device.RemoveSource("GUID-1234"));
        EXPECT_EQ(CacheIDs(), (std::vector<std::string>{"GUID-1234", ""}));
    }
    // A phone that is off now (on another address) stays in the cache across a start.
    {
        std::lock_guard<std::mutex> hold(gPreferencesLock);
        std::string& text = gPreferences["HalvaneCam_Cache"];
        const std::string off =
            "<Entry unique_id=\"GUID-OFF\" host=\"127.0.0.2\" port=\"554\" name=\"Off Phone\" "
            "type=\"x\" url=\"rtsp://127.0.0.2/live\" text=\"HalvaneCamGUIDForDevice=GUID-OFF\"/>";
        ASSERT_NE(text.rfind("</HalvaneCam_Cache>"), std::string::npos) << text;
        text.insert(text.rfind("</HalvaneCam_Cache>"), off);
    }
    WS_iOS::Device again;
    again.priv()->setAppPort(app.Port());
    EXPECT_TRUE(again.Connect());
    again.priv()->waitForCacheLoad();
    EXPECT_EQ(again.priv()->reachabilityTimeout(), 5);
    ASSERT_EQ(again.SourceCount(), 2) << "the phone with its GUID, the one without under a new id";
    EXPECT_NE(again.SourceByID("GUID-1234"), nullptr);
    EXPECT_EQ(again.SourceByID("GUID-OFF"), nullptr);
    again.priv()->discoveredDevice(Phone("Kitchen Phone", app.Port(), "HalvaneCamGUIDForDevice=GUID-1234"));
    EXPECT_EQ(again.SourceCount(), 2) << "a phone from the cache is not added again by its announcement";
    // The next phone found rewrites the cache: the phone that is off is still in it.
    again.priv()->discoveredDevice(Phone("Hall Phone", app.Port(), "HalvaneCamGUIDForDevice=GUID-NEW"));
    EXPECT_EQ(again.SourceCount(), 3);
    std::vector<std::string> ids = CacheIDs();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"", "GUID-1234", "GUID-NEW", "GUID-OFF"}));
    again.Disconnect();
    EXPECT_FALSE(again.IsConnected());
}

TEST_F(HalvaneCam, ABrokenCacheIsIgnored) {
    for (const char* text : {"<HalvaneCam_Cache><Entry unique_id=\"x\"", "plain words", "<a><b></a>",
                             "<HalvaneCam_Cache><Other/><Entry/></HalvaneCam_Cache>"}) {
        {
            std::lock_guard<std::mutex> hold(gPreferencesLock);
            gPreferences["HalvaneCam_Cache"] = text;
        }
        WS_iOS::Device device;
        device.Connect();
        device.priv()->waitForCacheLoad();
        EXPECT_EQ(device.SourceCount(), 0) << text;
    }
}

TEST_F(HalvaneCam, SourcesAddedByHandAreNumbered) {
    WS_iOS::Device device;
    std::vector<std::string> names;
    for (const char* id : {"a", "b", "c"}) {
        WS_iOS::Player* player = device.AddSource(id);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->id(), id);
        names.push_back(player->displayName());
    }
    // The numbering is the process's: the first name may carry a number when an earlier test added sources.
    auto number = [](const std::string& name) {
        return name == "Halvane Cam" ? 0 : std::stoi(name.substr(std::string("Halvane Cam ").size()));
    };
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("Halvane Cam", 0), 0u) << name;
    EXPECT_EQ(number(names[1]), number(names[0]) + 1);
    EXPECT_EQ(number(names[2]), number(names[0]) + 2);
    ASSERT_TRUE(device.RemoveSource("b"));
    WS_iOS::Player* next = device.AddSource("");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(number(next->displayName()), number(names[0]) + 3) << "a freed number is not given again";
    EXPECT_EQ(next->id().size(), 36u) << "an empty id becomes a UUID";
}

TEST_F(HalvaneCam, PhonesAnnouncedOverDnsSdBecomeSources) {
    AppPeer app({"OK"});
    WS_iOS::Device device;
    device.priv()->setAppPort(app.Port());
    Bonjour::WSBonjour browser(device.priv(), Bonjour::kHalvaneCapture);
    auto appeared = [&](const char* name, const std::string& txt) {
        zRecord record;
        record.SetCString("host", "127.0.0.1");
        record.SetCString("service", "_halvcapture._tcp.");
        record.SetInt32("port", app.Port());
        record.SetCString("name", name);
        record.SetCString("txt", txt.c_str());
        browser.HandleMessage(cBonjour::kServiceAppeared, &record, nullptr, nullptr);
    };
    appeared("Stage Phone", "\x1dHalvaneCamGUIDForDevice=GUID-77");
    appeared("Stage Phone", "\x1dHalvaneCamGUIDForDevice=GUID-77");
    for (int i = 0; i < 500 && device.SourceCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(device.SourceCount(), 1);
    WS_iOS::Player* phone = device.SourceByID("GUID-77");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->displayName(), "Stage Phone");
    EXPECT_EQ(phone->url(), "rtsp://127.0.0.1:" + std::to_string(app.Port()));
    EXPECT_EQ(CacheIDs(), (std::vector<std::string>{"GUID-77"}));
}
