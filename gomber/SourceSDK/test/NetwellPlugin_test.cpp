// The network camera plug-in as the host loads it: the built bundle bound by the host's own loader,
// playing cameras served by ffmpeg on loopback.

#include "HVPSourceSDKBuffers.h"
#include "SourceSDKLibrary.h"
#include "StreamPeers.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace streampeers;

namespace {

std::mutex gLogLock;
std::vector<std::string> gLog;
void HostLog(void*, int, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog.push_back(text);
}

bool Logged(const std::string& part, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        {
            std::lock_guard<std::mutex> hold(gLogLock);
            for (const std::string& line : gLog)
                if (line.find(part) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

zRecord Settings(const std::string& parameters) {
    zRecord record;
    const std::string text = "<settings>" + parameters + "</settings>";
    EXPECT_EQ(zXML::ParseBuffer(255, &record, text.c_str()), 0) << text;
    return record;
}

std::string Parameter(const char* name, const std::string& value) {
    return std::string("<parameter name=\"") + name + "\" value=\"" + value + "\"/>";
}

// The parameters of a settings or values record, by name; an "option" child list as "a,b,c".
std::map<std::string, std::string> Parameters(const zRecord& record, bool options = false) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        const std::string name = child->AsCString("name", "");
        if (name.empty()) continue;
        if (!options) {
            out[name] = child->AsCString("value", "");
            continue;
        }
        std::string list;
        for (int j = 0; j < child->ChildCount(); ++j)
            list += (list.empty() ? "" : ",") +
                    std::string(child->Child(static_cast<unsigned>(j))->AsCString("value", ""));
        out[name] = list;
    }
    return out;
}

class NetwellPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        library =
            std::make_unique<SourceSDKLibrary>((std::string(SOURCESDK_PLUGIN_DIR) + "/Netwell").c_str(), 0);
        ASSERT_EQ(library->InitFunctions("6.0"), 0);
        ASSERT_EQ(library->InitializeLibrary(), 0);
        library->LoadPreferences(zRecord());
        ASSERT_EQ(library->GetDeviceCount(), 1);
        zString id;
        ASSERT_EQ(library->GetDeviceId(0, id), 0);
        device = id.Str();
        // Without the host's texts the device is named by its key.
        ASSERT_EQ(device, "netwell_name");
        ASSERT_EQ(library->ConnectDevice(device.c_str()), 0);
        library->RegisterLogCallback(device.c_str(), reinterpret_cast<void*>(HostLog), nullptr);
        std::lock_guard<std::mutex> hold(gLogLock);
        gLog.clear();
    }
    void TearDown() override {
        if (library) library->DisconnectDevice(device.c_str(), true);
        library.reset();
    }
    std::string Uid(const std::string& source) { return device + "~" + source; }
    // A source of the operator's, set up with the settings and watched by the collector.
    void Source(const std::string& name, const std::string& settings, Collector& collected, int expect = 0) {
        ASSERT_EQ(library->CreateNamedSource(device.c_str(), name.c_str()), 0);
        library->RegisterSourceChangedCallback(device.c_str(), name.c_str(), Collector::Change, &collected);
        library->RegisterVideoDataArrivedCallback(device.c_str(), name.c_str(), Collector::Video, &collected);
        EXPECT_EQ(library->SetSettings(Uid(name).c_str(), Settings(settings)), expect);
    }

    std::unique_ptr<SourceSDKLibrary> library;
    std::string device;
};

} // namespace

