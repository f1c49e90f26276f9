// Event descriptors, the scripting class registry, the standard events and
// the window and view classes, driven in-process through the event layer
// (the same events another program sends over the bus).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "appkit/akCarbon.h"
#include "appleevents/aeEvents.h"
#include "appleevents/aeObjectPath.h"
#include "eAEClass.h"
#include "eAEClass_Orim.h"
#include "eAEDesc.h"
#include "eRPC.h"
#include "eRootView.h"
#include "eSash.h"
#include "eView.h"
#include "orimapp_test_support.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

using namespace orimapp_test;

namespace {

class ScriptingBoot : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gScriptingBoot = testing::AddGlobalTestEnvironment(new ScriptingBoot);

struct Answer {
    int status = 0;
    std::string result = "(none)";
    std::string resultType;
};

// One event as another program would send it: object path and parameters as text.
Answer send(const char* eventClass, const char* eventID, const char* path,
            const std::vector<std::vector<std::string>>& params = {}) {
    AppleEvent event, reply;
    AECreateAppleEvent(aeCodeFromText(eventClass), aeCodeFromText(eventID), &event);
    if (path) {
        AEDesc object;
        EXPECT_TRUE(aeObjectFromPath(path, &object)) << path;
        AEPutParamDesc(&event, keyDirectObject, &object);
        AEDisposeDesc(&object);
    }
    for (const auto& p : params) {
        AEDesc value;
        EXPECT_TRUE(aeValueFromText(p[1], p[2], &value));
        AEPutParamDesc(&event, aeCodeFromText(p[0]), &value);
        AEDisposeDesc(&value);
    }
    AECreateAppleEvent(typeAppleEvent, kAEAnswer, &reply);
    Answer a;
    a.status = AEProcessAppleEvent(&event, &reply);
    AEDesc result;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result) == 0) {
        a.result = aeDescribe(result);
        a.resultType = aeCodeText(result.descriptorType);
        AEDisposeDesc(&result);
    }
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return a;
}

// A view that notes the snapshots asked of it.
class SnapView : public eView {
public:
    SnapView(const char* name) : eView(nullptr) { SetName(name); }
    int Snapshot(const zRect& rect, const char* fileName, bool isWindow) override {
        snaps.push_back(std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                        std::to_string(rect.right) + "," + std::to_string(rect.bottom) + " " + fileName +
                        " " + (isWindow ? "window" : "view"));
        return 0;
    }
    std::vector<std::string> snaps;
};

eView* named_view(const char* name) {
    auto* v = new eView(nullptr);
    v->SetName(name);
    return v;
}

// Two windows with views; scripting reaches them through a remote-procedure object.
class ScriptedWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app = std::make_unique<TestApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        mixer = wm->Open("<window name='mixer'><rect left='0' top='0' width='200' height='100'/></window>");
        output = wm->Open("<window name='output'><rect left='0' top='0' width='200' height='100'/></window>");
        ASSERT_TRUE(mixer && output);
        mixer->SetWindowTitle(zString("Mixer"));
        output->SetWindowTitle(zString("Output"));
        // mixer: top { sources { camera_1, camera_2 }, controls { take, level (snap) } }
        eView* top = named_view("top");
        eView* sources = named_view("sources");
        eView* controls = named_view("controls");
        sources->AddChildView(named_view("camera_1"));
        sources->AddChildView(named_view("camera_2"));
        take = named_view("take");
        take->SetCString("tip", "Cut to the preview");
        controls->AddChildView(take);
        level = new SnapView("level");
        level->SetFrame(zRect(10, 20, 109, 59));
        controls->AddChildView(level);
        top->AddChildView(sources);
        top->AddChildView(controls);
        mixer->Sash()->CreateHierarchy(top);
        wm->SetRPC(new eRPC);
        remote = std::make_unique<eRiroz_RemoteAccess_ae>();
        remote->Run(wm.get(), wm->GetRPC());
    }
    void TearDown() override {
        remote.reset();
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
    }
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    std::unique_ptr<eRiroz_RemoteAccess_ae> remote;
    TestWindow* mixer = nullptr;
    TestWindow* output = nullptr;
    eView* take = nullptr;
    SnapView* level = nullptr;
};

