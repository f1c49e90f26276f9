// The USB bus scan over a device folder made by the test (a table of buses
// and devices laid out as the system lays them out) and over the machine's
// own, and the window's marking of the device the application asked about.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "eGridDataSource.h"
#include "ePurse.h"
#include "gxUSBDevices.h"
#include "gxUSBDevicesGlass.h"
#include "zColor.h"
#include "zRecord.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Device {
    const char* id;      // "usb1" for a root hub, "1-2", "1-2.3" ...
    const char* product; // null: no product string
    int deviceClass;
    int subclass;
    unsigned vendor;
    const char* speed;
    int ports; // root hubs and hubs
    bool videoInterface; // a class-specific interface descriptor follows
};

std::string descriptors(const Device& d) {
    std::string out;
    const unsigned char device[18] = {18, 1, 0, 2, (unsigned char)d.deviceClass, (unsigned char)d.subclass, 1, 64,
                                      (unsigned char)(d.vendor & 0xFF), (unsigned char)(d.vendor >> 8), 1, 0, 0, 1,
                                      0, 0, 0, 1};
    out.append(reinterpret_cast<const char*>(device), sizeof device);
    std::string rest;
    const unsigned char interface[9] = {9, 4, 0, 0, 1, 14, 1, 0, 0};
    rest.append(reinterpret_cast<const char*>(interface), sizeof interface);
    if (d.videoInterface) {
        const unsigned char cs[5] = {5, 0x24, 1, 0, 1};
        rest.append(reinterpret_cast<const char*>(cs), sizeof cs);
    }
    const size_t total = 9 + rest.size();
    const unsigned char config[9] = {9, 2, (unsigned char)(total & 0xFF), (unsigned char)(total >> 8), 1, 1, 0,
                                     0x80, 50};
    out.append(reinterpret_cast<const char*>(config), sizeof config);
    return out + rest;
}

void make_tree(const fs::path& folder, const std::vector<Device>& devices) {
    fs::create_directories(folder);
    for (const Device& d : devices) {
        const fs::path dir = folder / d.id;
        fs::create_directories(dir);
        if (d.product) std::ofstream(dir / "product") << d.product << "\n";
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x\n", d.deviceClass);
        std::ofstream(dir / "bDeviceClass") << hex;
        std::snprintf(hex, sizeof hex, "%04x\n", d.vendor);
        std::ofstream(dir / "idVendor") << hex;
        std::ofstream(dir / "speed") << d.speed << "\n";
        std::ofstream(dir / "maxchild") << d.ports << "\n";
        std::ofstream(dir / "descriptors", std::ios::binary) << descriptors(d);
        // An interface folder beside it is no device.
        fs::create_directories(folder / (std::string(d.id) + ":1.0"));
    }
}

struct Line {
    std::string device;
    int bus;
    std::string speed;
    bool marked;
};

std::vector<Line> lines(const zRecord& list) {
    std::vector<Line> out;
    for (const zRecord* r : list.ChildList())
        out.push_back({r->AsCString(z4CC("devi"), ""), r->AsUInt8(z4CC("usbb"), 0), r->AsCString(z4CC("sped"), ""),
                       r->AsInt32(z4CC("sele"), 0) == 1});
    return out;
}

class USBScanTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxusbdevices_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        make_tree(dir / "devices",
                  {
                      {"usb1", "xHCI Host Controller", 9, 0, 0x1d6b, "480", 4, false},
                      {"1-1", "HD Pro Webcam C920", 0xEF, 2, 1133, "480", 0, true},
                      {"1-2", "USB Hub", 9, 0, 0x05e3, "480", 4, false},
                      {"1-2.1", nullptr, 0xEF, 2, 1452, "12", 0, true},          // Apple: "Apple Camera"
                      {"1-2.4", nullptr, 0xEF, 2, 0x1234, "5000", 0, false},     // unknown vendor, fails the test
                      {"1-2.10", "Keyboard", 0, 0, 0x04d9, "1.5", 0, false},
                      {"usb2", "EHCI Host Controller", 9, 0, 0x1d6b, "12", 2, false},
                      {"2-1", "Mouse", 0, 0, 0x046d, "12", 0, false},
                      {"usb10", "Another Controller", 9, 0, 0x1d6b, "5000", 2, false},
                      {"10-1", "my WebCam thing", 0, 0, 0x9999, "480", 0, false},
                  });
    }
    void TearDown() override { fs::remove_all(dir); }
    zRecord Scan(const char* marked, bool showAll, int* count = nullptr) {
        zRecord list;
        unsigned char bus = 0;
        const int n = ScanUSBDevices(list, marked, gxUSBEntry::Root((dir / "devices").c_str()), 0, bus, showAll, nullptr);
        if (count) *count = n;
        return list;
    }
    fs::path dir;
};