TEST_F(NetwellPlugin, PlaysACameraByItsURL) {
    const int port = FreePort();
    ChildProcess camera;
    ASSERT_TRUE(ServeBars(camera, port, "mjpeg"));
    Collector collected;
    Source("Lobby",
           Parameter("Protocol", "3") + Parameter("URI", BarsURL(port, "mjpeg")) +
               Parameter("LiveStream", "true") + Parameter("StreamPlaying", "true"),
           collected);
    ASSERT_TRUE(collected.WaitForState(kHVP_SourceDelivers, 15000));
    ASSERT_TRUE(collected.WaitForFrames(5, 10000));
    std::string why;
    EXPECT_TRUE(ShowsBars(collected, why)) << why;
    EXPECT_EQ(collected.States().front(), kHVP_SourceSettingsChanged);

    zRecord settings;
    library->GetSettings(Uid("Lobby").c_str(), settings);
    auto values = Parameters(settings);
    EXPECT_EQ(values["StreamPlaying"], "true");
    EXPECT_EQ(values["URI"], BarsURL(port, "mjpeg"));
    EXPECT_EQ(values["Protocol"], "3");
    EXPECT_EQ(values["LiveStream"], "true");
    EXPECT_EQ(values.count("Stream Options"), 0u) << "HTTP has no stream options";
    EXPECT_EQ(values["VideoAttributes"].rfind("mjpeg - 320x240 (4:3) @ 25.000 fps", 0), 0u)
        << values["VideoAttributes"];
    EXPECT_NE(values["DataRateAttributes"], "0 kb/s");

    zRecord valid;
    library->GetValidParameterValues(Uid("Lobby").c_str(), valid);
    auto options = Parameters(valid, true);
    EXPECT_EQ(options["Protocol"], "0,1,2,3");
    EXPECT_EQ(options["Format Options"], "0,1,2,3,4,5,6");
    EXPECT_EQ(options.count("URI"), 1u);
    EXPECT_EQ(options.count("Stream Options"), 0u);

    // The host's renderer leaves: the player stops and nothing more arrives.
    library->RegisterVideoDataArrivedCallback(device.c_str(), "Lobby", nullptr, nullptr);
    const int frames = collected.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(collected.Frames(), frames);
    // A saved playing state is taken once per source.
    EXPECT_EQ(library->SetSettings(Uid("Lobby").c_str(), Settings(Parameter("StreamPlaying", "true"))), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    library->GetSettings(Uid("Lobby").c_str(), settings);
    EXPECT_EQ(Parameters(settings)["StreamPlaying"], "false");

    EXPECT_EQ(library->RemoveSource(device.c_str(), "Lobby"), 1);
    EXPECT_EQ(library->RemoveSource(device.c_str(), "Lobby"), 4);
    char preferences[4096] = {};
    int length = sizeof(preferences);
    library->GetPreference("Netwell_Preferences", preferences, &length);
    EXPECT_NE(std::string(preferences).find("<WSPreferences Version=\"4.0\">"), std::string::npos)
        << preferences;
}

TEST_F(NetwellPlugin, PlaysALiveRtmpStream) {
    char pattern[] = "/tmp/netwell_rtmp_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const int port = FreePort();
    ChildProcess nginx, publisher;
    ASSERT_TRUE(ServeRTMP(nginx, publisher, port, folder));
    Collector collected;
    Source("Stage",
           Parameter("Protocol", "0") + Parameter("Stream Options", "5") +
               Parameter("URI", "rtmp://127.0.0.1:" + std::to_string(port) + "/live/cam") +
               Parameter("LiveStream", "true") + Parameter("StreamPlaying", "true"),
           collected);
    // The publisher may not be on the air at the first attempt: connect again until it is.
    for (int attempt = 0; attempt < 8 && !collected.WaitForState(kHVP_SourceDelivers, 3000); ++attempt)
        library->ShowCustomConfigDialog(Uid("Stage").c_str(), 1, nullptr, nullptr, nullptr);
    ASSERT_TRUE(collected.WaitForFrames(5, 10000));
    std::string why;
    EXPECT_TRUE(ShowsBars(collected, why)) << why;
    zRecord settings;
    library->GetSettings(Uid("Stage").c_str(), settings);
    auto values = Parameters(settings);
    EXPECT_EQ(values["Stream Options"], "5");
    EXPECT_EQ(values["VideoAttributes"].rfind("flv1 - 320x240", 0), 0u) << values["VideoAttributes"];
    library->RegisterVideoDataArrivedCallback(device.c_str(), "Stage", nullptr, nullptr);
    publisher.Stop();
    nginx.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(NetwellPlugin, UnloadingWhileACameraConnectsWaitsForIt) {
    // A camera that takes the connection and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    socklen_t size = sizeof(address);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
    Collector collected;
    Source("Silent",
           Parameter("Protocol", "3") +
               Parameter("URI", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cam") +
               Parameter("StreamPlaying", "true"),
           collected);
    ASSERT_TRUE(collected.WaitForState(kHVP_SourceSettingsChanged, 5000)) << "the attempt is under way";
    library.reset(); // uninitialised while still connected: the plug-in ends its play queue first
    close(silent);
    const std::vector<int> states = collected.States();
    EXPECT_EQ(states.back(), kHVP_SourceStopped);
}

TEST_F(NetwellPlugin, CamerasThatFailAreReported) {
    const int port = FreePort();
    ChildProcess refuser;
    ASSERT_TRUE(ServeUnauthorized(refuser, port));
    Collector locked;
    Source("Locked",
           Parameter("Protocol", "3") +
               Parameter("URI", "http://127.0.0.1:" + std::to_string(port) + "/cam") +
               Parameter("StreamPlaying", "true"),
           locked);
    ASSERT_TRUE(locked.WaitForState(kHVP_SourceStopped, 15000));
    EXPECT_TRUE(Logged("Connection Failed", 3000));
    EXPECT_TRUE(Logged("netwell_connect_failed", 3000));
    EXPECT_TRUE(Logged("401", 3000)) << "the engine's reason reaches the host's log";
    EXPECT_EQ(locked.Frames(), 0);

    Collector mismatched;
    Source("Mismatched",
           Parameter("Protocol", "1") + Parameter("URI", "http://127.0.0.1:9/cam") +
               Parameter("StreamPlaying", "true"),
           mismatched);
    EXPECT_TRUE(Logged("netwell_prot_uri_err", 5000));

    // Settings that cannot be used.
    EXPECT_EQ(library->SetSettings(Uid("Locked").c_str(), Settings("")), 0x60000);
    EXPECT_EQ(library->SetSettings(Uid("Nobody").c_str(), Settings(Parameter("URI", "rtsp://x/"))), 0x40000);
    zString message;
    EXPECT_EQ(library->GetErrorMessage(Uid("Locked").c_str(), "EN", 0x0C0000, message), 0);
    EXPECT_STREQ(message.Str(), "netwell_unsup_codec");
    ASSERT_EQ(library->SetSettings(Uid("Locked").c_str(), Settings(Parameter("Format Options", "2"))), 0);
    EXPECT_EQ(library->GetErrorMessage(Uid("Locked").c_str(), "EN", 0x0C0000, message), 0);
    EXPECT_STREQ(message.Str(), "netwell_bad_format_err");

    // An RTSP source lists its transports, without multicast.
    ASSERT_EQ(library->SetSettings(Uid("Locked").c_str(), Settings(Parameter("Protocol", "1"))), 0);
    zRecord valid;
    library->GetValidParameterValues(Uid("Locked").c_str(), valid);
    EXPECT_EQ(Parameters(valid, true)["Stream Options"], "0,1,3,4");
    ASSERT_EQ(library->SetSettings(Uid("Locked").c_str(), Settings(Parameter("Protocol", "0"))), 0);
    library->GetValidParameterValues(Uid("Locked").c_str(), valid);
    EXPECT_EQ(Parameters(valid, true)["Stream Options"], "0,5,6,9");
    zRecord profiles;
    EXPECT_EQ(library->GetParameterOptionsXml(Uid("Locked").c_str(), "ONVIF Profile", profiles), 0);

    // Sources made without a name never reuse a number.
    zString first, second, third;
    ASSERT_EQ(library->CreateSource(device.c_str(), first), 0);
    ASSERT_EQ(library->CreateSource(device.c_str(), second), 0);
    EXPECT_EQ(std::string(first.Str()), device + " Source 0");
    EXPECT_EQ(std::string(second.Str()), device + " Source 1");
    EXPECT_EQ(library->RemoveSource(device.c_str(), first.Str()), 1);
    ASSERT_EQ(library->CreateSource(device.c_str(), third), 0);
    EXPECT_EQ(std::string(third.Str()), device + " Source 2");
    EXPECT_TRUE(library->SourceSupportsSavingToDocument(Uid(third.Str()).c_str()));

    library->DisconnectDevice(device.c_str(), true);
    EXPECT_EQ(library->SetSettings(Uid("Locked").c_str(), Settings(Parameter("URI", "rtsp://x/"))), 0x120000);
    EXPECT_NE(library->CreateNamedSource(device.c_str(), "Late"), 0);
}

// Every connection starts a loader of the remembered cameras and every
// disconnection ends it and waits for it: a loader left over would be
// replaced while joinable at the next connection, or reported at exit.
TEST_F(NetwellPlugin, TheDeviceConnectsAgainAfterEachDisconnection) {
    for (int round = 0; round < 3; ++round) {
        library->DisconnectDevice(device.c_str(), true);
        EXPECT_NE(library->CreateNamedSource(device.c_str(), "Between"), 0) << "round " << round;
        ASSERT_EQ(library->ConnectDevice(device.c_str()), 0) << "round " << round;
    }
    EXPECT_EQ(library->CreateNamedSource(device.c_str(), "Again"), 0);
}

namespace {
// The host's Qt application, made once for the process (the offscreen platform needs no display).
void EnsureQtApplication() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "sourcesdk_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QDialog* WaitForDialog(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->objectName() == "WSAuth" && dialog->isVisible())
                return dialog;
    }
    return nullptr;
}

class NetwellWindows : public NetwellPlugin {
protected:
    void SetUp() override {
        EnsureQtApplication();
        NetwellPlugin::SetUp();
    }
};
} // namespace

TEST_F(NetwellWindows, TheAuthenticationDialogGivesTheCameraItsCredentials) {
    ASSERT_EQ(library->CreateNamedSource(device.c_str(), "Door"), 0);
    ASSERT_EQ(library->SetSettings(
                  Uid("Door").c_str(),
                  Settings(Parameter("Protocol", "1") + Parameter("URI", "rtsp://127.0.0.1:9/door"))),
              0);
    EXPECT_EQ(library->ShowCustomConfigDialog(Uid("Door").c_str(), 0, nullptr, nullptr, nullptr), 0);
    QDialog* dialog = WaitForDialog(5000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "netwell_onvif_authDoornetwell_onvif_camera");
    auto* user = dialog->findChild<QLineEdit*>("UsernameField");
    auto* password = dialog->findChild<QLineEdit*>("PasswordField");
    ASSERT_TRUE(user && password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    user->setText("admin");
    password->setText("pw");
    dialog->findChild<QPushButton*>("OKButton")->click();
    QCoreApplication::processEvents();
    zRecord settings;
    library->GetSettings(Uid("Door").c_str(), settings);
    EXPECT_EQ(Parameters(settings)["Username"], "admin");

    // Cancel leaves the credentials as they were; removing the source takes an open window away.
    EXPECT_EQ(library->ShowCustomConfigDialog(Uid("Door").c_str(), 0, nullptr, nullptr, nullptr), 0);
    dialog = WaitForDialog(5000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("UsernameField")->text().toStdString(), "admin");
    dialog->findChild<QPushButton*>("CancelButton")->click();
    QCoreApplication::processEvents();
    library->GetSettings(Uid("Door").c_str(), settings);
    EXPECT_EQ(Parameters(settings)["Username"], "admin");
    EXPECT_EQ(library->ShowCustomConfigDialog(Uid("Door").c_str(), 0, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(WaitForDialog(5000), nullptr);
    EXPECT_EQ(library->RemoveSource(device.c_str(), "Door"), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (WaitForDialog(50) && std::chrono::steady_clock::now() < until) {
    }
    EXPECT_EQ(WaitForDialog(50), nullptr);
}

TEST_F(NetwellWindows, AFailedConnectionShowsAnAlert) {
    ASSERT_EQ(library->CreateNamedSource(device.c_str(), "Wrong"), 0);
    ASSERT_EQ(library->SetSettings(Uid("Wrong").c_str(), Settings(Parameter("Protocol", "1") +
                                                                  Parameter("URI", "http://127.0.0.1:9/cam") +
                                                                  Parameter("StreamPlaying", "true"))),
              0);
    QMessageBox* alert = nullptr;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!alert && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->objectName() == "NetwellAlert")
                alert = box;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle().toStdString(), "Connection Failed");
    EXPECT_EQ(alert->text().toStdString(), "netwell_prot_uri_err");
    alert->close();
    QCoreApplication::processEvents();
}
