#include "CSDK.h"
#include "HVPSourceSDK.h"
#include "NetwellDevice.h"
#include "ONVIFClient.h"
#include "ThreadManager.h"
#include "WSAlertPanel.h"
#include "WSAuthenticationDialog.h"
#include "WSPlayer.h"
#include "WSPreferences.h"
#include "ONVIFWrapper.h"
#include "StreamPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace streampeers;

namespace {

// The fake camera of test/data, with its HTTP and discovery ports.
struct Camera {
    explicit Camera(const std::vector<std::string>& options = {}) : http(FreePort()), probe(FreePort()) {
        std::vector<std::string> command{"python3",
                                         std::string(HALVANE_TEST_DATA) + "/onvif_camera.py",
                                         std::to_string(http),
                                         std::to_string(probe),
                                         "admin",
                                         "s3cret"};
        command.insert(command.end(), options.begin(), options.end());
        started = process.Start(command) && WaitForListener(http, 60000);
    }
    std::string ServiceURL() const {
        return "http://127.0.0.1:" + std::to_string(http) + "/onvif/device_service";
    }
    ChildProcess process;
    int http, probe;
    bool started = false;
};

class Cameras : public ONVIF::Observer {
public:
    bool discoveredDevice(ONVIF::Device* device) override {
        std::lock_guard<std::mutex> hold(fLock);
        fFound.push_back(device->name() + "|" + device->serviceURL());
        fChanged.notify_all();
        delete device;
        return true;
    }
    std::vector<std::string> WaitFor(size_t count, int milliseconds) {
        std::unique_lock<std::mutex> hold(fLock);
        fChanged.wait_for(hold, std::chrono::milliseconds(milliseconds),
                          [&] { return fFound.size() >= count; });
        return fFound;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fFound;
};

} // namespace

TEST(ONVIFAddresses, DottedTextAndSubnets) {
    struct Case {
        const char* text;
        bool valid;
        unsigned char bytes[4];
    } cases[] = {
        {"10.1", true, {10, 1, 0, 0}}, {"192.168.0.12", true, {192, 168, 0, 12}},
        {"1.2.3.4.5", false, {}},      {"1000.1.1.1", false, {}},
        {"256.1.1.1", false, {}},      {"1..2.3", false, {}},
        {"cam.local", false, {}},      {"", false, {}},
    };
    for (const Case& c : cases) {
        ONVIF::IPv4 address;
        EXPECT_EQ(ONVIF::convertIPAddress(c.text, address), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(std::memcmp(&address.value, c.bytes, 4), 0) << c.text;
        }
    }
    EXPECT_EQ(ONVIF::convertAddress(ONVIF::convertIPAddress("10.0.3.4")), "10.0.3.4");
    EXPECT_TRUE(ONVIF::compareIPAddess("10.0.3.4", "10.0.3.4"));
    EXPECT_FALSE(ONVIF::compareIPAddess("10.0.3.4", "10.0.3.5"));
    const std::vector<ONVIF::IPv4Info> interfaces = {
        {"192.168.1.10", ONVIF::convertIPAddress("192.168.1.10"), ONVIF::convertIPAddress("255.255.255.0")}};
    EXPECT_TRUE(ONVIF::isIPAddressInLocalSubnet(ONVIF::convertIPAddress("192.168.1.77"), interfaces));
    EXPECT_FALSE(ONVIF::isIPAddressInLocalSubnet(ONVIF::convertIPAddress("192.168.2.77"), interfaces));
    EXPECT_FALSE(ONVIF::isIPAddressInLocalSubnet(ONVIF::convertIPAddress("192.168.1.77"), {}));
    EXPECT_TRUE(ONVIF::isIPAddressInLocalSubnet("127.0.0.1")) << "Linux names its loopback lo, not lo0";
    EXPECT_FALSE(ONVIF::isIPAddressInLocalSubnet("203.0.113.9"));
    EXPECT_EQ(ONVIF::gSoapToONVIFError(28), 3);
    EXPECT_EQ(ONVIF::gSoapToONVIFError(12), 1);
    std::string path;
    ASSERT_TRUE(
        ONVIF::getURLString("rtsp://cam:554/a/b?x=1", nullptr, nullptr, &path, nullptr, nullptr, nullptr));
    EXPECT_EQ(path, "a/b");
}

TEST(ONVIFCamera, ProfilesAndStreamAddressBehindThePassword) {
    Camera camera;
    ASSERT_TRUE(camera.started);
    ONVIF::Device device("Lobby", camera.ServiceURL());
    EXPECT_TRUE(device.requiresAuthentication());
    EXPECT_TRUE(device.checkDeviceClockSync());
    std::string uri = "untouched";
    EXPECT_EQ(device.username("admin"), ONVIF::kSoapNotAuthorized) << "no password yet";
    EXPECT_EQ(device.getMediaURL(uri), 1) << "no profile";
    EXPECT_EQ(uri, "untouched");
    EXPECT_EQ(device.password("s3cret"), ONVIF::kSoapOK);
    ASSERT_EQ(device.getProfileCount(), 2);
    EXPECT_EQ(device.getProfileName(0), "Main Stream");
    EXPECT_EQ(device.getProfileName(1), "Sub Stream");
    EXPECT_EQ(device.getProfileName(2), "");
    device.setProfile(1);
    ASSERT_EQ(device.getMediaURL(uri), 0);
    EXPECT_EQ(uri, "rtsp://127.0.0.1:8554/sub");
    EXPECT_EQ(device.getMediaProtocol(), "rtsp");
    EXPECT_FALSE(device.requiresAuthentication());
    // A refused request keeps the protocol and asks for credentials again.
    EXPECT_EQ(device.password("wrong"), ONVIF::kSoapNotAuthorized);
    EXPECT_EQ(device.getMediaURL(uri), 1);
    EXPECT_EQ(device.getMediaProtocol(), "rtsp");
    EXPECT_TRUE(device.requiresAuthentication());
    EXPECT_EQ(uri, "rtsp://127.0.0.1:8554/sub");

    camera.process.Stop();
    ONVIF::Device gone("Gone", camera.ServiceURL());
    EXPECT_EQ(gone.username("admin"), ONVIF::kSoapNoAnswer);
    EXPECT_FALSE(gone.checkDeviceClockSync());
}

// A datagram reaches the XML parser only when its bytes answer one of our
// probes: any host can send one, and the probe ids are ours to know.
TEST(ONVIFDiscovery, OnlyAnswersToOurProbesGoOnToTheParser) {
    const std::vector<std::string> ids{"uuid:older", "uuid:newest"};
    struct Case {
        const char* what;
        std::string message;
        bool answers;
    };
    const Case cases[] = {
        {"a prefixed element", "<e:Header><w:RelatesTo>uuid:newest</w:RelatesTo></e:Header>", true},
        {"no prefix", "<RelatesTo>uuid:older</RelatesTo>", true},
        {"attributes and blanks", "<a:RelatesTo RelationshipType=\"r\">\n  uuid:newest \r\n</a:RelatesTo>",
         true},
        {"a later element names it", "<w:RelatesTo>uuid:x</w:RelatesTo><w:RelatesTo>uuid:older</w:RelatesTo>",
         true},
        {"another probe's id", "<w:RelatesTo>uuid:someone-else</w:RelatesTo>", false},
        {"our id with more after it", "<w:RelatesTo>uuid:newest2</w:RelatesTo>", false},
        {"part of our id", "<w:RelatesTo>uuid:new</w:RelatesTo>", false},
        {"our id in another element", "<w:MessageID>uuid:newest</w:MessageID>", false},
        {"a longer element name", "<w:RelatesToo>uuid:newest</w:RelatesToo>", false},
        {"a name that ends in it", "<w:XRelatesTo>uuid:newest</w:XRelatesTo>", false},
        {"no start tag", "RelatesTo>uuid:newest</w:RelatesTo>", false},
        {"an empty element", "<w:RelatesTo/>uuid:newest<x/>", false},
        {"cut after the id", "<w:RelatesTo>uuid:newest", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ONVIF::Discovery::relatesToProbe(c.message, ids), c.answers) << c.what;
    EXPECT_FALSE(ONVIF::Discovery::relatesToProbe("<RelatesTo></RelatesTo>", {""})) << "an empty id";
}

TEST(ONVIFCamera, DiscoveryOffersLocalAddressesOnly) {
    Camera camera;
    ASSERT_TRUE(camera.started);
    Cameras found;
    ONVIF::initializeONVIF("");
    ONVIF::setProbeTarget("127.0.0.1", camera.probe);
    ONVIF::setProbeFrequency(1);
    ONVIF::registerDiscoveryNotification(&found);
    ASSERT_TRUE(ONVIF::startDiscovery());
    EXPECT_TRUE(ONVIF::isRunning());
    const std::vector<std::string> devices = found.WaitFor(2, 60000);
    ONVIF::stopDiscovery();
    EXPECT_FALSE(ONVIF::isRunning());
    ONVIF::shutdownONVIF();
    ASSERT_GE(devices.size(), 2u) << "a device is reported again at every probe";
    for (const std::string& device : devices)
        EXPECT_EQ(device, "Lobby Cam|" + camera.ServiceURL());
    EXPECT_FALSE(ONVIF::startDiscovery()) << "no discovery after shut-down";
}

namespace {
std::mutex gStatesLock;
std::vector<int> gDeviceStates;
void DeviceState(void*, int state) {
    std::lock_guard<std::mutex> hold(gStatesLock);
    gDeviceStates.push_back(state);
}
} // namespace

TEST(NetwellCameras, OnvifCamerasBecomeSourcesWithTheirProfiles) {
    Camera camera;
    ASSERT_TRUE(camera.started);
    CSDK::ThreadManager threads;
    NetwellDevice device(&threads);
    device.setDeviceConnected(true);
    ASSERT_NE(device.preferences(), nullptr);
    const std::string refusing = "http://127.0.0.1:" + std::to_string(camera.http) + "/onvif/other";
    const std::string silent = "http://127.0.0.1:" + std::to_string(FreePort()) + "/onvif/device_service";
    device.preferences()->setONVIFServiceInfo(camera.ServiceURL(), "", "Lobby", "ONVIF", "admin", "s3cret");
    device.preferences()->setONVIFServiceInfo(refusing, "", "Lobby", "ONVIF", "admin", "wrong");

    ASSERT_TRUE(device.addONVIFCamera(new ONVIF::Device("Lobby", camera.ServiceURL()), "0:1:2:3:4:5"));
    ASSERT_TRUE(device.isAutoConfigured("Lobby"));
    EXPECT_TRUE(device.isAuthenticated("Lobby"));
    std::string service;
    ASSERT_TRUE(device.getServiceURL("Lobby", service));
    EXPECT_EQ(service, camera.ServiceURL());
    WSPlayer* player = device.getSource("Lobby");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPath(), "rtsp://127.0.0.1:8554/main");
    EXPECT_EQ(player->getProtocol(), WSPlayer::kRTSP);
    EXPECT_TRUE(player->getLive());

    // The same camera again is not a new source; another camera of that name is.
    auto* again = new ONVIF::Device("Lobby", camera.ServiceURL());
    EXPECT_FALSE(device.addONVIFCamera(again, "0:1:2:3:4:5"));
    delete again;
    ASSERT_TRUE(device.addONVIFCamera(new ONVIF::Device("Lobby", refusing), "0:1:2:3:4:6"));
    ASSERT_NE(device.getSource("Lobby 1"), nullptr);
    EXPECT_FALSE(device.isAuthenticated("Lobby 1")) << "the camera refused the remembered password";
    ASSERT_TRUE(device.addONVIFCamera(new ONVIF::Device("Attic", silent), "0:1:2:3:4:7"));
    EXPECT_NE(device.getSource("Attic"), nullptr) << "a camera that does not answer still gets its source";
    EXPECT_EQ(device.getSourceCount(), 3);

    // Held back until the host registers, then told once.
    int context = 0;
    device.registerDeviceStateChange(DeviceState, &context);
    {
        std::lock_guard<std::mutex> hold(gStatesLock);
        EXPECT_EQ(gDeviceStates, std::vector<int>{kHVP_DeviceSourcesAdded});
    }

    const std::string valid = device.getValidOptionParameters("Lobby");
    EXPECT_NE(valid.find("<parameter name=\"ONVIF Profile\">"), std::string::npos) << valid;
    EXPECT_NE(valid.find("<option value=\"1\"/>"), std::string::npos) << valid;
    EXPECT_NE(valid.find("<parameter name=\"DisableTimestamps\"/>"), std::string::npos) << valid;
    EXPECT_EQ(valid.find("\"URI\""), std::string::npos) << "a camera's address is not the operator's";
    EXPECT_EQ(device.getValidOptionParameters("Lobby 1").find("<parameter"), std::string::npos);
    device.setLocalizationCode("DE");
    const std::string profiles = device.getProfiles("Lobby", "ONVIF Profile");
    EXPECT_NE(profiles.find("<title value=\"Sub Stream\" lang=\"de\"/>"), std::string::npos) << profiles;

    bool start = false;
    const std::string choose = "<settings><parameter name=\"ONVIF Profile\" value=\"1\"/></settings>";
    EXPECT_EQ(device.configureSource(choose.c_str(), static_cast<int>(choose.size()), "Lobby", start), 1);
    EXPECT_EQ(player->getPath(), "rtsp://127.0.0.1:8554/sub");
    int length = 0;
    device.getSourceSettings("Lobby", nullptr, &length);
    std::string settings(static_cast<size_t>(length), '\0');
    device.getSourceSettings("Lobby", settings.data(), &length);
    EXPECT_NE(settings.find("name=\"ONVIF Profile\" value=\"1\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("ONVIF (Open Network Video Interface Forum)"), std::string::npos);

    // Removing the source drops the camera's record with it.
    EXPECT_EQ(device.removeSource("Lobby 1"), 1);
    EXPECT_FALSE(device.isAutoConfigured("Lobby 1"));
    device.disconnectDevice();
}

TEST(NetwellCameras, TheOperatorIsAskedForCredentialsUntilTheCameraTakesThem) {
    char pattern[] = "/tmp/netwell_auth_XXXXXX";
    const std::string home = mkdtemp(pattern);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedBus = oldBus ? oldBus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Camera camera;
    ASSERT_TRUE(camera.started);
    {
        CSDK::ThreadManager threads;
        NetwellDevice device(&threads);
        device.setDeviceConnected(true);
        ASSERT_TRUE(device.addONVIFCamera(new ONVIF::Device("Lobby", camera.ServiceURL()), "0:1:2:3:4:5"));
        EXPECT_FALSE(device.isAuthenticated("Lobby"));
        EXPECT_TRUE(device.openDialogs().empty());

        device.showUserAuthentication("Lobby", "");
        auto dialogs = device.openDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->texts().window, "netwell_onvif_authLobbynetwell_onvif_camera");
        EXPECT_EQ(dialogs[0]->texts().ok, "netwell_onvif_ok");
        EXPECT_EQ(dialogs[0]->message(), "");
        EXPECT_TRUE(dialogs[0]->remember());

        // A refused answer opens the dialog again with the failure; the second failure says more.
        dialogs[0]->answer(WSAuthenticationDialog::kOK, "admin", "wrong", true);
        dialogs = device.openDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->message(), "netwell_auth_fail_msg1");
        EXPECT_EQ(dialogs[0]->user(), "admin");
        dialogs[0]->answer(WSAuthenticationDialog::kOK, "admin", "still wrong", true);
        dialogs = device.openDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->message(), "netwell_auth_fail_msg2");
        dialogs[0]->answer(WSAuthenticationDialog::kOK, "admin", "s3cret", true);
        EXPECT_TRUE(device.openDialogs().empty());
        EXPECT_TRUE(device.isAuthenticated("Lobby"));
        EXPECT_EQ(device.getSource("Lobby")->getPath(), "rtsp://127.0.0.1:8554/main");
        std::string password;
        ASSERT_TRUE(WSAuthStorage::getAuthenticationForService(camera.ServiceURL(), "admin", password));
        EXPECT_EQ(password, "s3cret") << "remembered in the keychain";

        // While the camera's stream is being connected, the operator is told so instead.
        WSPlayer* player = device.getSource("Lobby");
        for (int wait = 0; wait < 100 && !player->inPlay(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (player->inPlay()) {
            device.showUserAuthentication("Lobby", "");
            EXPECT_TRUE(device.openDialogs().empty());
            EXPECT_EQ(WSAlertPanel::lastTitle(), "netwell_connect_in_progress");
        }
        for (int wait = 0; wait < 6000 && player->inPlay(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(player->inPlay());
        // Removing the source closes its dialog as a Cancel: the camera is stored without credentials.
        device.showUserAuthentication("Lobby", "");
        ASSERT_EQ(device.openDialogs().size(), 1u);
        EXPECT_EQ(device.removeSource("Lobby"), 1);
        EXPECT_TRUE(device.openDialogs().empty());
        std::string user = "unchanged";
        ASSERT_TRUE(device.preferences()->getAuthenticationWithService(camera.ServiceURL(), user, password));
        EXPECT_EQ(user, "");
        EXPECT_EQ(password, "");
        device.disconnectDevice();
    }
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (oldBus) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Remembered cameras 10.213.<n>.2 (n = 1, 2, 3), each on port 80 behind a veth pair of its own
// (so with a MAC address the loader finds in the neighbour table), in a namespace standing for the
// cameras' network; the test program runs again in a namespace of its own joined to it. The
// second camera never answers. NETWELL_CAMERAS names the folder of the run; its exit status, 99
// when the namespaces could not be made.
int RunBesideThreeCameras(const std::string& folder) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 99;
    self[length] = '\0';
    const std::string peer = folder + "/peer", camera = folder + "/camera";
    std::string script =
        "ip link set lo up || exit 99; "
        "{ unshare -n sleep 3600 </dev/null >/dev/null 2>&1 & echo $! >'" +
        peer +
        "'; }; "
        "for i in $(seq 200); do [ \"$(readlink /proc/$(cat '" +
        peer +
        "')/ns/net)\" != \"$(readlink /proc/self/ns/net)\" ] && break; sleep 0.05; done; "
        "P=$(cat '" +
        peer +
        "'); nsenter -t $P -n ip link set lo up || exit 99; "
        "for n in 1 2 3; do "
        "ip link add vA$n type veth peer name vB$n && "
        "ip link set vB$n address 02:00:00:00:0$n:02 && "
        "ip addr add 10.213.$n.1/24 dev vA$n && ip link set vA$n up && "
        "ip link set vB$n netns $P && "
        "nsenter -t $P -n ip addr add 10.213.$n.2/24 dev vB$n && "
        "nsenter -t $P -n ip link set vB$n up && "
        "ip neigh replace 10.213.$n.2 lladdr 02:00:00:00:0$n:02 dev vA$n nud permanent || exit 99; "
        "done; "
        "{ nsenter -t $P -n python3 '" HALVANE_TEST_DATA "/onvif_camera.py' 80 3702 admin s3cret "
        "--bind 0.0.0.0 --hold 10.213.2.2 --log '" +
        folder + "/requests' </dev/null & echo $! >'" + camera +
        "'; }; "
        "exec '" +
        std::string(self) + "' --gtest_filter=" + info->test_suite_name() + "." + info->name();
    std::vector<std::string> args{"/usr/bin/unshare", "-n", "sh", "-c", script};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("NETWELL_CAMERAS", folder.c_str(), 1);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), ::environ) == 0;
    unsetenv("NETWELL_CAMERAS");
    int status = 0;
    const bool ended = spawned && waitpid(pid, &status, 0) == pid;
    // The cameras' namespace lives as long as its processes.
    for (const std::string& file : {camera, peer})
        if (const int child = std::atoi(ReadAll(file).c_str()); child > 0) kill(child, SIGKILL);
    if (!ended) return 99;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(NetwellCameras, QuittingWhileRememberedCamerasLoadEndsWithTheCameraInHand) {
    const char* inside = std::getenv("NETWELL_CAMERAS");
    if (!inside) {
        char pattern[] = "/tmp/netwell_loader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string folder = pattern;
        const int status = RunBesideThreeCameras(folder);
        EXPECT_NE(status, 99)
            << "the cameras' network namespaces could not be made (root and iproute2 needed)";
        EXPECT_EQ(status, 0) << "the case failed beside the cameras (its output is above)";
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return;
    }
    const std::string folder = inside;
    const std::string requests = folder + "/requests";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto service = [](int n) { return "http://10.213." + std::to_string(n) + ".2/onvif/device_service"; };
    {
        WSPreferences remembered;
        remembered.enableBonjour(false);
        const char* names[] = {"Lobby", "Stairs", "Attic"};
        for (int n = 1; n <= 3; ++n) {
            remembered.setONVIFServiceInfo(service(n), "", names[n - 1], ONVIF::Device::TypeName, "admin",
                                           "s3cret");
            ASSERT_TRUE(WSAuthStorage::setAuthenticationForService(service(n), "admin", "s3cret"));
        }
        ASSERT_TRUE(remembered.serializeFile(NetwellDevice::legacyPreferencesPath()));
    }
    bool listening = false;
    for (int attempt = 0; attempt < 600 && !listening; ++attempt) {
        listening = CSDK::isAddressReachable("10.213.3.2", 80, 1);
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(listening) << "the cameras' server did not start";

    // What the host reads when told of new sources, as the host does, on the telling thread.
    struct Host {
        NetwellDevice* device = nullptr;
        std::mutex lock;
        std::vector<std::string> paths;
        static void Told(void* context, int state) {
            auto* host = static_cast<Host*>(context);
            if (state != kHVP_DeviceSourcesAdded) return;
            WSPlayer* lobby = host->device->getSource("Lobby");
            std::lock_guard<std::mutex> hold(host->lock);
            host->paths.push_back(lobby ? lobby->getPath() : "no source");
        }
    } host;
    {
        CSDK::ThreadManager threads;
        NetwellDevice device(&threads);
        host.device = &device;
        device.registerDeviceStateChange(Host::Told, &host);
        device.setDeviceConnected(true);
        // The first camera becomes a source with its stream; the loader then waits on the second,
        // holding the device, which the test leaves alone from here.
        bool held = false;
        for (int wait = 0; wait < 1200 && !held; ++wait) {
            held = ReadAll(requests).find("10.213.2.2\n") != std::string::npos;
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(held) << ReadAll(requests);
        {
            std::lock_guard<std::mutex> hold(host.lock);
            EXPECT_EQ(host.paths, std::vector<std::string>{"rtsp://127.0.0.1:8554/main"});
        }
        // The program quits here, without disconnecting the device first.
    }
    const std::string asked = ReadAll(requests);
    EXPECT_NE(asked.find("10.213.1.2\n"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("10.213.3.2\n"), std::string::npos)
        << "the loader went on to the next remembered camera after the device was deleted:\n"
        << asked;
}

// The camera's answer can take up to its time-out: while an authentication
// waits for it, the host's calls (under the plug-in's entry lock) and the
// source table (under the device lock) are answered; the answer then still
// authenticates the source.
TEST(NetwellCameras, HostCallsAreAnsweredWhileACameraIsAskedForItsStream) {
    char pattern[] = "/tmp/netwell_slow_XXXXXX";
    const std::string home = mkdtemp(pattern);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const std::string hold = home + "/hold", requests = home + "/requests";
    Camera camera({"--hold-while", hold, "--log", requests});
    ASSERT_TRUE(camera.started);
    const auto count_requests = [&] {
        std::ifstream in(requests);
        return static_cast<int>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    {
        CSDK::ThreadManager threads;
        NetwellDevice device(&threads);
        device.setDeviceConnected(true);
        ASSERT_TRUE(device.addONVIFCamera(new ONVIF::Device("Lobby", camera.ServiceURL()), "0:1:2:3:4:5"));
        ASSERT_FALSE(device.isAuthenticated("Lobby"));
        WSPlayer* player = device.getSource("Lobby");
        ASSERT_NE(player, nullptr);
        player->setCredentials("admin", "s3cret");

        // From here the camera keeps every request waiting.
        std::ofstream(hold).flush();
        const int before = count_requests();
        std::recursive_mutex entry;
        std::thread check([&] { device.checkAuthentication("Lobby", entry); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (count_requests() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(count_requests(), before) << "the camera was not asked";

        // A host call meanwhile: the entry lock, then the source table.
        auto call = std::async(std::launch::async, [&] {
            std::lock_guard<std::recursive_mutex> hostCall(entry);
            return device.getSourceCount() == 1 && device.isAutoConfigured("Lobby") &&
                   !device.isAuthenticated("Lobby");
        });
        const bool answered = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        std::remove(hold.c_str());
        check.join();
        EXPECT_TRUE(answered) << "a host call waited for the camera";
        EXPECT_TRUE(call.get());
        EXPECT_TRUE(device.isAuthenticated("Lobby"));
        EXPECT_EQ(player->getPath(), "rtsp://127.0.0.1:8554/main");
        device.disconnectDevice();
    }
    if (savedConfig.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    std::filesystem::remove_all(home);
}
