// The capture-device exclusion window over a renderer factory with a mold of
// its own: devices listed with their checks, unchecked ones kept in the
// preference file across windows, devices gone dropped at the next OK.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "bShowKeys.h"
#include "ePrefs.h"
#include "gxApp.h"
#include "gxDeviceManagerGlass.h"
#include "eGridDataSource.h"
#include "roEventKeys.h"
#include "roRendererFactory.h"
#include "xCUnknown.h"
#include "zRecord.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DeviceMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    int CreateRenderer(const zRecord&, zList<roRenderer*>&, roBufferGroup*, zMetricsXI*, zRecord&, bool*,
                       zRecord*) override {
        return -1;
    }
    void InitDescriptions() override { fNext = 0; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override {
        if (fNext >= devices.size()) return -1;
        const auto& d = devices[fNext++];
        out.SetCString(kBeType, d.type.c_str());
        if (!d.id.empty()) out.SetCString(kRoUniqueID, d.id.c_str());
        out.SetCString("name", d.name.c_str());
        return 0;
    }
    struct Entry {
        std::string type, id, name;
    };
    std::vector<Entry> devices;

private:
    size_t fNext = 0;
};

class PrefsApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
};

class DeviceManagerTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxdevicemanager_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        app = std::make_unique<PrefsApp>();
        zRecord empty;
        ASSERT_EQ(ePrefs::SavePrefs(0, empty,
                                    app->ApplicationInfo()->AsCString("prefs", "net.orvelle.halvane.xml")),
                  0);
        mold = new DeviceMold;
        mold->devices = {{"capture", "cam-1", "Camera one"},
                         {"capture", "cam-2", "Camera two"},
                         {"file", "movie", "A movie"},
                         {"capture", "", "No id"},
                         {"capture", "mic-1", "Microphone"}};
        factory.InstallRenderer(mold); // the factory takes the reference
    }
    void TearDown() override {
        while (eWindow* w = wm.WindowByIdx(0)) {
            wm.prepare_close(w);
            delete w;
        }
        app.reset();
        fs::remove_all(dir);
    }
    gxDeviceManagerGlass* OpenWindow() {
        auto* glass = new gxDeviceManagerGlass(app->Purse(), app.get(), &factory);
        wm.Open("<window name='w'><rect left='0' top='0' width='300' height='200'/></window>", 0, nullptr)
            ->EmbedGlass(glass);
        return glass;
    }
    std::vector<std::string> Listed(const gxDeviceManagerGlass& glass) {
        std::vector<std::string> out;
        for (const zRecord* r : glass.Devices().ChildList())
            out.push_back(std::string(r->AsCString(kRoUniqueID, "")) +
                          (r->AsBool(gxDeviceManagerGlass::kAutoload, true) ? "" : " (off)"));
        return out;
    }
    std::vector<std::string> Stored() {
        zRecord group;
        std::vector<std::string> out;
        if (app->Prefs_GetGroup(gxDeviceManagerGlass::kPrefsGroup, group) != 0) return out;
        for (const zRecord* r : group.ChildList())
            out.push_back(r->AsCString(kRoUniqueID, ""));
        return out;
    }

    fs::path dir;
    std::unique_ptr<PrefsApp> app;
    orimapp_test::TestApp shell;
    orimapp_test::TestWindowManager wm{&shell, shell.Purse()};
    roRendererFactory factory;
    DeviceMold* mold = nullptr;
};

TEST_F(DeviceManagerTest, UncheckedDevicesAreKeptUntilCheckedAgainOrGone) {
    gxDeviceManagerGlass* glass = OpenWindow();
    EXPECT_EQ(Listed(*glass), (std::vector<std::string>{"cam-1", "cam-2", "mic-1"}));
    // Without a grid the list is not shown, so OK stores an empty list.
    EXPECT_EQ(glass->Source().RowCount(), 0);
    // The rows the user sees: cam-2 unchecked.
    zRecord rows;
    rows.Copy(glass->Devices(), true, false);
    rows.Child(1)->SetBool(gxDeviceManagerGlass::kAutoload, false);
    glass->Source().SetRecord(rows);
    ASSERT_TRUE(glass->HandleCommand("cmd_okay"));
    wm.Drain();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"cam-2"}));

    // The next window shows it unchecked; cancelling stores nothing.
    glass = OpenWindow();
    EXPECT_EQ(Listed(*glass), (std::vector<std::string>{"cam-1", "cam-2 (off)", "mic-1"}));
    rows.MakeEmpty();
    rows.RemoveAndDeleteAllChildren();
    rows.Copy(glass->Devices(), true, false);
    rows.Child(0)->SetBool(gxDeviceManagerGlass::kAutoload, false);
    glass->Source().SetRecord(rows);
    ASSERT_TRUE(glass->HandleCommand("cmd_cancel"));
    wm.Drain();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"cam-2"}));

    // cam-2 is unplugged: the next OK drops it; checking mic-1 off keeps only that.
    mold->devices.erase(mold->devices.begin() + 1);
    glass = OpenWindow();
    EXPECT_EQ(Listed(*glass), (std::vector<std::string>{"cam-1", "mic-1"}));
    rows.MakeEmpty();
    rows.RemoveAndDeleteAllChildren();
    rows.Copy(glass->Devices(), true, false);
    rows.Child(1)->SetBool(gxDeviceManagerGlass::kAutoload, false);
    rows.Child(0)->RemoveID(gxDeviceManagerGlass::kAutoload); // missing reads as checked
    glass->Source().SetRecord(rows);
    glass->HandleCommand("cmd_okay");
    wm.Drain();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"mic-1"}));
    EXPECT_FALSE(OpenWindow()->HandleCommand("cmd_other"));
}

} // namespace