// A scriptable class of the tests: tokens of one type, each answering its own data.
class FakeClass : public eAEClass {
public:
    explicit FakeClass(unsigned type) : fType(type) {}
    bool HandlesClassID(int t) override { return unsigned(t) == fType; }
    int GetData(const eAEDesc&, const eAEDesc& token, eAEDesc& result) override {
        // The token's bytes are its text.
        int size = 0;
        token.GetRawData(nullptr, 0, &size);
        std::string text(size_t(size), '\0');
        token.GetRawData(text.data(), size, &size);
        return result.CreateString(text.c_str(), size);
    }
    int SetData(eAEDesc&, const eAEDesc&) override { return 0; }
    int Save(eAEDesc&, const eAEDesc&) override { return 0; }
    int Close(eAEDesc&, const eAEDesc&) override { return 0; }
    int Exists(const eAEDesc&, eAEDesc& result) override { return result.SetBoolean(true); }

private:
    unsigned fType;
};

} // namespace

// ---- descriptors ------------------------------------------------------------------

TEST(eAEDescTest, TypedReadsCoerceOrLeaveTheOutputAlone) {
    eAEDesc text, empty, number, two, boolean;
    ASSERT_EQ(text.CreateDesc(typeChar, "plain", 5), 0);
    ASSERT_EQ(empty.CreateDesc(typeChar, "", 0), 0);
    ASSERT_EQ(number.SetInt32(-42), 0);
    int16_t s = 7;
    ASSERT_EQ(two.CreateDesc(typeSInt16, &s, 2), 0);
    ASSERT_EQ(boolean.SetBoolean(true), 0);

    zString out("before");
    EXPECT_EQ(text.GetString(out), 0);
    EXPECT_STREQ(out.Str(), "plain");
    EXPECT_EQ(empty.GetString(out), 0);
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(number.GetString(out), 0);
    EXPECT_STREQ(out.Str(), "-42");

    int value = 99;
    EXPECT_EQ(number.GetInt32(value), 0);
    EXPECT_EQ(value, -42);
    EXPECT_EQ(two.GetInt32(value), 0);
    EXPECT_EQ(value, 7);
    value = 99;
    EXPECT_EQ(text.GetInt32(value), errAECoercionFail);
    EXPECT_EQ(value, 99);
    bool flag = false;
    EXPECT_EQ(boolean.GetBoolean(flag), 0);
    EXPECT_TRUE(flag);
    flag = true;
    EXPECT_EQ(text.GetBoolean(flag), errAECoercionFail);
    EXPECT_TRUE(flag);

    // Four bytes asked of two: the two are copied and the sizes differ.
    unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int actual = 0;
    EXPECT_EQ(two.GetRawData(buffer, 4, &actual), errAETypeError);
    EXPECT_EQ(actual, 2);
    EXPECT_EQ(buffer[2], 0xEE);
    EXPECT_EQ(eAEDesc().GetRawData(nullptr, 0, &actual), 0);
    EXPECT_EQ(eAEDesc().GetRawData(buffer, 4, &actual), errAETypeError);
}

TEST(eAEDescTest, StringsTakeTheirLengthOrTheirNul) {
    const struct {
        int length;
        long size;
    } cases[] = {{-1, 3}, {2, 2}, {0, 0}};
    for (const auto& c : cases) {
        eAEDesc d;
        ASSERT_EQ(d.CreateString("abc", c.length), 0);
        EXPECT_EQ(d.descriptorType, typeUTF8Text);
        EXPECT_EQ(AEGetDescDataSize(&d), c.size) << c.length;
    }
    // A text with a NUL inside reads up to it.
    eAEDesc withNul;
    withNul.CreateDesc(typeUTF8Text, "ab\0cd", 5);
    zString out;
    EXPECT_EQ(withNul.GetString(out), 0);
    EXPECT_STREQ(out.Str(), "ab");
}

TEST(eAEDescTest, AFileIsFoundByItsPathAndAMissingOneIsFnfErr) {
    char folder[] = "/tmp/orim_aedesc_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/clip.mov";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    eAEDesc path, missing, number;
    path.CreateString(file.c_str(), -1);
    missing.CreateString((file + ".gone").c_str(), -1);
    number.SetInt32(4);
    FSRef ref;
    EXPECT_EQ(eAEDesc::GetFSRef(&path, &ref), 0);
    EXPECT_EQ(ref.path, file);
    EXPECT_EQ(eAEDesc::GetFSRef(&missing, &ref), fnfErr);
    unlink(file.c_str());
    rmdir(folder);
    // No script language here: scripts fail and leave the result alone.
    zString result("kept");
    EXPECT_EQ(eOSA::ExecuteAppleScript("return 1", 8, result), -1);
    EXPECT_STREQ(result.Str(), "kept");
    EXPECT_EQ(eOSFileExtn::Factory(), nullptr);
}

