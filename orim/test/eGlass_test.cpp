// Glasses in a window: data between records and views, commands routed
// through the sash, tab order, radio groups, popups, tooltips and the close
// protocol among several glasses of one window.
#include "eGlass.h"

#include "eFlow.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eRootView.h"
#include "eView.h"
#include "orimapp_test_support.h"
#include "zBoot.h"
#include "zObserverRouterBase.h"
#include "zPoint.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace orimapp_test;

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kTitle = z4CC("titl");

// A field whose native half would link its tab chain: it keeps the next view.
class TabField : public eView {
public:
    TabField(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    void SetNextTabView(eView* next) override { nextTab = next; }
    void SetGhosted(bool ghosted) override {
        ++ghostCalls;
        eView::SetGhosted(ghosted);
    }
    eView* nextTab = nullptr;
    int ghostCalls = 0;
};

using PopupView = orimapp_test::ItemsPopup;

template <class View> eView* Make(ePurse* purse, const char*, const zRecord& element) {
    return new View(purse, element);
}

// The settings a form glass edits.
struct Settings {
    std::string name = "Studio A";
    int port = 8080;
    bool record = true;
    float gain = 0.75f;
    zColor tint{10, 20, 30, 255};
};

// Moves the settings into its views and reads the user's edits back when a
// field reports a change.
class FormGlass : public eGlass {
public:
    explicit FormGlass(Settings& settings) : fSettings(settings) {}
    void InstallHandlers() override {
        nameID = ViewIDByName("name");
        portID = ViewIDByName("port");
        recordID = ViewIDByName("record");
        gainID = ViewIDByName("gain");
        tintID = ViewIDByName("tint");
        for (int id : {nameID, portID})
            ObserveView(id, kText);
        ObserveView(recordID, kValue);
    }
    void Load() {
        Lock()->Begin();
        DataToScreen_Text(nameID, fSettings.name.c_str());
        DataToScreen_TextInt32(portID, fSettings.port);
        DataToScreen_Checkbox(recordID, fSettings.record);
        DataToScreen_Slider(gainID, fSettings.gain);
        DataToScreen_Color(tintID, fSettings.tint);
        Lock()->End();
    }
    bool handle_Default(unsigned what, zRecord*, zRecord* child0, zRecord*) override {
        if (what != zTable::kModified || !child0 || !(child0->ExistsID(kText) || child0->ExistsID(kValue)))
            return false;
        ++edits;
        char buffer[64];
        Lock()->Begin();
        fSettings.name = ScreenToData_Text(nameID, "", &buffer);
        fSettings.port = ScreenToData_TextInt32(portID, -1);
        fSettings.record = ScreenToData_Checkbox(recordID, false);
        fSettings.gain = ScreenToData_Slider(gainID, 0);
        fSettings.tint = ScreenToData_Color(tintID, zColor());
        Lock()->End();
        return true;
    }
    bool HandleCommand(const char* command) override {
        seen.push_back(command);
        return std::string(command) == "cmd_apply";
    }
    int nameID = 0, portID = 0, recordID = 0, gainID = 0, tintID = 0;
    int edits = 0;
    std::vector<std::string> seen;

private:
    Settings& fSettings;
};

// Takes the transport commands.
class TransportGlass : public eGlass {
public:
    bool HandleCommand(const char* command) override {
        seen.push_back(command);
        return std::string(command) == "cmd_play" || std::string(command) == "cmd_apply";
    }
    bool TooltipForView(eView& view, zString& text, zRect&, zPoint& point) override {
        if (std::string(view.Name()) != "play") return false;
        text = ("Play at " + std::to_string(point.x) + "," + std::to_string(point.y)).c_str();
        return true;
    }
    std::vector<std::string> seen;
};

// Answers close questions as told, now or when the test says.
class CloseGlass : public eGlass {
public:
    CloseGlass(const char* name, int answer) : fName(name), fAnswer(answer) {}
    void State_CloseRequest() override {
        Log().push_back(std::string("ask:") + fName);
        if (fAnswer >= 0) State_CloseResponse(fAnswer == 1);
    }

private:
    const char* fName;
    int fAnswer; // 1 agree, 0 refuse, -1 later
};

// A handler registered for one view: takes its command first.
class ButtonHandler : public zObserverRouterBase {
public:
    explicit ButtonHandler(int* count) : fCount(count) {}
    ~ButtonHandler() override { ++*fCount; }
    bool Execute(unsigned, zRecord*, zRecord* child0, zRecord*) override {
        if (child0 && child0->ExistsID(kCommand)) Log().push_back("handler");
        return true;
    }

private:
    int* fCount;
};

const char* const kForm = R"(<eFlow name="form" direction="v" width="400" height="300">
  <field name="name" height="20" tab_group="main" tab_order="2" tip="tip_name"/>
  <eFlow name="box" direction="h" height="20">
    <field name="port" tab_group="main" tab_order="1"/>
    <field name="record" tab_group="main" tab_order="2"/>
    <field name="gain" tab_group="main"/>
  </eFlow>
  <field name="tint" height="20" tab_group="side" tab_order="5"/>
  <eView name="play" height="20" command="" tip="tip_play"/>
  <eView name="apply" height="20" command=""/>
  <eView name="ok" height="20" default_button="1"/>
  <field name="fast" height="20" radio_group="speed" speed="2"/>
  <field name="slow" height="20" radio_group="speed" speed="1"/>
  <field name="stop" height="20" radio_group="speed"/>
  <popup name="format" height="20"/>
</eFlow>)";

class eGlassTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
    }
    // A window whose sash holds the view tree built from the description.
    TestWindow* Open(const char* gui) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='form'><rect left='0' top='0' width='400' height='300'/></window>");
        auto* window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ePhoenix store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("field", Make<TabField>);
        store.RegisterView("popup", Make<PopupView>);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(), gui, &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        return window;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    // A user's edit: the view changes its record and everybody is told.
    void UserSets(const char* name, unsigned variable, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(variable, text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    eSash* sash = nullptr;
};

} // namespace

TEST_F(eGlassTest, DataGoesFromTheRecordIntoTheViewsAndTheUsersEditsComeBack) {
    Settings settings;
    TestWindow* window = Open(kForm);
    auto* form = new FormGlass(settings);
    window->EmbedGlass(form);
    ASSERT_NE(form->nameID, 0);
    wm->Drain(); // what installing the window told the window manager
    form->Load();
    // The glass's own writes reach the views but call nobody back.
    EXPECT_EQ(wm->Drain(), 0);
    EXPECT_EQ(form->edits, 0);
    EXPECT_STREQ(View("name")->AsCString(kText, ""), "Studio A");
    EXPECT_EQ(View("port")->AsInt32(kText, 0), 8080);
    EXPECT_TRUE(View("record")->AsBool(kValue, false));
    EXPECT_FLOAT_EQ(View("gain")->AsFloat(kValue, 0), 0.75f);
    // Reads convert: a number as text, a text as a number.
    char buffer[64];
    EXPECT_STREQ(form->ScreenToData_Text(form->portID, "", &buffer), "8080");
    EXPECT_EQ(form->ScreenToData_TitleInt32(form->portID, -7), -7);

    // The user edits two fields: the glass hears each and reads the views back.
    UserSets("name", kText, "Studio B");
    UserSets("port", kText, "9090");
    EXPECT_EQ(form->edits, 2);
    EXPECT_EQ(settings.name, "Studio B");
    EXPECT_EQ(settings.port, 9090);
    EXPECT_TRUE(settings.record);
    EXPECT_FLOAT_EQ(settings.gain, 0.75f);
    EXPECT_EQ(settings.tint, zColor(10, 20, 30, 255));

    // Id 0 and unknown ids: writes do nothing, reads give the default.
    form->DataToScreen_Text(0, "x");
    form->DataToScreen_Text(987654, "x");
    EXPECT_STREQ(form->ScreenToData_Text(0, "d", &buffer), "d");
    EXPECT_EQ(form->ScreenToData_TextInt32(987654, 5), 5);
    EXPECT_EQ(form->ViewIDByName("no such view"), 0);
}

