// The phone-camera plug-in as the host loads it: the built bundle bound by the host's own loader,
// a source the operator adds by the phone's address, and a phone played on loopback: its app's
// authorisation port and its RTSP stream (GStreamer's RTSP server), both on a loopback address of
// the test's own (the app's port is the fixed 554, so no other test may share the address).
#include "HVPSourceSDK.h"
#include "HVPSourceSDKBuffers.h"
#include "SourceSDKLibrary.h"
#include "StreamPeers.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace streampeers;

namespace {

namespace fs = std::filesystem;

// The phone: the app's authorisation on <host>:554 (it accepts the token with "OK", or, with
// "silent", takes connections and never answers) and the camera on rtsp://<host>:<port>/.
const char kPhone[] = R"PY(
import socket, sys, threading, gi
gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import Gst, GstRtspServer, GLib
host, port, mode = sys.argv[1], sys.argv[2], sys.argv[3]
def app():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, 554))
    s.listen(8)
    held = []
    while True:
        c, _ = s.accept()
        if mode == "silent":
            held.append(c)
            continue
        c.settimeout(5)
        try:
            token = c.recv(64)
            if token:
                c.sendall(b"OK")
        except OSError:
            pass
        c.close()
threading.Thread(target=app, daemon=True).start()
Gst.init(None)
server = GstRtspServer.RTSPServer()
server.set_address(host)
server.set_service(port)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch("( videotestsrc pattern=smpte is-live=true ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 "
                   "! jpegenc quality=95 ! rtpjpegpay name=pay0 pt=26 )")
factory.set_shared(True)
server.get_mount_points().add_factory("/", factory)
server.attach(None)
print("ready", flush=True)
GLib.MainLoop().run()
)PY";

class Phone {
public:
    Phone(const fs::path& folder, const std::string& host, int port, const char* mode) {
        std::ofstream(folder / "phone.py") << kPhone;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            // The system's interpreter: GStreamer's bindings are installed for it.
            execl("/usr/bin/python3", "python3", (folder / "phone.py").c_str(), host.c_str(),
                  std::to_string(port).c_str(), mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {};
        fReady = in && fgets(line, sizeof line, in) && std::string(line).rfind("ready", 0) == 0;
        if (in) fclose(in);
    }
    ~Phone() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    bool Ready() const { return fReady; }

private:
    pid_t fPid = -1;
    bool fReady = false;
};

std::map<std::string, std::string> Parameters(const zRecord& record, bool options) {
    std::map<std::string, std::string> out;
    for (const zRecord* child : record.ChildList()) {
        const std::string name = child->AsCString("name", "");
        std::string value = child->AsCString("value", "");
        if (options) {
            value.clear();
            for (const zRecord* option : child->ChildList())
                value += (value.empty() ? "" : ",") + std::string(option->AsCString("value", ""));
        }
        out[name] = value;
    }
    return out;
}

zRecord Settings(const std::string& name, const std::string& value) {
    zRecord record;
    const std::string text =
        "<settings><parameter name=\"" + name + "\" value=\"" + value + "\"/></settings>";
    EXPECT_EQ(zXML::ParseBuffer(255, &record, text.c_str()), 0);
    return record;
}

class HalvaneCamPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/halvanecam_plugin_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        const std::string bundle = std::string(SOURCESDK_PLUGIN_DIR) + "/Halvane_Cam";
        library = std::make_unique<SourceSDKLibrary>(bundle.c_str(), 0);
        ASSERT_EQ(library->InitFunctions("6.0"), 0) << "the bundle in " << bundle << " did not load";
        ASSERT_EQ(library->InitializeLibrary(), 0);
        library->LoadPreferences(zRecord());
        ASSERT_EQ(library->GetDeviceCount(), 1);
        zString id;
        ASSERT_EQ(library->GetDeviceId(0, id), 0);
        device = id.Str();
        ASSERT_EQ(library->ConnectDevice(device.c_str()), 0);
        void* code = dlopen((bundle + "/Halvane_Cam.bundle/Contents/Linux/Halvane_Cam.so").c_str(),
                            RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(code, nullptr);
        sourceState = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(code, "HVP_GetSourceState"));
        dlclose(code);
        ASSERT_NE(sourceState, nullptr);
    }
    void TearDown() override {
        if (library) library->DisconnectDevice(device.c_str(), true);
        library.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // A source added by hand for the phone at the address.
    std::string AddPhone(const std::string& address) {
        zString source;
        EXPECT_EQ(library->CreateSource(device.c_str(), source), 0);
        const std::string id = source.Str();
        EXPECT_EQ(library->SetSettings((device + "~" + id).c_str(), Settings("ip_address", address)), 0);
        return id;
    }
    // A loopback address of this run's own.
    static std::string OwnHost() {
        return "127.91." + std::to_string((getpid() >> 8) & 255) + "." + std::to_string(getpid() & 255);
    }

    fs::path folder;
    std::unique_ptr<SourceSDKLibrary> library;
    std::string device;
    int (*sourceState)(const char*, const char*) = nullptr;
};

} // namespace