TEST(eAEDescTest, AHolderRemovesOnlyWhatItInstalled) {
    static int calls = 0;
    auto handler = [](const AppleEvent*, AppleEvent*, void*) -> OSErr {
        ++calls;
        return 0;
    };
    {
        eAEEventHandler installed;
        ASSERT_EQ(installed.Install(aeCode("Test"), aeCode("ping"), handler, nullptr, false), 0);
        { eAEEventHandler never; } // was never installed: removes nothing
        EXPECT_EQ(send("Test", "ping", nullptr).status, 0);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(send("Test", "ping", nullptr).status, errAEEventNotHandled);
    EXPECT_EQ(calls, 1);
}

// ---- positions and the class registry -------------------------------------------

TEST(eAEClassTest, PositionsFromOrdinalsAndNumbers) {
    const struct {
        const char* type;
        const char* value;
        int count;
        int status;
        int index;
        bool all;
    } cases[] = {
        {"long", "5", 5, 0, 4, false},
        {"long", "6", 5, errAENoSuchObject, 0, false},
        {"long", "-1", 5, 0, 4, false},
        {"long", "0", 5, 0, 0, false},
        {"long", "-2", 5, errAENoSuchObject, 0, false},
        {"long", "-1", 0, 0, 0, false},
        {"utf8", "three", 5, errAECoercionFail, 0, false},
    };
    for (const auto& c : cases) {
        eAEDesc key;
        ASSERT_TRUE(aeValueFromText(c.type, c.value, &key));
        int index = -7;
        bool all = true;
        EXPECT_EQ(eAEClass::PositionFromSelectionData(key, c.count, index, &all), c.status) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
        EXPECT_EQ(all, c.all) << c.value;
    }
    const struct {
        const char* ordinal;
        int count;
        int status;
        int index;
        bool all;
    } ordinals[] = {
        {"firs", 5, 0, 0, false},
        {"last", 5, 0, 4, false},
        {"midd", 5, 0, 2, false},
        {"all ", 5, 0, 0, true},
        {"next", 5, errAETypeError, 0, false},
        {"any ", 0, errAENoSuchObject, 0, false},
    };
    for (const auto& o : ordinals) {
        eAEDesc key;
        DescType code = aeCodeFromText(o.ordinal);
        key.CreateDesc(typeAbsoluteOrdinal, &code, 4);
        int index = -7;
        bool all = false;
        EXPECT_EQ(eAEClass::PositionFromSelectionData(key, o.count, index, &all), o.status) << o.ordinal;
        EXPECT_EQ(index, o.index) << o.ordinal;
        EXPECT_EQ(all, o.all) << o.ordinal;
    }
    for (int i = 0; i < 20; ++i) {
        eAEDesc key;
        DescType code = aeCodeFromText("any ");
        key.CreateDesc(typeAbsoluteOrdinal, &code, 4);
        int index = -1;
        ASSERT_EQ(eAEClass::PositionFromSelectionData(key, 3, index, nullptr), 0);
        EXPECT_TRUE(index >= 0 && index < 3);
    }
}

TEST(eAEClassTest, TokenListsAnswerWhatEachItemGaveAndTheLastItemsStatus) {
    eAEClassManager* manager = eAEClassManager::Default();
    manager->AddClass(new FakeClass(aeCode("TokA")));
    manager->AddClass(new FakeClass(aeCode("TokB")));
    eAEDesc list, specifier, result;
    AECreateList(nullptr, 0, false, &list);
    const struct {
        const char* type;
        const char* text;
    } items[] = {{"TokA", "first"}, {"Tok?", "nobody's"}, {"TokB", "third"}};
    for (const auto& i : items) {
        eAEDesc item;
        item.CreateDesc(aeCodeFromText(i.type), i.text, int(strlen(i.text)));
        AEPutDesc(&list, 0, &item);
    }
    EXPECT_EQ(manager->GetData(specifier, list, result), 0);
    EXPECT_EQ(aeDescribe(result), "[first, third]");
    // The last item decides the status.
    eAEDesc lastFails, result2;
    AECreateList(nullptr, 0, false, &lastFails);
    eAEDesc a, b;
    a.CreateDesc(aeCode("TokA"), "x", 1);
    b.CreateDesc(aeCode("Tok?"), "y", 1);
    AEPutDesc(&lastFails, 0, &a);
    AEPutDesc(&lastFails, 0, &b);
    EXPECT_EQ(manager->Exists(lastFails, result2), errAENoSuchObject);
    EXPECT_EQ(aeDescribe(result2), "[true]");
    eAEDesc unknown;
    unknown.CreateDesc(aeCode("Tok?"), "z", 1);
    EXPECT_EQ(manager->SetData(unknown, a), errAENoSuchObject);
    long count = 5;
    EXPECT_EQ(manager->Count(a, aeCode("cwin"), &count), errAENoSuchObject);
    // Destroyed, the registry starts again empty.
    EXPECT_EQ(eAEClassManager::Default(true), nullptr);
    EXPECT_EQ(eAEClassManager::Default()->class_for_id(int(aeCode("TokA"))), nullptr);
}

TEST(eAEClassTest, TheHandlerSetAnswersLiteralsAndMissingObjectsAndGoesWithItsHandlers) {
    for (int round = 0; round < 2; ++round) {
        {
            eRiroz_RemoteAccess_ae remote;
            remote.Run(nullptr, nullptr);
            eAEClassManager::Default()->AddClass(new FakeClass(aeCode("TokA")));
            // Without windows registered nothing resolves a window.
            EXPECT_EQ(send("core", "getd", "obj:cwin:indx:long:1").status, errAEAccessorNotFound);
            // A literal direct object: nothing to do, no result.
            Answer plain;
            {
                AppleEvent event, reply;
                AECreateAppleEvent(aeCode("core"), aeCode("getd"), &event);
                AECreateAppleEvent(typeAppleEvent, kAEAnswer, &reply);
                AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, "text", 4);
                plain.status = AEProcessAppleEvent(&event, &reply);
                long n = 0;
                AECountItems(&reply, &n);
                EXPECT_EQ(n, 2) << "the reply holds more than its class and id";
                AEDisposeDesc(&event);
                AEDisposeDesc(&reply);
            }
            EXPECT_EQ(plain.status, 0);
            // No direct object; no class for the application as container.
            EXPECT_EQ(send("core", "getd", nullptr).status, errAENoSuchObject);
            EXPECT_EQ(send("core", "clos", nullptr).status, errAENoSuchObject);
            Answer count = send("core", "cnte", nullptr, {{"kocl", "type", "cwin"}});
            EXPECT_EQ(count.status, errAENoSuchObject);
            EXPECT_EQ(count.result, "(none)");
            // The framework's events need their parameters.
            EXPECT_EQ(send("Quor", "Send", "window:1").status, errAEParamMissed);
            EXPECT_EQ(send("Quor", "Snap", "window:1", {{"Bord", "utf8", "5"}}).status, errAEParamMissed);
        }
        // Gone with the set: the events, and the classes registered meanwhile.
        EXPECT_EQ(send("core", "cnte", nullptr, {{"kocl", "type", "cwin"}}).status, errAEEventNotHandled);
        EXPECT_EQ(send("core", "clos", nullptr).status, errAEEventNotHandled);
        EXPECT_EQ(eAEClassManager::Default()->class_for_id(int(aeCode("TokA"))), nullptr);
        eAEClassManager::Default(true);
    }
}