TEST_F(eGlassTest, CommandsGoThroughTheSashToTheGlassThatTakesThem) {
    Settings settings;
    TestWindow* window = Open(kForm);
    auto* form = new FormGlass(settings);
    auto* transport = new TransportGlass;
    window->EmbedGlass(form);
    window->EmbedGlass(transport);

    // A button's command: offered to the glasses in embedding order.
    UserSets("play", kCommand, "cmd_play");
    EXPECT_EQ(form->seen, std::vector<std::string>{"cmd_play"});
    EXPECT_EQ(transport->seen, std::vector<std::string>{"cmd_play"});
    // The first glass that takes it ends the search.
    UserSets("apply", kCommand, "cmd_apply");
    EXPECT_EQ(form->seen.back(), "cmd_apply");
    EXPECT_EQ(transport->seen.back(), "cmd_play");
    // Nobody takes it: up through the window manager to the window and the application.
    Log().clear();
    UserSets("play", kCommand, "cmd_nobody");
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "app:cmd_nobody");

    // A handler registered for the view gets its notifications first.
    int released = 0;
    EXPECT_EQ(form->AddViewHandler(new ButtonHandler(&released), "play", kCommand), View("play")->RecordID());
    EXPECT_EQ(form->AddViewHandler(new ButtonHandler(&released), "nowhere", kCommand), 0);
    EXPECT_EQ(released, 1); // the handler of a missing view goes at once
    Log().clear();
    size_t before = transport->seen.size();
    UserSets("play", kCommand, "cmd_play2");
    EXPECT_EQ(Log(), std::vector<std::string>{"handler"});
    EXPECT_EQ(transport->seen.size(), before);
    form->RemoveViewHandler("play");
    EXPECT_EQ(released, 2);

    // "cmd_close" that no glass takes starts closing the window.
    Log().clear();
    EXPECT_TRUE(sash->HandleCommand("cmd_close"));
    wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 0);
}

TEST_F(eGlassTest, TabGroupsAreRingsInTheirOrder) {
    Open(kForm);
    auto* name = static_cast<TabField*>(View("name"));
    auto* port = static_cast<TabField*>(View("port"));
    auto* record = static_cast<TabField*>(View("record"));
    auto* gain = static_cast<TabField*>(View("gain"));
    auto* tint = static_cast<TabField*>(View("tint"));
    // Breadth first: name (2) before port (1) and record (2); order 1 comes
    // first, and equal orders keep the breadth-first order.
    EXPECT_EQ(port->nextTab, name);
    EXPECT_EQ(name->nextTab, record);
    EXPECT_EQ(record->nextTab, port);
    // Without an order a view is in no chain; a group of one points to itself.
    EXPECT_EQ(gain->nextTab, nullptr);
    EXPECT_EQ(tint->nextTab, tint);
}

TEST_F(eGlassTest, RadioGroupsGhostingAndVisibility) {
    TestWindow* window = Open(kForm);
    auto* glass = new TransportGlass;
    window->EmbedGlass(glass);
    glass->DataToScreen_RadioGroup("speed", "speed", 2);
    EXPECT_TRUE(View("fast")->AsBool(kValue, false));
    EXPECT_FALSE(View("slow")->AsBool(kValue, true));
    EXPECT_FALSE(View("stop")->ExistsID(kValue)); // no key: left alone
    EXPECT_EQ(glass->ScreenToData_RadioGroup("speed", "speed", -1), 2);
    glass->DataToScreen_RadioGroup("speed", "speed", 7);
    EXPECT_EQ(glass->ScreenToData_RadioGroup("speed", "speed", -1), -1);

    // Listening to the group: a click on one of its views reaches the glass.
    glass->ListenToRadioGroup("speed");
    struct Listener : eGlass {
        int heard = 0;
        bool handle_Default(unsigned, zRecord*, zRecord* c0, zRecord*) override {
            heard += c0 && c0->ExistsID(kValue);
            return true;
        }
    };
    auto* listener = new Listener;
    window->EmbedGlass(listener);
    sash->LockWrite();
    View("slow")->SetBool(kValue, true, 1);
    sash->UnlockWrite();
    wm->Drain();
    EXPECT_EQ(listener->heard, 1);

    auto* gain = static_cast<TabField*>(View("gain"));
    int id = gain->RecordID();
    glass->DataToScreen_Ghost(id, true);
    glass->DataToScreen_Ghost(id, true); // already ghosted: not asked again
    EXPECT_EQ(gain->ghostCalls, 1);
    EXPECT_TRUE(gain->IsGhosted(false));
    glass->ghost_view(id, true);
    EXPECT_EQ(gain->ghostCalls, 2);
    glass->DataToScreen_SetVisibility(id, false);
    EXPECT_FALSE(gain->IsVisible(false));

    // The default button is the first visible, unghosted one marked so; none
    // while the window (its root view) is not shown.
    EXPECT_EQ(sash->ViewFindVisibleDefaultButton(nullptr), nullptr);
    sash->SetVisibility(true);
    EXPECT_EQ(sash->ViewFindVisibleDefaultButton(nullptr), View("ok"));
    View("ok")->SetGhosted(true);
    EXPECT_EQ(sash->ViewFindVisibleDefaultButton(nullptr), nullptr);
}