std::vector<std::string> gCamLog;
void CamLog(void*, int, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gCamLog.push_back(line);
}

// The plug-in's complaints reach the host through its log callback, not the console.
TEST_F(HalvaneCamPlugin, AnUnknownSourceIsReportedToTheHostsLog) {
    void* code = dlopen(
        (std::string(SOURCESDK_PLUGIN_DIR) + "/Halvane_Cam/Halvane_Cam.bundle/Contents/Linux/Halvane_Cam.so")
            .c_str(),
        RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(code, nullptr);
    auto registerLog = reinterpret_cast<HVP_RegisterLogCallbackFn>(dlsym(code, "HVP_RegisterLogCallback"));
    auto displayName = reinterpret_cast<void (*)(const char*, const char*, const char*, char*, int*)>(
        dlsym(code, "HVP_GetSourceDisplayName"));
    dlclose(code);
    ASSERT_NE(registerLog, nullptr);
    ASSERT_NE(displayName, nullptr);
    gCamLog.clear();
    registerLog(device.c_str(), CamLog, this);
    int length = 7;
    displayName(device.c_str(), "no such phone", "en", nullptr, &length);
    registerLog(device.c_str(), nullptr, nullptr);
    bool found = false;
    for (const std::string& line : gCamLog)
        found = found || line.find("Source for Source ID (no such phone) not found") != std::string::npos;
    EXPECT_TRUE(found) << gCamLog.size() << " lines";
}

TEST_F(HalvaneCamPlugin, ASourceAddedByTheOperatorPlaysThePhoneAtItsAddress) {
    EXPECT_EQ(device, "Halvane_Cam_Device");
    zString group;
    ASSERT_EQ(library->GetDeviceGroupDisplayName("en", group), 0);
    EXPECT_STREQ(group.Str(), "Halvane Cam");
    EXPECT_EQ(library->GetSourceCount(device.c_str()), 0);

    const std::string host = OwnHost();
    const int port = FreePort();
    Phone phone(folder, host, port, "answers");
    ASSERT_TRUE(phone.Ready()) << "the phone's RTSP server did not start (gir1.2-gst-rtsp-server-1.0)";
    const std::string id = AddPhone(host + ":" + std::to_string(port));
    ASSERT_EQ(library->GetSourceCount(device.c_str()), 1);
    zString listed, name;
    ASSERT_EQ(library->GetSourceId(device.c_str(), 0, listed), 0);
    EXPECT_EQ(listed.Str(), id);
    ASSERT_EQ(library->GetSourceDisplayName(device.c_str(), id.c_str(), "en", name), 0);
    EXPECT_EQ(std::string(name.Str()).rfind("Halvane Cam", 0), 0u) << name.Str();
    EXPECT_TRUE(library->SourceSupportsSavingToDocument((device + "~" + id).c_str()));
    EXPECT_EQ(sourceState(device.c_str(), id.c_str()), kHVP_SourceStopped);
    EXPECT_EQ(sourceState(device.c_str(), "no such source"), 0x6B6E6F73) << "'knos'";

    // Its settings: the latency and the phone's host; what may be chosen.
    zRecord settings, valid;
    ASSERT_EQ(library->GetSettings((device + "~" + id).c_str(), settings), 0);
    auto values = Parameters(settings, false);
    EXPECT_EQ(values["Latency"], "0") << "the lowest latency at first";
    EXPECT_EQ(values["ip_address"], host);
    ASSERT_EQ(library->GetValidParameterValues((device + "~" + id).c_str(), valid), 0);
    auto options = Parameters(valid, true);
    EXPECT_EQ(options["Latency"], "0,1");
    EXPECT_EQ(options.count("ip_address"), 1u) << "the operator's phone takes an address";

    // The host's renderer asks for pictures and sound: the phone plays.
    Collector collected;
    library->RegisterVideoDataArrivedCallback(device.c_str(), id.c_str(), Collector::Video, &collected);
    library->RegisterAudioDataArrivedCallback(device.c_str(), id.c_str(), Collector::Audio, &collected);
    ASSERT_TRUE(collected.WaitForFrames(5, 30000)) << "no pictures from the phone";
    EXPECT_EQ(collected.Width(), 320);
    EXPECT_EQ(collected.Height(), 240);
    // The phone's bars, left to right: white, yellow, cyan, green, magenta, red, blue (each
    // channel clearly on or off, whatever range the phone's encoder chose).
    const char* const kBars[] = {"111", "110", "011", "010", "101", "100", "001"};
    for (int bar = 0; bar < 7; ++bar) {
        int rgb[3] = {};
        ASSERT_TRUE(collected.Pixel(320 * (2 * bar + 1) / 14, 60, rgb));
        std::string seen;
        for (int c : rgb)
            seen += c > 120 ? '1' : c < 70 ? '0' : '?';
        EXPECT_EQ(seen, kBars[bar]) << "bar " << bar << ": " << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
    EXPECT_EQ(sourceState(device.c_str(), id.c_str()), kHVP_SourceDelivers);

    // The renderer leaves: the phone stops.
    library->RegisterAudioDataArrivedCallback(device.c_str(), id.c_str(), nullptr, nullptr);
    library->RegisterVideoDataArrivedCallback(device.c_str(), id.c_str(), nullptr, nullptr);
    EXPECT_EQ(sourceState(device.c_str(), id.c_str()), kHVP_SourceStopped);
    EXPECT_EQ(library->RemoveSource(device.c_str(), id.c_str()), 1);
    EXPECT_EQ(library->GetSourceCount(device.c_str()), 0);
}

// The settings of a phone added by hand, through the host's library: the latency applies, TCP is
// offered only once chosen, and the address comes back as the host of the engine's URL.
TEST_F(HalvaneCamPlugin, SettingsOfAPhoneAddedByHandApplyAndComeBack) {
    const std::string id = AddPhone("127.0.0.1:5540");
    const std::string uid = device + "~" + id;
    struct Case {
        const char* name;
        const char* value;
        const char* latency;
        const char* host;
        const char* offered;
    };
    const Case cases[] = {
        {"Latency", "1", "1", "127.0.0.1", "0,1"},
        {"Latency", "2", "2", "127.0.0.1", "2"},
        {"ip_address", "127.0.0.9", "2", "127.0.0.9", "2"},
        {"Latency", "0", "0", "127.0.0.9", "0,1"},
        {"Other", "1", "0", "127.0.0.9", "0,1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library->SetSettings(uid.c_str(), Settings(c.name, c.value)), 0)
            << c.name << "=" << c.value;
        zRecord settings, valid;
        ASSERT_EQ(library->GetSettings(uid.c_str(), settings), 0);
        auto values = Parameters(settings, false);
        EXPECT_EQ(values["Latency"], c.latency) << c.name << "=" << c.value;
        EXPECT_EQ(values["ip_address"], c.host) << c.name << "=" << c.value;
        ASSERT_EQ(library->GetValidParameterValues(uid.c_str(), valid), 0);
        auto options = Parameters(valid, true);
        EXPECT_EQ(options["Latency"], c.offered) << c.name << "=" << c.value;
        EXPECT_EQ(options.count("ip_address"), 1u);
    }
    EXPECT_EQ(library->RemoveSource(device.c_str(), id.c_str()), 1);
}

// A phone whose app takes the connection and never answers: the source stays offline, and the
// entry points and the source's removal answer meanwhile.
TEST_F(HalvaneCamPlugin, APhoneThatNeverAnswersStaysOfflineAndBlocksNothing) {
    const std::string host = OwnHost();
    const int port = FreePort();
    Phone phone(folder, host, port, "silent");
    ASSERT_TRUE(phone.Ready());
    const std::string id = AddPhone(host + ":" + std::to_string(port));
    Collector collected;
    library->RegisterVideoDataArrivedCallback(device.c_str(), id.c_str(), Collector::Video, &collected);
    library->RegisterAudioDataArrivedCallback(device.c_str(), id.c_str(), Collector::Audio, &collected);
    EXPECT_FALSE(collected.WaitForFrames(1, 3000));
    EXPECT_EQ(sourceState(device.c_str(), id.c_str()), kHVP_SourceStopped);
    zRecord settings;
    ASSERT_EQ(library->GetSettings((device + "~" + id).c_str(), settings), 0);
    EXPECT_EQ(Parameters(settings, false)["ip_address"], host);
    EXPECT_EQ(library->RemoveSource(device.c_str(), id.c_str()), 1);
}
