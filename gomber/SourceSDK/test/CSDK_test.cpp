#include "CSDK.h"
#include "ThreadManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

// Leaves the common variables as it found them: none.
struct CommonReset {
    ~CommonReset() {
        while (CSDK::isInitialized()) CSDK::uninitialize();
    }
};

const char* Shout(const char* key) {
    static thread_local std::string text;
    text = std::string("<") + key + ">";
    return text.c_str();
}

std::map<std::string, std::string> gHostPreferences;
void HostGet(void*, const char* key, char* buffer, int* length) {
    auto it = gHostPreferences.find(key);
    const std::string value = it == gHostPreferences.end() ? "" : it->second;
    if (!buffer) {
        *length = it == gHostPreferences.end() ? 0 : static_cast<int>(value.size()) + 1;
        return;
    }
    std::memcpy(buffer, value.c_str(), std::min<size_t>(value.size() + 1, static_cast<size_t>(*length)));
}
void HostSet(void*, const char* key, const char* value) {
    gHostPreferences[key] = value;
}

} // namespace

extern "C" void HVP_RegisterLocalizeStringCallback(HVP_LocalizeStringCallback callback);
extern "C" void HVP_RegisterPreferenceCallback(HVP_GetPreferenceCallback, HVP_SetPreferenceCallback, void*);

TEST(CSDKCommon, TranslationFollowsTheLifeOfTheCommonVariables) {
    CommonReset reset;
    EXPECT_EQ(CSDK::TranslateString("netwell_name"), nullptr);
    CSDK::initialize();
    EXPECT_STREQ(CSDK::TranslateString("netwell_name"), "netwell_name");
    HVP_RegisterLocalizeStringCallback(Shout);
    EXPECT_STREQ(CSDK::TranslateString("netwell_name"), "<netwell_name>");
    // A second initialisation only counts; one uninitialisation more than initialisations clears all.
    CSDK::initialize();
    EXPECT_EQ(CSDK::uninitialize(), 0);
    EXPECT_TRUE(CSDK::isInitialized());
    EXPECT_EQ(CSDK::uninitialize(), 0);
    EXPECT_FALSE(CSDK::isInitialized());
    EXPECT_EQ(CSDK::TranslateString("netwell_name"), nullptr);
    // Registering first creates the variables, which a later initialisation does not count again.
    HVP_RegisterLocalizeStringCallback(Shout);
    EXPECT_TRUE(CSDK::isInitialized());
    EXPECT_EQ(CSDK::uninitialize(), 0);
    EXPECT_FALSE(CSDK::isInitialized());
}

TEST(CSDKCommon, PreferencesGoThroughTheHostCallbacks) {
    CommonReset reset;
    char* value = nullptr;
    EXPECT_FALSE(CSDK::getPreferences("key", value, nullptr));
    EXPECT_FALSE(CSDK::setPreferences("key", "v"));
    int context = 0;
    HVP_RegisterPreferenceCallback(HostGet, HostSet, &context);
    EXPECT_TRUE(CSDK::isPreferencesRegistered());
    gHostPreferences.clear();
    EXPECT_FALSE(CSDK::getPreferences("missing", value, nullptr));
    EXPECT_FALSE(CSDK::setPreferences("key", nullptr));
    EXPECT_TRUE(CSDK::setPreferences("key", "camera list"));
    int length = 0;
    ASSERT_TRUE(CSDK::getPreferences("key", value, &length));
    EXPECT_STREQ(value, "camera list");
    EXPECT_EQ(length, 12);
    std::free(value);
    // The host holds the key with nothing in it: an empty text, and true.
    gHostPreferences["empty"] = "";
    ASSERT_TRUE(CSDK::getPreferences("empty", value, nullptr));
    EXPECT_STREQ(value, "");
    std::free(value);
    EXPECT_FALSE(CSDK::removePreferences("key"));
}

TEST(CSDKCommon, URLsAreTakenApart) {
    std::string scheme, host, path, user, password;
    int port = 0;
    ASSERT_TRUE(CSDK::getURLString("rtsp://admin:s3cret@cam.local:8554/live/main?res=hd&fps=25", &scheme, &host,
                                   &path, &port, &user, &password));
    EXPECT_EQ(scheme, "rtsp");
    EXPECT_EQ(host, "cam.local");
    EXPECT_EQ(path, "live/main?res=hd&fps=25");
    EXPECT_EQ(port, 8554);
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "s3cret");
    ASSERT_TRUE(CSDK::getURLString("http://10.0.0.7/video.mjpg", nullptr, &host, &path, &port, nullptr, nullptr));
    EXPECT_EQ(host, "10.0.0.7");
    EXPECT_EQ(path, "video.mjpg");
    EXPECT_EQ(port, -1);
    for (const char* bad : {"", "cam.local", "cam.local:554/live", "rtsp:///nohost", "rtsp://bad host/x"}) {
        scheme = "untouched";
        EXPECT_FALSE(CSDK::getURLString(bad, &scheme, nullptr, nullptr, nullptr, nullptr, nullptr)) << bad;
        EXPECT_EQ(scheme, "untouched") << bad;
    }
}