TEST_F(eGlassTest, PopupsSelectByCommandAndTitle) {
    TestWindow* window = Open(kForm);
    auto* glass = new TransportGlass;
    window->EmbedGlass(glass);
    zRecord items;
    zXML::ParseBuffer(
        1, &items,
        "<menu><item command='fmt_720' title='720 lines'/><item command='fmt_1080' title='1080'/>"
        "<item title='Other'/></menu>");
    auto* popup = static_cast<PopupView*>(View("format"));
    int id = glass->Init_Popup("format", items);
    EXPECT_EQ(id, popup->RecordID());
    EXPECT_EQ(glass->Init_Popup("name", items), 0); // not a popup

    glass->DataToScreen_PopupByCmd(id, "fmt_1080", nullptr);
    EXPECT_EQ(popup->AsInt32(kSelected, -1), 1);
    zString command;
    EXPECT_STREQ(glass->ScreenToData_PopupCmd(id, "dflt", command, nullptr), "fmt_1080");
    glass->DataToScreen_PopupByCmd(id, "fmt_none", &items);
    EXPECT_EQ(popup->AsInt32(kSelected, -1), 0);
    EXPECT_EQ(glass->ScreenToData_PopupIntTitle(id, -1), 720); // "720 lines"
    EXPECT_EQ(glass->DataToScreen_PopupIntTitle(id, 1080), 0);
    EXPECT_EQ(glass->ScreenToData_PopupIntTitle(id, -1), 1080);
    EXPECT_EQ(glass->DataToScreen_PopupTitle(id, "Other", false), 0);
    EXPECT_EQ(glass->ScreenToData_PopupIntTitle(id, -1), -1);                        // not a number
    EXPECT_STREQ(glass->ScreenToData_PopupCmd(id, "dflt", command, &items), "dflt"); // no command
    EXPECT_EQ(glass->DataToScreen_PopupTitle(id, "missing", false), -1);
    EXPECT_EQ(glass->DataToScreen_PopupTitle(0, "Other", false), -1);
    zRecord current;
    EXPECT_EQ(glass->ScreenToData_CopyCurrentPopupItem(id, current), 0);
    EXPECT_STREQ(current.AsCString(kTitle, ""), "Other");

    // A button that pops a menu up at once keeps its command when asked to.
    popup->SetCString(kCommand, "cmd_format", 2);
    popup->choice = 1;
    glass->DoPopupNowOnButton("format", items, true);
    EXPECT_EQ(popup->popups, 1);
    EXPECT_EQ(popup->shown.ChildCount(), 3);
    EXPECT_EQ(popup->items.ChildCount(), 0); // emptied afterwards
    EXPECT_STREQ(popup->AsCString(kCommand, ""), "cmd_format");
    wm->Drain();
    EXPECT_EQ(glass->seen.back(), "fmt_1080"); // the choice went out as a command
    EXPECT_EQ(popup->refs, 0);                 // every interface released
}

