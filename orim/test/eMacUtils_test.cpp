// The framework's conversions and drawing helpers at the platform boundary.
#include "eMacUtils.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "appkit/akBundle.h"
#include "appkit/akMenu.h"
#include "appkit/akNotificationCenter.h"
#include "appkit/akScreen.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "clFont.h"
#include "clPicture.h"
#include "eCarbonCocoaFont.h"
#include "eCocoa.h"
#include "graphics/grContext.h"
#include "graphics/grFont.h"
#include "graphics/grImage.h"
#include "graphics/grText.h"
#include "orimObjectWrapper.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kDimmed = z4CC("dim.");

zRecord* item(const char* title, const char* command = "", bool dimmed = false) {
    auto* r = new zRecord;
    r->SetCString(kTitle, title);
    r->SetCString(kCommand, command);
    if (dimmed) r->SetBool(kDimmed, true);
    return r;
}

float text_width(const char* text, const char* font, int size) {
    grFont* f = grFontCreateWithName(font, float(size));
    grTextAttributes a;
    a.font = f;
    grFramesetter* s = grFramesetterCreate(text, a);
    float w = 0, h = 0;
    grFramesetterSuggestFrameSize(s, 0, 0, &w, &h);
    grFramesetterRelease(s);
    grFontRelease(f);
    return w;
}

std::string temp_folder() {
    char name[] = "/tmp/eMacUtilsXXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

unsigned pixel(grImage* image, int x, int y) {
    int rowBytes = 0;
    unsigned char* p = grImageGetPixels(image, &rowBytes);
    return *reinterpret_cast<unsigned*>(p + y * rowBytes + x * 4);
}

} // namespace

TEST(MacUtilsGeometryTest, RectanglesAndPointsConvertBothWays) {
    akRect cg;
    eMacUtils::ConvertRect(&cg, zRect(10, 20, 19, 29));
    EXPECT_EQ(cg, (akRect{10, 20, 10, 10}));
    zRect back;
    eMacUtils::ConvertRect(&back, cg);
    EXPECT_EQ(back, zRect(10, 20, 20, 30)); // right = left + width

    struct FlipCase {
        zRect in;
        float h;
        akRect out;
        zRect back;
    } flips[] = {
        {zRect(10, 20, 19, 29), 100, akRect{10, 70, 10, 10}, zRect(10, 20, 20, 30)},
        {zRect(0, 0, 99, 49), 600, akRect{0, 550, 100, 50}, zRect(0, 0, 100, 50)},
        {zRect(10, 20, 19, 29), 0, akRect{10, 20, 10, 10}, zRect(10, -30, 20, -20)},
    };
    for (const FlipCase& c : flips) {
        akRect out;
        eMacUtils::ConvertRect(&out, c.in, c.h);
        EXPECT_EQ(out, c.out) << c.h;
        zRect b;
        eMacUtils::ConvertRect(&b, out, c.h);
        EXPECT_EQ(b, c.back) << c.h;
    }
    // Every value is truncated on its own.
    eMacUtils::ConvertRect(&back, akRect{1.9, 2.9, 10.5, 4.2});
    EXPECT_EQ(back, zRect(1, 2, 11, 6));

    akPoint p;
    eMacUtils::ConvertPoint(&p, zPoint(5, 10), 100);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 90);
    zPoint z;
    eMacUtils::ConvertPoint(&z, akPoint{5.9, 10.2}, 100);
    EXPECT_EQ(z.x, 5);
    EXPECT_EQ(z.y, 89);

    Rect qd;
    eMacUtils::ConvertRect(&qd, zRect(-5, 70000, 40, 65535));
    EXPECT_EQ(qd.left, -5);
    EXPECT_EQ(qd.top, int16_t(70000 & 0xFFFF));
    EXPECT_EQ(qd.bottom, -1); // low 16 bits, read back sign-extended
    eMacUtils::ConvertRect(&back, qd);
    EXPECT_EQ(back, zRect(-5, 4464, 40, -1));

    zRect f(1, 2, 3, 4);
    eMacUtils::FlipRect(&f);
    EXPECT_EQ(f, zRect(1, 4, 3, 2));
}