TEST_F(USBScanTest, CamerasArePickedByClassOrNameAndEmptyBusesGetALine) {
    int count = 0;
    const zRecord list = Scan(nullptr, false, &count);
    const std::vector<Line> got = lines(list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(count, 4);
    // Bus 1: the webcam (video class), then the Apple device below the hub.
    EXPECT_EQ(got[0].device, "HD Pro Webcam C920");
    EXPECT_EQ(got[0].bus, 1);
    EXPECT_EQ(got[0].speed, "usbdevices_speed_high");
    EXPECT_EQ(got[1].device, "Apple Camera");
    EXPECT_EQ(got[1].speed, "usbdevices_speed_full");
    // Bus 2 has no camera.
    EXPECT_EQ(got[2].device, "usbdevices_camera_unplugged");
    EXPECT_EQ(got[2].bus, 2);
    EXPECT_EQ(got[2].speed, "usbdevices_speed_full");
    // Bus numbers follow the root hubs in number order ("usb10" after "usb2"); a name with
    // "webcam" in any letter case is a camera.
    EXPECT_EQ(got[3].device, "my WebCam thing");
    EXPECT_EQ(got[3].bus, 3);
}

TEST_F(USBScanTest, ShowingAllListsEveryDeviceWithItsSpeed) {
    const std::vector<Line> got = lines(Scan(nullptr, true));
    std::vector<std::string> devices;
    for (const Line& l : got)
        devices.push_back(l.device + "@" + std::to_string(l.bus) + ":" + l.speed);
    EXPECT_EQ(devices, (std::vector<std::string>{
                           "HD Pro Webcam C920@1:usbdevices_speed_high",
                           "Apple Camera@1:usbdevices_speed_full",
                           "MiscellaneousDevice@1:usbdevices_speed_low", // 5000 Mbit/s: speed 3 reads low
                           "Keyboard@1:usbdevices_speed_low",
                           "Mouse@2:usbdevices_speed_full",
                           "my WebCam thing@3:usbdevices_speed_high",
                       }));
}

TEST_F(USBScanTest, TheVideoTestReadsTheDescriptors) {
    std::vector<gxUSBEntry> buses, below, hub;
    ASSERT_TRUE(gxUSBEntry::Root((dir / "devices").c_str()).GetChildren(buses));
    ASSERT_EQ(buses.size(), 3u);
    ASSERT_TRUE(buses[0].GetChildren(below));
    ASSERT_EQ(below.size(), 2u);
    EXPECT_TRUE(IsUSBVideoDevice(below[0]));
    EXPECT_FALSE(IsUSBVideoDevice(below[1])) << "a hub";
    ASSERT_TRUE(below[1].GetChildren(hub));
    ASSERT_EQ(hub.size(), 3u);
    EXPECT_EQ(hub[2].ID(), "1-2.10") << "ports in number order";
    EXPECT_TRUE(IsUSBVideoDevice(hub[0]));
    EXPECT_FALSE(IsUSBVideoDevice(hub[1])) << "no class-specific interface";
    EXPECT_EQ(GetAvailablePorts(buses[0]), 4);
    EXPECT_EQ(GetUSBVendorID(hub[0]), 1452);
    // Damaged descriptors: a zero length, a total past the end, too short.
    const struct {
        std::string bytes;
        bool video;
    } cases[] = {
        {std::string("\x12\x01\x00\x02\xEF\x02\x01\x40\0\0\0\0\0\0\0\0\0\x01", 18) +
             std::string("\x09\x02\x40\x00\x01\x01\x00\x80\x32\x00\x24", 11),
         false},
        {std::string("\x12\x01\x00\x02\xEF\x02\x01\x40\0\0\0\0\0\0\0\0\0\x01", 18) +
             std::string("\x09\x02\xFF\xFF\x01\x01\x00\x80\x32\x05\x24\x01\x00\x01", 14),
         true},
        {std::string("\x12\x01\x00", 3), false},
        {std::string("\x12\x01\x00\x02\xEF\x02\x01\x40\0\0\0\0\0\0\0\0\0\x00", 18) +
             std::string("\x09\x02\x0E\x00\x01\x01\x00\x80\x32\x05\x24\x01\x00\x01", 14),
         false}, // no configuration
    };
    for (const auto& c : cases) {
        std::ofstream(hub[1].Path() + "/descriptors", std::ios::binary) << c.bytes;
        EXPECT_EQ(IsUSBVideoDevice(hub[1]), c.video) << c.bytes.size();
    }
}

TEST_F(USBScanTest, TheWindowMarksTheAskedDeviceExactlyOrByItsFirstWord) {
    orimapp_test::TestApp app;
    orimapp_test::TestWindowManager wm(&app, app.Purse());
    const struct {
        const char* marked;
        int row;
    } cases[] = {
        {"Apple Camera", 1},       // exact: selected by the scan
        {"my extra words", 3},     // first word "my" is part of the fourth line
        {"Nothing here", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marked);
        auto* glass = new gxUSBDevicesGlass(*app.Purse(), nullptr, c.marked);
        glass->SetDeviceFolder((dir / "devices").c_str());
        wm.Open("<window name='w'><rect left='0' top='0' width='300' height='200'/></window>", 0, nullptr)
            ->EmbedGlass(glass);
        EXPECT_EQ(glass->Source().GetFirstSelectedRow(), c.row);
        for (int i = 0; i < glass->Devices().ChildCount(); ++i) {
            const zColor colour = glass->Devices().Child(unsigned(i))->AsColor(z4CC("colr"), zColor(0, 0, 0, 0));
            EXPECT_EQ(colour.red == 255, i == c.row) << i;
        }
        zRecord info;
        glass->GetWindowInformation(info);
        EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), gxUSBDevicesGlass::kWindowClass);
        // Marking another device by command.
        EXPECT_TRUE(glass->HandleCommand("cmd_mark_device_HD Pro Webcam C920"));
        EXPECT_EQ(glass->Source().GetFirstSelectedRow(), 0);
        EXPECT_FALSE(glass->HandleCommand("cmd_other"));
    }
    while (eWindow* w = wm.WindowByIdx(0)) {
        wm.prepare_close(w);
        delete w;
    }
}

TEST(USBScanRealSystem, TheMachinesDevicesAreScannedWithoutFailing) {
    // What the system's folder holds: one line at least per bus with ports, all shown.
    int buses = 0;
    if (DIR* d = opendir(gxUSBEntry::kDefaultRoot)) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("usb", 0) == 0) ++buses;
        closedir(d);
    }
    zRecord list;
    unsigned char bus = 0;
    const int count = ScanUSBDevices(list, nullptr, gxUSBEntry::Root(), 0, bus, true, nullptr);
    EXPECT_EQ(bus, buses);
    EXPECT_EQ(count, list.ChildCount());
    for (const zRecord* line : list.ChildList()) {
        EXPECT_GE(line->AsUInt8(z4CC("usbb"), 0), 1);
        EXPECT_LE(line->AsUInt8(z4CC("usbb"), 0), buses);
        EXPECT_STRNE(line->AsCString(z4CC("devi"), ""), "");
    }
}

} // namespace