// ---- windows and views -------------------------------------------------------------

TEST_F(ScriptedWindowsTest, WindowsAndViewsAnswerByIndexNameAndSetting) {
    const struct {
        const char* event;
        const char* path;
        int status;
        const char* result;
    } cases[] = {
        {"getd", "window:1/prop:pnam", 0, "Mixer"},
        {"getd", "window:first/prop:pnam", 0, "Mixer"},
        {"getd", "window:-1/prop:pnam", 0, "Output"},
        {"getd", "window:last/prop:pnam", 0, "Output"},
        {"getd", "window:3/prop:pnam", errAENoSuchObject, "(none)"},
        {"getd", "window:1/prop:docu", 0, "(none)"},
        {"getd", "window:1/prop:zzzz", errAENoSuchObject, "(none)"},
        {"getd", "obj:cwin:name:utf8:Mixer", errAENoSuchObject, "(none)"},
        {"getd", "obj:cwin:rang:long:1", errAEBadTestKey, "(none)"},
        // Views by name at any depth, or by index below their container.
        {"getd", "window:1/view:name=take/prop:pnam", 0, "take"},
        {"getd", "window:1/view:1/view:1/view:2/prop:pnam", 0, "camera_2"},
        {"getd", "window:1/view:name=controls/view:-1/prop:pnam", 0, "level"},
        {"getd", "window:1/view:name=take/setting:tip", 0, "Cut to the preview"},
        {"getd", "window:1/view:name=take/setting:no_such_setting", 0, ""},
        {"getd", "window:1/view:name=nosuch", errAETypeError, "(none)"},
        {"getd", "window:1/view:7", errAENoSuchObject, "(none)"},
        {"getd", "window:1/view:name=take/prop:zzzz", errAENoSuchObject, "(none)"},
        {"doex", "window:1/view:name=take", 0, "true"},
        {"doex", "window:2", 0, "true"},
    };
    for (const auto& c : cases) {
        Answer a = send("core", c.event, c.path);
        EXPECT_EQ(a.status, c.status) << c.path;
        EXPECT_EQ(a.result, c.result) << c.path;
    }
    // The object itself answers as a reference to itself.
    Answer self = send("core", "getd", "window:2/view:1");
    EXPECT_EQ(self.status, errAENoSuchObject) << "the output window has no views";
    self = send("core", "getd", "window:1/view:1");
    EXPECT_EQ(self.resultType, "obj ");
}