TEST_F(eGlassTest, TooltipsAreLocalisedKeysThatGlassesMayReplace) {
    TestWindow* window = Open(kForm);
    window->EmbedGlass(new TransportGlass);
    sash->Resize(400, 300);
    zString text;
    zRect rect;
    // No localised text for the key: the key itself.
    zPoint inName(View("name")->Frame().left + 1, View("name")->Frame().top + 1);
    ASSERT_EQ(sash->ViewFindByPoint(inName), View("name"));
    EXPECT_TRUE(window->TooltipForPoint(inName, text, rect));
    EXPECT_STREQ(text.Str(), "tip_name");
    EXPECT_EQ(rect, View("name")->Frame());
    EXPECT_EQ(inName, zPoint(1, 1)); // made relative to the view
    // A glass replaces the text of the view it knows.
    zPoint inPlay(View("play")->Frame().left + 3, View("play")->Frame().top + 2);
    EXPECT_TRUE(window->TooltipForPoint(inPlay, text, rect));
    EXPECT_STREQ(text.Str(), "Play at 3,2");
}

TEST_F(eGlassTest, WithoutASashAGlassAnswersItsFailureValues) {
    TransportGlass glass;
    EXPECT_EQ(glass.LockWrite(), -1);
    EXPECT_EQ(glass.UnlockRead(), -1);
    EXPECT_EQ(glass.Ticker_Start(10), -1);
    EXPECT_EQ(glass.Ticker_Stop(), -1);
    EXPECT_EQ(glass.OneShot_Start(10), -1);
    EXPECT_EQ(glass.MenuBar_Get(), nullptr);
    EXPECT_EQ(glass.Menu_FindByName("x"), nullptr);
    EXPECT_FALSE(glass.IsWindowActive());
    EXPECT_EQ(glass.RemoveGlass(&glass), &glass);
    // A handler is taken over even where nothing can keep it: released at once.
    int released = 0;
    EXPECT_EQ(glass.AddViewHandler(new ButtonHandler(&released), "x", 0), 0);
    EXPECT_EQ(released, 1);
    glass.AddViewHandlerByID(new ButtonHandler(&released), 7, 0);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(glass.Lock()->Mode(), 6);
    glass.Lock()->Begin(); // takes nothing without a sash
    glass.Lock()->End();
    glass.State_CloseRequest();
}

TEST_F(eGlassTest, TheFirstRefusingGlassEndsTheCloseAndTimersBelongToOneGlass) {
    TestWindow* window = Open(kForm);
    auto* a = new CloseGlass("a", 1);
    auto* b = new CloseGlass("b", 0);
    auto* c = new CloseGlass("c", 1);
    window->EmbedGlass(a);
    window->EmbedGlass(b);
    window->EmbedGlass(c);
    EXPECT_EQ(wm->AttemptCloseWindow(window->WindowID()), 0);
    wm->Drain();
    EXPECT_EQ(Log(), (std::vector<std::string>{"ask:a", "ask:b"}));
    EXPECT_EQ(wm->WindowCount(), 1);

    EXPECT_EQ(a->Ticker_Start(50), 0);
    EXPECT_EQ(a->Ticker_Start(50), -1); // held, also by the same glass
    EXPECT_EQ(b->Ticker_Start(50), -1);
    EXPECT_EQ(b->Ticker_Stop(), 0); // any glass stops it
    EXPECT_EQ(b->Ticker_Start(50), 0);
    EXPECT_EQ(a->OneShot_Start(10), 0);
    EXPECT_EQ(a->OneShot_Start(20), 0); // re-arms
    EXPECT_EQ(b->OneShot_Start(10), -1);

    // Menus of the window's menu bar are found anywhere below the bar.
    zRecord bar;
    zXML::ParseBuffer(1, &bar,
                      "<bar name='bar'><menu name='file'><item name='open' command='cmd_open'/>"
                      "<menu name='recent'><item name='r1' command='cmd_recent1'/></menu></menu></bar>");
    sash->MenuBar_Set(bar);
    ASSERT_NE(a->Menu_FindByCommand("cmd_recent1"), nullptr);
    EXPECT_STREQ(a->Menu_FindByCommand("cmd_recent1")->AsCString(z4CC("name"), ""), "r1");
    EXPECT_NE(a->Menu_FindByName("recent"), nullptr);
    EXPECT_EQ(a->Menu_FindByName("bar"), nullptr); // the bar itself is not searched
}
