#include "BonjourBrowser.h"
#include "NetwellDevice.h"
#include "ThreadManager.h"
#include "WSPlayer.h"
#include "WSPreferences.h"
#include "cBonjour.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::string Txt(std::initializer_list<std::string> entries) {
    std::string out;
    for (const std::string& entry : entries)
        out += static_cast<char>(entry.size()) + entry;
    return out;
}

class Refuser : public Bonjour::Observer {
public:
    bool discoveredDevice(Bonjour::Device* device) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            last = device->url;
        }
        ++calls;
        return false;
    }
    // Offered on the browser's thread.
    std::string Last() {
        std::lock_guard<std::mutex> hold(lock);
        return last;
    }
    std::atomic<int> calls{0};

private:
    std::mutex lock;
    std::string last;
};

zRecord* Appeared(const char* host, const char* name) {
    auto* record = new zRecord;
    record->SetCString("host", host);
    record->SetCString("service", "_rtsp._tcp.");
    record->SetInt32("port", 554);
    record->SetCString("name", name);
    record->SetCString("txt", "");
    return record;
}

} // namespace

TEST(BonjourCameras, UrlsFollowTheServiceAndItsTxtRecord) {
    struct Case {
        const char* service;
        const char* name;
        std::string txt;
        const char* url;
    } cases[] = {
        {"_rtsp._tcp.", "AXIS M3045", Txt({"macaddress=00408C", "path=live/ch0", "model=M3045"}),
         "rtsp://cam.local:554/live/ch0"},
        {"_rtsp._tcp.", "AXIS M3045", Txt({"model=M3045"}), "rtsp://cam.local:554/img/media.sav"},
        {"_rtsp._tcp.", "Garden", Txt({"path=ignored"}), "rtsp://cam.local:554/img/media.sav"},
        {"_axis-video._tcp.", "AXIS 211W - 1", "", "rtsp://cam.local:554/mpeg4/media.amp"},
        {"_axis-video._tcp.", "AXIS P1344", "", "rtsp://cam.local:554/axis-media/media.amp"},
        {"_axis-video._tcp.", "Other", "", "rtsp://cam.local:554/img/media.sav"},
        {"_halvcapture._tcp.", "Phone", "", "rtsp://cam.local:554"},
    };
    for (const Case& c : cases) {
        Bonjour::Device device;
        device.host = "cam.local";
        device.port = "554";
        device.service = c.service;
        device.name = c.name;
        device.txt = c.txt;
        Bonjour::WSBonjour::setURL(&device);
        EXPECT_EQ(device.url, c.url) << c.name;
    }
    Bonjour::Device* device = Bonjour::newDevice();
    Bonjour::freeDevice(device);
    EXPECT_EQ(device, nullptr);
    Bonjour::freeDevice(device);
}

TEST(BonjourCameras, TheTxtPathIsFoundPastEmptyTxtStrings) {
    // An empty TXT string is a zero length byte: the entries after it still count.
    const std::string txt = Txt({"macaddress=00408C", "", "path=live/ch0"});
    std::unique_ptr<zRecord> record(cBonjour::ServiceRecord(cBonjour::kServiceAppeared, "_rtsp._tcp.",
                                                            "cam.local", 554, "AXIS M3045", txt.data(),
                                                            unsigned(txt.size())));
    Bonjour::Device* device = Bonjour::WSBonjour::deviceFromRecord(*record);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->txt, txt);
    EXPECT_EQ(device->url, "rtsp://cam.local:554/live/ch0");
    Bonjour::freeDevice(device);
}

TEST(BonjourCameras, ARefusedCameraIsOfferedTenTimes) {
    Refuser refuser;
    Bonjour::WSBonjour browser(&refuser, Bonjour::WSBonjour::kRTSPServiceType);
    browser.setRetryPause(8);
    std::unique_ptr<zRecord> own(Appeared("ORVELLE-MAC.local", "Own"));
    browser.HandleMessage(cBonjour::kServiceAppeared, own.get(), nullptr, nullptr);
    std::unique_ptr<zRecord> gone(Appeared("door.local", "Door"));
    browser.HandleMessage(cBonjour::kServiceDisappeared, gone.get(), nullptr, nullptr);
    std::unique_ptr<zRecord> door(Appeared("door.local", "Door"));
    browser.HandleMessage(cBonjour::kServiceAppeared, door.get(), nullptr, nullptr);
    for (int wait = 0; wait < 3000 && refuser.calls < 10; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(refuser.calls.load(), 10);
    EXPECT_EQ(refuser.Last(), "rtsp://door.local:554/img/media.sav");
}

TEST(BonjourCameras, StoppingEndsAHandOverPromptly) {
    Refuser refuser;
    auto browser = std::make_unique<Bonjour::WSBonjour>(&refuser, Bonjour::WSBonjour::kRTSPServiceType);
    std::unique_ptr<zRecord> door(Appeared("door.local", "Door"));
    browser->HandleMessage(cBonjour::kServiceAppeared, door.get(), nullptr, nullptr);
    for (int wait = 0; wait < 200 && refuser.calls == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    browser.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_LT(refuser.calls.load(), 3);
}

TEST(BonjourCameras, DnsSdCamerasBecomeSources) {
    CSDK::ThreadManager threads;
    NetwellDevice device(&threads);
    device.setDeviceConnected(true);
    device.preferences()->setONVIFServiceInfo("rtsp://10.0.0.8:554/img/media.sav", "", "Door", "Bonjour",
                                              "guest", "pw");
    auto* camera = Bonjour::newDevice();
    camera->name = "Door";
    camera->url = "rtsp://10.0.0.8:554/img/media.sav";
    ASSERT_TRUE(device.addBonjourCamera(camera, "a:b:c:d:e:f"));
    WSPlayer* player = device.getSource("Door");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPath(), "rtsp://10.0.0.8:554/img/media.sav");
    EXPECT_EQ(player->username(), "guest");
    EXPECT_TRUE(player->getLive());
    EXPECT_EQ(player->getStreamOption(), WSPlayer::kStreamAuto);
    std::string service;
    ASSERT_TRUE(device.getServiceURL("Door", service));
    EXPECT_EQ(service, camera->url);
    auto* same = Bonjour::newDevice();
    same->name = "Door";
    same->url = camera->url;
    EXPECT_FALSE(device.addBonjourCamera(same, "a:b:c:d:e:f"));
    Bonjour::freeDevice(same);
    // The same MAC address under ONVIF is another kind of camera: a second source.
    ASSERT_TRUE(device.addONVIFCamera(new ONVIF::Device("Door", "http://127.0.0.1:9/onvif"), "a:b:c:d:e:f"));
    EXPECT_NE(device.getSource("Door 1"), nullptr);
    int length = 0;
    device.getSourceSettings("Door", nullptr, &length);
    std::string settings(static_cast<size_t>(length), '\0');
    device.getSourceSettings("Door", settings.data(), &length);
    EXPECT_NE(settings.find("name=\"DiscoveryMethod\" value=\"Bonjour\""), std::string::npos) << settings;
    device.disconnectDevice();
}