TEST_F(ScriptedWindowsTest, SettingTitlesAndViewSettingsAndSendingCommands) {
    EXPECT_EQ(send("core", "setd", "window:2/prop:pnam", {{"data", "utf8", "Program"}}).status, 0);
    zString title;
    output->WindowTitle(&title);
    EXPECT_STREQ(title.Str(), "Program");
    EXPECT_EQ(
        send("core", "setd", "window:1/view:name=take/setting:tip", {{"data", "utf8", "Cut now"}}).status, 0);
    EXPECT_STREQ(take->AsCString("tip", ""), "Cut now");
    EXPECT_EQ(send("core", "setd", "window:1/view:name=take/prop:pnam", {{"data", "utf8", "cut"}}).status, 0);
    EXPECT_EQ(send("core", "getd", "window:1/view:name=cut/prop:pnam").result, "cut");
    EXPECT_EQ(send("core", "setd", "window:1/prop:zzzz", {{"data", "utf8", "x"}}).status, errAENoSuchObject);

    // A setting name longer than a token holds is cut to 63 characters.
    const std::string longName(70, 's');
    take->SetCString(std::string(63, 's').c_str(), "kept");
    EXPECT_EQ(send("core", "getd", ("window:1/view:name=cut/setting:" + longName).c_str()).result, "kept");

    Log().clear();
    EXPECT_EQ(send("core", "save", "window:1").status, 0);
    EXPECT_EQ(send("core", "clos", "window:2").status, 0);
    EXPECT_EQ(send("Quor", "Send", "window:1", {{"cmd.", "utf8", "cmd_take"}}).status, 0);
    // A command for a view does nothing.
    EXPECT_EQ(send("Quor", "Send", "window:1/view:name=cut", {{"cmd.", "utf8", "cmd_fade"}}).status, 0);
    const std::string m = std::to_string(mixer->WindowID()), o = std::to_string(output->WindowID());
    std::vector<std::string> seen;
    for (const std::string& line : Log())
        if (line.rfind("win", 0) == 0) seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"win" + m + ":cmd_save", "win" + o + ":cmd_close",
                                              "win" + m + ":cmd_take"}));
}

TEST_F(ScriptedWindowsTest, SnapshotsGrowTheViewsFrameAsTheFrameTextSays) {
    const struct {
        const char* frame;
        const char* expected;
    } cases[] = {
        {"5", "5,15,114,64 /tmp/shot.png view"},
        {"kWindowRect", "10,-2,109,59 /tmp/shot.png window"},
        {"kToolWindowRect", "10,4,109,59 /tmp/shot.png window"},
        {"kWindowMenuBarRect", "10,-57,109,59 /tmp/shot.png window"},
        {"1,2", "9,18,109,59 /tmp/shot.png view"},
        {"wide", "10,20,109,59 /tmp/shot.png view"},
    };
    for (const auto& c : cases) {
        level->snaps.clear();
        EXPECT_EQ(send("Quor", "Snap", "window:1/view:name=level",
                       {{"Bord", "utf8", c.frame}, {"Toto", "utf8", "/tmp/shot.png"}})
                      .status,
                  0);
        ASSERT_EQ(level->snaps.size(), 1u) << c.frame;
        EXPECT_EQ(level->snaps[0], c.expected) << c.frame;
    }
    // A window is no view: nothing is taken.
    level->snaps.clear();
    EXPECT_EQ(
        send("Quor", "Snap", "window:1", {{"Bord", "utf8", "5"}, {"Toto", "utf8", "/tmp/shot.png"}}).status,
        0);
    EXPECT_TRUE(level->snaps.empty());
}

TEST_F(ScriptedWindowsTest, WithoutARemoteProcedureObjectWindowsAreNotScriptable) {
    remote.reset();
    eRiroz_RemoteAccess_ae plain;
    plain.Run(wm.get(), nullptr);
    EXPECT_EQ(send("core", "getd", "window:1/prop:pnam").status, errAEAccessorNotFound);
}
