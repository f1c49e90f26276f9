#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "akTestApp.h"
#include "appkit/akBundle.h"
#include "appkit/akCarbon.h"
#include "appkit/akColor.h"
#include "appkit/akNotificationCenter.h"
#include "appkit/akWorkspace.h"

namespace {

class Payload : public akObject {
public:
    explicit Payload(int v) : value(v) {}
    int value;
};

std::string make_temp_folder() {
    char name[] = "/tmp/akServicesXXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    return made ? made : "";
}

void write_file(const std::string& path) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
}

uint32_t gFakeTicks = 0;

} // namespace

TEST(NotificationCenterTest, DeliversByNameAndObjectAndForgetsRemovedObservers) {
    akNotificationCenter center;
    int a = 0, b = 0, c = 0;
    int objectX = 0, objectY = 0;
    center.AddObserver(&a, "Ping", nullptr, [&](const akNotification& n) {
        auto it = n.userInfo.find("UserData");
        a += it == n.userInfo.end() ? 1 : static_cast<Payload*>(it->second.get())->value;
    });
    center.AddObserver(&b, "Ping", &objectX, [&](const akNotification&) { ++b; });
    center.AddObserver(&c, "Other", nullptr, [&](const akNotification&) { ++c; });

    center.Post("Ping", &objectY, {{"UserData", std::make_shared<Payload>(10)}});
    center.Post("Ping", &objectX);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 1); // only for its object
    EXPECT_EQ(c, 0);

    center.RemoveObserver(&a);
    center.Post("Ping", &objectX);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 2);
}

TEST(NotificationCenterTest, AnObserverMayRemoveAnotherDuringDeliveryAndPostsComeFromAnyThread) {
    akNotificationCenter center;
    int first = 0, second = 0;
    center.AddObserver(&first, "Go", nullptr, [&](const akNotification&) {
        ++first;
        center.RemoveObserver(&second); // the second is not called any more
    });
    center.AddObserver(&second, "Go", nullptr, [&](const akNotification&) { ++second; });
    center.Post("Go", nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    std::atomic<int> count{0};
    center.AddObserver(&count, "Tick", nullptr, [&](const akNotification&) { count.fetch_add(1); });
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            for (int j = 0; j < 100; ++j)
                center.Post("Tick", nullptr);
        });
    for (std::thread& t : posters)
        t.join();
    EXPECT_EQ(count.load(), 400);
}

TEST(CarbonTest, FileReferencesNameExistingFilesOnly) {
    std::string folder = make_temp_folder();
    std::string file = folder + "/doc.hvn";
    write_file(file);

    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(file.c_str(), &ref), noErr);
    char path[512];
    EXPECT_EQ(FSRefMakePath(&ref, path, sizeof(path)), noErr);
    char resolved[512];
    ASSERT_NE(realpath(file.c_str(), resolved), nullptr);
    EXPECT_STREQ(path, resolved);
    char tiny[4];
    EXPECT_EQ(FSRefMakePath(&ref, tiny, sizeof(tiny)), paramErr);

    FSSpec spec;
    ASSERT_EQ(FSGetCatalogInfoSpec(&ref, &spec), noErr);
    EXPECT_EQ(spec.name[0], 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(spec.name + 1), 7), "doc.hvn");

    FSRef missing;
    EXPECT_EQ(FSPathMakeRef((folder + "/nothing").c_str(), &missing), fnfErr);
    EXPECT_EQ(FSPathMakeRef("", &missing), paramErr);
    EXPECT_EQ(FSPathMakeRef(nullptr, &missing), paramErr);

    std::string longName = folder + "/" + std::string(64, 'n');
    write_file(longName);
    FSRef longRef;
    ASSERT_EQ(FSPathMakeRef(longName.c_str(), &longRef), noErr);
    EXPECT_EQ(FSGetCatalogInfoSpec(&longRef, &spec), bdNamErr);

    unlink(file.c_str());
    EXPECT_EQ(FSGetCatalogInfoSpec(&ref, &spec), fnfErr);
    unlink(longName.c_str());
    rmdir(folder.c_str());
}

TEST(CarbonTest, TicksCountSixtiethsAndCanBeDrivenByATest) {
    uint32_t a = TickCount();
    uint32_t b = TickCount();
    EXPECT_GE(b, a);
    akSetTickCountSourceForTesting([] { return gFakeTicks; });
    gFakeTicks = 1234;
    EXPECT_EQ(TickCount(), 1234u);
    akSetTickCountSourceForTesting(nullptr);
    EXPECT_GE(TickCount(), a);
}

TEST(BundleTest, ResourcesAreFoundInsideTheResourcesFolderOnly) {
    std::string folder = make_temp_folder();
    mkdir((folder + "/Resources").c_str(), 0755);
    mkdir((folder + "/Resources/icons").c_str(), 0755);
    write_file(folder + "/Resources/logo.png");
    write_file(folder + "/Resources/icons/a.png");
    write_file(folder + "/secret.txt");
    akBundle::SetMainResourcesPath((folder + "/Resources").c_str());

    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"logo.png", true},
        {"icons/a.png", true},
        {"missing.png", false},
        {"../secret.txt", false},
        {"icons/../logo.png", false},
        {"/etc/passwd", false},
        {"icons", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!akBundle::PathForResource(c.name).empty(), c.found) << c.name;
    EXPECT_EQ(akBundle::PathForResource("logo.png"), folder + "/Resources/logo.png");

    akBundle::SetMainResourcesPath(nullptr);
    // The default sits beside the program.
    EXPECT_NE(akBundle::MainResourcesPath().find("/Resources"), std::string::npos);

    EXPECT_EQ(akBundle::InfoValue("CFBundleName"), "Halvane");
    akBundle::SetInfoValue("CFBundleName", "Glimmer");
    EXPECT_EQ(akBundle::InfoValue("CFBundleName"), "Glimmer");
    akBundle::SetInfoValue("CFBundleName", "Halvane");

    unlink((folder + "/Resources/icons/a.png").c_str());
    unlink((folder + "/Resources/logo.png").c_str());
    unlink((folder + "/secret.txt").c_str());
    rmdir((folder + "/Resources/icons").c_str());
    rmdir((folder + "/Resources").c_str());
    rmdir(folder.c_str());
}

TEST(ColorTest, ColoursKeepTheirSpaceAliveAndRoundToBytes) {
    akColorSpace* space = akColorSpaceCreateSRGB();
    int base = akColorSpaceRetainCount(space);
    double components[4] = {1.0, 0.5, 0.0, 0.25};
    akColorRef colour = akColorCreate(space, components);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(akColorSpaceRetainCount(space), base + 1);
    EXPECT_EQ(akColorGetColorSpace(colour), space);
    EXPECT_EQ(akColorGetComponents(colour).ToARGB(), 0x40FF8000u);
    akColorRelease(colour);
    EXPECT_EQ(akColorSpaceRetainCount(space), base);
    // Out-of-range components are clamped.
    EXPECT_EQ((akColor{2.0, -1.0, 0.5, 1.0}).ToARGB(), 0xFFFF0080u);
    EXPECT_EQ(akColorCreate(nullptr, components), nullptr);
    akColorSpaceRelease(space);
}

TEST(WorkspaceTest, TextThatIsNoURLIsRefused) {
    akTestApp::Get();
    EXPECT_FALSE(akWorkspace::OpenURL(nullptr));
    EXPECT_FALSE(akWorkspace::OpenURL(""));
    EXPECT_FALSE(akWorkspace::OpenURL("no scheme here"));
}