TEST(MacUtilsGeometryTest, WindowRectanglesReachAViewInsideTheWindow) {
    akWindow window(akRect{0, 0, 300, 200}, akWindow::kTitled);
    auto* box = new akView(akRect{50, 40, 100, 100});
    window.ContentView()->AddSubview(box);
    akRect local;
    eMacUtils::ConvertWindowRectToLocalRect(&local, zRect(60, 50, 69, 59), box);
    EXPECT_EQ(local, (akRect{10, 10, 10, 10}));
    eMacUtils::ConvertWindowRectToLocalRect(&local, zRect(60, 50, 69, 59), nullptr);
    EXPECT_EQ(local, (akRect{60, 50, 10, 10}));

    // Just below the view on the screen (bottom-left screen coordinates).
    zPoint screen;
    eMacUtils::ConvertLocalPointToScreenPoint(&screen, zPoint(0, 0), box);
    akRect content = window.ContentRect();
    EXPECT_EQ(screen.x, int(content.x + 50));
    EXPECT_EQ(screen.y, int(content.y + content.height - 40 - 100 - 4));
}

TEST(MacUtilsStringTest, TextsAndPathsConvert) {
    const unsigned short utf16[] = {'h', 0xE9, 'l', 0x20AC, 0xD83D, 0xDE00};
    zString out;
    ASSERT_EQ(eMacUtils::ConvertString(&out, utf16, 6), 0);
    EXPECT_STREQ(out.Str(), "h\xC3\xA9l\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(eMacUtils::ConvertString(&out, utf16, 0), 0);
    EXPECT_STREQ(out.Str(), "");
    EXPECT_EQ(eMacUtils::ConvertString(nullptr, utf16, 2), -1);
    EXPECT_EQ(eMacUtils::ConvertString(&out, static_cast<fdStringRef>(nullptr)), -1);

    eMacUtils_String s("abc");
    fdStringRef first = s.Ref();
    EXPECT_EQ(s.Ref(), first); // kept while no new text is given
    EXPECT_EQ(fdStringGetLength(s.Ref("longer")), 6);
    eMacUtils_String empty(nullptr);
    EXPECT_EQ(fdStringGetLength(empty.Ref()), 0);

    eMacUtils_UniChar u("h\xC3\xA9");
    EXPECT_EQ(u.Length(), 2);
    uint16_t* chars = u.MutableChars();
    EXPECT_EQ(chars[0], 'h');
    EXPECT_EQ(chars[1], 0xE9);
    EXPECT_EQ(chars[2], 0);
    EXPECT_EQ(u.MutableChars(), chars);

    std::string folder = temp_folder();
    std::string file = folder + "/a.hvn";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    FSRef ref;
    ASSERT_EQ(eMacUtils::ConvertPath(&ref, file.c_str()), 0);
    zString path;
    EXPECT_EQ(eMacUtils::ConvertPath(&path, ref), 0);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(file.c_str(), resolved), nullptr);
    EXPECT_STREQ(path.Str(), resolved);
    FSSpec spec;
    EXPECT_EQ(eMacUtils::ConvertSpecRef(&spec, ref), 0);
    EXPECT_EQ(eMacUtils::ConvertPath(&ref, (folder + "/missing").c_str()), -1);
    EXPECT_EQ(eMacUtils::ConvertPath(&path, FSRef{}), -1);
    unlink(file.c_str());
    EXPECT_EQ(eMacUtils::ConvertSpecRef(&spec, ref), -1);
    rmdir(folder.c_str());
}