TEST(CSDKCommon, HostsResolveAndCompare) {
    std::string* addresses = nullptr;
    unsigned count = 0;
    EXPECT_FALSE(CSDK::resolveHostName("localhost", nullptr, count));
    ASSERT_TRUE(CSDK::resolveHostName("127.0.0.1", &addresses, count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(addresses[0], "127.0.0.1");
    CSDK::freeResolvedIP_Addresses(addresses);
    EXPECT_EQ(addresses, nullptr);
    count = 0;
    EXPECT_FALSE(CSDK::resolveHostName("no-such-host.invalid", &addresses, count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CSDK::compareIPAddress("rtsp://127.0.0.1:554/a", "http://127.0.0.1/b"));
    EXPECT_FALSE(CSDK::compareIPAddress("rtsp://127.0.0.1/a", "rtsp://127.0.0.2/a"));
    EXPECT_FALSE(CSDK::compareIPAddress("rtsp://no-such-host.invalid/a", "rtsp://no-such-host.invalid/a"));
}

TEST(CSDKCommon, MacAddressesComeFromTheArpTable) {
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.0.0.9         0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "10.0.0.7         0x1         0x2         00:1a:09:ab:0c:ff     *        eth0\n"
        "10.0.0.70        0x1         0x2         de:ad:be:ef:00:01     *        eth0\n";
    std::string mac;
    ASSERT_TRUE(CSDK::macAddressFromTable(table, "10.0.0.7", mac));
    EXPECT_EQ(mac, "0:1a:9:ab:c:ff");
    mac.clear();
    EXPECT_FALSE(CSDK::macAddressFromTable(table, "10.0.0.9", mac)) << "an incomplete entry has no address";
    EXPECT_FALSE(CSDK::macAddressFromTable(table, "10.0.0.1", mac));
    EXPECT_TRUE(mac.empty());
    EXPECT_EQ(CSDK::getMacAddress("rtsp://no-such-host.invalid/"), "");
}

TEST(CSDKCommon, ReachabilityIsATcpConnect) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const short port = static_cast<short>(ntohs(address.sin_port));
    EXPECT_TRUE(CSDK::isAddressReachable("127.0.0.1", port, 1));
    EXPECT_TRUE(CSDK::isHostReachable("localhost", port, 1));
    EXPECT_TRUE(CSDK::isURLReachable("http://127.0.0.1:1/ignored", port, 1)) << "the caller's port counts";
    EXPECT_FALSE(CSDK::isAddressReachable("localhost", port, 1)) << "no name lookup";
    close(listener);
    EXPECT_FALSE(CSDK::isAddressReachable("127.0.0.1", port, 1));
    EXPECT_FALSE(CSDK::isURLReachable("not a url", port, 1));
}

TEST(CSDKCommon, SprintfMeasuresItsOutput) {
    std::string out;
    EXPECT_STREQ(CSDK::sprintf(&out, "%s Source %u", std::string(300, 'x').c_str(), 7u),
                 (std::string(300, 'x') + " Source 7").c_str());
    EXPECT_EQ(CSDK::sprintf(nullptr, "%d", 1), nullptr);
}

TEST(CSDKThreadManager, DestructionWaitsForRunningJobs) {
    // The jobs hold until the test opens their gate, so what the test sees
    // does not depend on how fast the machine runs them.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> done{0};
    } gate;
    {
        CSDK::ThreadManager manager;
        for (int i = 0; i < 3; ++i)
            manager.dispatchThread(
                [](void* context) {
                    auto* g = static_cast<Gate*>(context);
                    {
                        std::unique_lock<std::mutex> hold(g->lock);
                        g->opened.wait(hold, [g] { return g->open; });
                    }
                    CSDK::ThreadManager::millisleep(50);
                    ++g->done;
                },
                &gate);
        EXPECT_EQ(gate.done.load(), 0) << "dispatching never waits for a job";
        {
            std::lock_guard<std::mutex> hold(gate.lock);
            gate.open = true;
        }
        gate.opened.notify_all();
    }
    EXPECT_EQ(gate.done.load(), 3);
}

TEST(CSDKThreadManager, FinishedJobsAreReclaimedAndLateJobsDropped) {
    std::atomic<int> ran{0};
    auto job = [](void* counter) { ++*static_cast<std::atomic<int>*>(counter); };
    CSDK::ThreadManager idle;
    EXPECT_EQ(idle.liveThreadCount(), 0) << "no thread before the first job";
    {
        CSDK::ThreadManager manager;
        for (int i = 0; i < 20; ++i) manager.dispatchThread(job, &ran);
        // Only the deletion thread stays once every job has been reclaimed.
        for (int wait = 0; wait < 200 && manager.liveThreadCount() > 1; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(manager.liveThreadCount(), 1);
        EXPECT_EQ(ran.load(), 20);
    }
    // A job that dispatches while its manager is being destroyed: the new job never runs.
    struct Chain {
        CSDK::ThreadManager* manager;
        std::atomic<int>* ran;
    };
    std::atomic<int> chained{0};
    {
        CSDK::ThreadManager manager;
        Chain chain{&manager, &chained};
        manager.dispatchThread(
            [](void* argument) {
                auto* c = static_cast<Chain*>(argument);
                CSDK::ThreadManager::millisleep(150);
                c->manager->dispatchThread([](void* r) { ++*static_cast<std::atomic<int>*>(r); }, c->ran);
            },
            &chain);
        CSDK::ThreadManager::millisleep(20);
    }
    EXPECT_EQ(chained.load(), 0);
}

TEST(CSDKThreadManager, SleepsIgnoreNonPositiveDurations) {
    const auto start = std::chrono::steady_clock::now();
    CSDK::ThreadManager::sleep(0);
    CSDK::ThreadManager::millisleep(-5);
    CSDK::ThreadManager::microsleep(-1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    const auto before = std::chrono::steady_clock::now();
    CSDK::ThreadManager::microsleep(20000);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
}