TEST(MacUtilsColorTest, ComponentsAreScaledFromEachForm) {
    akColorRef c = eMacUtils::NewColorRef(RGBColor{65535, 32768, 0});
    akColor v = akColorGetComponents(c);
    EXPECT_DOUBLE_EQ(v.red, 1.0);
    EXPECT_DOUBLE_EQ(v.green, 32768 / 65535.0);
    EXPECT_DOUBLE_EQ(v.alpha, 1.0);
    akColorRelease(c);
    c = eMacUtils::NewColorRef(zColor(255, 0, 51, 102));
    v = akColorGetComponents(c);
    EXPECT_DOUBLE_EQ(v.blue, 0.2);
    EXPECT_DOUBLE_EQ(v.alpha, 0.4);
    akColorRelease(c);

    RGBColor rgb;
    eMacUtils::ConvertColor(rgb, zColor(255, 128, 1, 255));
    EXPECT_EQ(rgb.red, 65535);
    EXPECT_EQ(rgb.green, 128 * 257);
    EXPECT_EQ(rgb.blue, 257);
    double rgba[4];
    eMacUtils::ConvertColor(rgba, RGBColor{0, 65535, 0});
    EXPECT_EQ(rgba[1], 1.0);
    EXPECT_EQ(rgba[3], 1.0);
    EXPECT_EQ(eMacUtils::NewNSColorRef(zColor(0, 0, 255, 255)).ToARGB(), 0xFF0000FFu);
    EXPECT_EQ(eMacUtils::Color_List_A().ToARGB(), 0xFF000000u);
    EXPECT_DOUBLE_EQ(eMacUtils::Color_List_B().green, 0.95686);
}

TEST(MacUtilsFontTest, StyleLettersBecomeTraits) {
    struct Case {
        const char* style;
        unsigned traits;
    } cases[] = {{"bold italic", 3}, {"light", 1}, {nullptr, 0}, {"", 0}, {"b", 2}, {"Regular", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(eCarbonCocoaFont::convertStyleToTrait(c.style), c.traits) << (c.style ? c.style : "null");

    clFont font;
    font.SetRequiredUTF8("DejaVu Sans", "b", 14);
    grFont* made = eCarbonCocoaFont::createNSFontFromCLFont(&font);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(grFontCopyFamilyName(made), "DejaVu Sans");
    EXPECT_EQ(grFontGetSize(made), 14.0f);
    EXPECT_EQ(grFontGetTraits(made) & grFontTraitBold, unsigned(grFontTraitBold));
    grFontRelease(made);
    font.SetRequiredUTF8("No Such Family Anywhere", "", 11);
    made = eCarbonCocoaFont::createNSFontFromCLFont(&font);
    ASSERT_NE(made, nullptr); // the interface font stands in
    EXPECT_EQ(grFontGetSize(made), 11.0f);
    grFontRelease(made);
    EXPECT_EQ(eCarbonCocoaFont::createNSFontFromCLFont(nullptr), nullptr);
}

TEST(MacUtilsDrawingTest, TextIsCutWholeCharactersAtATimeWithAnEllipsis) {
    const char* font = "DejaVu Sans";
    const int size = 12;
    float six = text_width("abcdef", font, size);
    float three = text_width("abc\xE2\x80\xA6", font, size);
    float four = text_width("abcd\xE2\x80\xA6", font, size);
    ASSERT_LT(three, four);
    // Room for three letters and the ellipsis, not four.
    double room = (three + four) / 2 + 5;
    EXPECT_STREQ(eMacUtils::FitTextToWidth("abcdef", font, size, room).Str(), "abc\xE2\x80\xA6");
    EXPECT_STREQ(eMacUtils::FitTextToWidth("abcdef", font, size, six + 6).Str(), "abcdef");
    // A multi-byte character goes whole.
    float ab = text_width("ab\xE2\x80\xA6", font, size);
    float abe = text_width("ab\xC3\xA9\xE2\x80\xA6", font, size);
    EXPECT_STREQ(
        eMacUtils::FitTextToWidth("ab\xC3\xA9\xC3\xA9\xC3\xA9", font, size, (ab + abe) / 2 + 5).Str(),
        "ab\xE2\x80\xA6");
    EXPECT_STREQ(eMacUtils::FitTextToWidth("", font, size, 100).Str(), "");
    EXPECT_STREQ(eMacUtils::FitTextToWidth("abc", font, size, 0).Str(), "");
}

TEST(MacUtilsDrawingTest, TextAndArrowsLandWhereTheFlagsSay) {
    struct Drawer : akView {
        unsigned char flags;
        bool arrow;
        Drawer(unsigned char f, bool a) : akView(akRect{0, 0, 200, 30}), flags(f), arrow(a) {}
        void DrawRect(const akRect&) override {
            grContextFillRect(grContextGetCurrent(), grRect{0, 0, 200, 30}, 0xFFFFFFFF);
            if (arrow)
                eMacUtils::DrawPopupArrow(this);
            else
                eMacUtils::DrawTextInView(this, "WWW", "DejaVu Sans", 12, flags, zColor(0, 0, 0, 255),
                                          zRect(4, 0, 4, 0));
        }
    };
    auto ink_range = [](grImage* image, int* first, int* last) {
        *first = INT_MAX;
        *last = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (pixel(image, x, y) != 0xFFFFFFFFu) {
                    *first = std::min(*first, x);
                    *last = std::max(*last, x);
                }
    };
    struct Case {
        unsigned char flags;
        bool arrow;
        int lowest, highest; // where the ink may lie
    } cases[] = {
        {0x1, false, 4, 60},    // left: from the left margin
        {0x4, false, 130, 192}, // right: before the right margin (counted twice)
        {0x0, false, 60, 140},  // centred
        {0x0, true, 189, 196},  // the arrow sits 10 pixels in from the right
    };
    for (const Case& c : cases) {
        akWindow window(akRect{0, 0, 200, 30}, akWindow::kTitled);
        window.ContentView()->AddSubview(new Drawer(c.flags, c.arrow));
        window.MakeKeyAndOrderFront();
        grImage* image = window.CreateImage();
        ASSERT_NE(image, nullptr);
        int first, last;
        ink_range(image, &first, &last);
        EXPECT_GE(first, c.lowest) << int(c.flags) << c.arrow;
        EXPECT_LE(last, c.highest) << int(c.flags) << c.arrow;
        EXPECT_LT(first, last) << int(c.flags) << c.arrow;
        grImageRelease(image);
    }
}

TEST(MacUtilsDrawingTest, ImagesFlipAndRoundedPathsKeepTheirCornersFree) {
    grImage* image = grImageCreate(2, 2);
    grContext* context = grContextCreateForImage(image);
    grContextFillRect(context, grRect{0, 0, 2, 1}, 0xFFFF0000);
    grContextFillRect(context, grRect{0, 1, 2, 1}, 0xFF0000FF);
    grContextRelease(context);
    grImage* flipped = eMacUtils::createFlipImage(image);
    ASSERT_NE(flipped, nullptr);
    // Blue on top, red below (within a step of rounding).
    auto near = [](unsigned a, unsigned b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
        return true;
    };
    EXPECT_TRUE(near(pixel(flipped, 0, 0), 0xFF0000FFu)) << std::hex << pixel(flipped, 0, 0);
    EXPECT_TRUE(near(pixel(flipped, 1, 1), 0xFFFF0000u)) << std::hex << pixel(flipped, 1, 1);
    grImageRelease(flipped);
    grImageRelease(image);
    EXPECT_EQ(eMacUtils::createFlipImage(nullptr), nullptr);

    QPainterPath rounded;
    eMacUtils::RoundRectPath(&rounded, akRect{0, 0, 100, 50}, 10, 10);
    EXPECT_TRUE(rounded.contains(QPointF(50, 25)));
    EXPECT_TRUE(rounded.contains(QPointF(50, 1)));
    EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
    EXPECT_FALSE(rounded.contains(QPointF(99, 49)));
    EXPECT_EQ(rounded.boundingRect(), QRectF(0, 0, 100, 50));
    QPainterPath square;
    eMacUtils::RoundRectPath(&square, akRect{0, 0, 100, 50}, 0, 10);
    EXPECT_TRUE(square.contains(QPointF(1, 1)));
}

namespace {

int gPick = -1;          // item of the top menu to choose, or
int gPickInSubmenu = -1; // item of the submenu of item gPick
bool gMarkedSeen = false;
int gMarked = -1;

akMenuItem* respond(akMenu& menu, const akPoint&) {
    if (gMarked >= 0) gMarkedSeen = menu.ItemAt(gMarked) && menu.ItemAt(gMarked)->State();
    akMenuItem* top = menu.ItemAt(gPick);
    if (top && gPickInSubmenu >= 0 && top->Submenu()) return top->Submenu()->ItemAt(gPickInSubmenu);
    return top;
}

class PopupTest : public testing::Test {
protected:
    void SetUp() override {
        akMenu::SetPopUpResponderForTesting(respond);
        gPick = gPickInSubmenu = gMarked = -1;
        gMarkedSeen = false;
        menu.AddChild(item("first", "cmd_first"));
        menu.AddChild(item("More"));
        menu.Child(1)->AddChild(item("x", "cmd_x"));
        menu.Child(1)->AddChild(item("y", "cmd_y"));
        menu.Child(1)->AddChild(item("z", "cmd_z"));
        menu.AddChild(item("---"));
        menu.AddChild(item("fourth", "cmd_fourth"));
        menu.AddChild(item("dimmed", "cmd_dimmed", true));
    }
    void TearDown() override { akMenu::SetPopUpResponderForTesting(nullptr); }
    zRecord menu;
};

} // namespace

TEST_F(PopupTest, TheChoiceComesBackAsParentIndexAndItemIndex) {
    struct Case {
        int pick, inSubmenu, result;
    } cases[] = {
        {3, -1, int(0xFFFF0003u)}, // (-1 << 16) | 3 = -65533
        {1, 2, 65538},             // item 2 of the submenu at index 1
        {0, -1, -65536},
        {4, -1, -1},  // a dimmed item cannot be chosen
        {2, -1, -1},  // nor a separator
        {-1, -1, -1}, // nothing chosen
    };
    for (const Case& c : cases) {
        gPick = c.pick;
        gPickInSubmenu = c.inSubmenu;
        EXPECT_EQ(eMacUtils::DoPopup1_cocoa(zPoint(100, 100), menu, -1), c.result)
            << c.pick << "/" << c.inSubmenu;
    }
    EXPECT_EQ(int(0xFFFF0003u), -65533);
    // The marked item carries a check mark.
    gPick = 0;
    gMarked = 3;
    eMacUtils::DoPopup1_cocoa(zPoint(100, 100), menu, 3);
    EXPECT_TRUE(gMarkedSeen);
}

TEST_F(PopupTest, TheCommandFormAnswersTheChosenItemsCommand) {
    zString command;
    gPick = 1;
    gPickInSubmenu = 1;
    EXPECT_TRUE(eMacUtils::DoPopupCmd_cocoa(command, zPoint(10, 10), menu, 0));
    EXPECT_STREQ(command.Str(), "cmd_y");
    gPick = 3;
    gPickInSubmenu = -1;
    EXPECT_TRUE(eMacUtils::DoPopupCmd_cocoa(command, zPoint(10, 10), menu, 0));
    EXPECT_STREQ(command.Str(), "cmd_fourth");
    gPick = -1;
    command = "unchanged";
    EXPECT_FALSE(eMacUtils::DoPopupCmd_cocoa(command, zPoint(10, 10), menu, 0));
    EXPECT_STREQ(command.Str(), "unchanged");
    zRecord empty;
    gPick = 0;
    EXPECT_FALSE(eMacUtils::DoPopupCmd_cocoa(command, zPoint(10, 10), empty, 0));

    // The view form pops up under the view.
    akWindow window(akRect{0, 0, 200, 100}, akWindow::kTitled);
    auto* view = new akView(akRect{10, 10, 50, 20});
    window.ContentView()->AddSubview(view);
    gPick = 0;
    EXPECT_EQ(eMacUtils::DoPopup1(view, menu, -1), -65536);
    EXPECT_EQ(eMacUtils::DoPopup1(nullptr, menu, -1), -1);
}

TEST(MacUtilsBundleTest, PicturesComeFromTheBundlesResources) {
    std::string folder = temp_folder();
    grImage* image = grImageCreate(3, 2);
    ASSERT_EQ(grImageWriteToFile(image, grImageFilePNG, (folder + "/pic.png").c_str()), 0);
    grImageRelease(image);
    akBundle::SetMainResourcesPath(folder.c_str());

    std::unique_ptr<clPicture> picture(eMacUtils::PNGFromBundle("pic.png"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 3);
    EXPECT_EQ(eMacUtils::PNGFromBundle("missing.png"), nullptr);

    const char* names[] = {"pic.png", "missing.png"};
    eMacUtils_clPictureHolder holder(names, 2);
    EXPECT_EQ(holder.Count(), 2);
    ASSERT_NE(holder.ImageByIndex(0), nullptr);
    EXPECT_EQ(holder.ImageByIndex(0)->Height(), 2);
    EXPECT_EQ(holder.ImageByIndex(1), nullptr);
    EXPECT_EQ(holder.ImageByIndex(2), nullptr);
    EXPECT_EQ(holder.ImageByIndex(-1), nullptr);

    EXPECT_TRUE(eCocoa::SetApplicationIconImage("pic"));
    EXPECT_FALSE(eCocoa::SetApplicationIconImage("absent"));

    akBundle::SetMainResourcesPath(nullptr);
    unlink((folder + "/pic.png").c_str());
    rmdir(folder.c_str());
}

TEST(MacUtilsEventTest, TheMenuRebuildEventCarriesKindTwelve) {
    int kind = 0;
    int observer;
    akNotificationCenter::Default().AddObserver(
        &observer, "OrimCustomEvent", nullptr, [&](const akNotification& n) {
            auto it = n.userInfo.find("UserData");
            auto* wrapper =
                it == n.userInfo.end() ? nullptr : dynamic_cast<orimObjectWrapper*>(it->second.get());
            kind = wrapper ? wrapper->Kind : -1;
            EXPECT_EQ(wrapper ? wrapper->UserData : &observer, nullptr);
        });
    eMacUtils::PostMenuRebuildEventToApp();
    akNotificationCenter::Default().RemoveObserver(&observer);
    EXPECT_EQ(kind, 12);
}

TEST(CocoaTest, TheVirtualCameraIsThereWhereSharedMemoryTakesNewChannels) {
    char folder[] = "/tmp/cocoa_vcam_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/plain";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const struct Case {
        std::string folder;
        bool usable;
    } cases[] = {
        {folder, true},
        {std::string(folder) + "/missing", false},
        {file, false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eCocoa::IsVirtualCameraChannelFolderUsable(c.folder.c_str()), c.usable) << c.folder;
    EXPECT_FALSE(eCocoa::IsVirtualCameraChannelFolderUsable(nullptr));
    // The machine that runs the output tests has POSIX shared memory.
    EXPECT_TRUE(eCocoa::IsHalvaneVirtualCameraInstalled());
    unlink(file.c_str());
    rmdir(folder);
}

TEST(CocoaTest, TheUsableScreenIsATopLeftRectangle) {
    zRect usable;
    eCocoa::UsableScreenRectForWindow(usable);
    akScreen::Info info;
    ASSERT_TRUE(akScreen::Main(&info));
    EXPECT_EQ(usable.left, int(info.visibleFrame.x));
    EXPECT_EQ(usable.right + 1 - usable.left, int(info.visibleFrame.width));
    EXPECT_EQ(usable.bottom + 1 - usable.top, int(info.visibleFrame.height));

    fdStringRef name = fdStringCreateWithUTF8("Halvane Studio");
    eCocoa::ChangeInfoPlistBundleName(name);
    fdRelease(name);
    EXPECT_EQ(akBundle::InfoValue("CFBundleName"), "Halvane Studio");
}
