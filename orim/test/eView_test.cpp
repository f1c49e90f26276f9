// Views: settings read from the description, pin rules, min/max negotiation,
// visibility and ghosting, focus, and what is forwarded to the root view.
#include "orimviews_test_support.h"

#include "eRiroz_OSConduit.h"
#include "zString.h"
#include "zStringID.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace orimviews_test;

namespace {

testing::Environment* const kBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

TEST(eViewTest, PinRulesPlaceAChildInsideItsParent) {
    const struct {
        const char* child; // attributes of the child element
        zRect expected;    // in a parent whose content is (0, 0, 299, 199)
    } cases[] = {
        // Default "ltrb" fills the parent.
        {"frame='10,10,59,29'", {0, 0, 299, 199}},
        // Right edge moves to the parent's; no vertical letter pins top and bottom.
        {"pin='r' frame='10,10,59,29'", {250, 0, 299, 199}},
        {"pin='l' frame='10,10,59,29'", {0, 0, 49, 199}},
        {"pin='lt' frame='10,10,59,29'", {0, 0, 49, 19}},
        {"pin='rb' frame='10,10,59,29'", {250, 180, 299, 199}},
        // No horizontal letter fills the width; centred vertically.
        {"pin='v' frame='10,10,59,29'", {0, 90, 299, 109}},
        // Centred with an odd free width: the extra pixel goes to the right.
        {"pin='h' frame='10,10,60,29'", {124, 0, 174, 199}},
        {"pin='lr' max_width='100'", {0, 0, 99, 199}},
        {"pin='ltrb' min_height='250'", {0, 0, 299, 249}},
        // Other characters are ignored.
        {"pin='x t?' frame='10,10,59,29'", {0, 0, 299, 19}},
        // Width / height kept at 2: the width follows the height.
        {"pin='lt' proportional='0.5'", {0, 0, 99, 199}},
        // Too wide for the parent: the width is the parent's, the height follows.
        {"pin='lt' proportional='3.0'", {0, 0, 299, 99}},
        {"pin='lt' proportional='0.5' proportional_add_height='20'", {0, 0, 89, 199}},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<eView><eView name='child' ") + c.child + "/></eView>";
        auto top = Build(xml.c_str());
        LayOut(*top, zRect(0, 0, 299, 199));
        EXPECT_EQ(Str(c.expected), Str(Named(*top, "child")->Frame())) << c.child;
    }
}

TEST(eViewTest, SetPinFlagsWritesTheLettersBackInOrder) {
    auto view = Build("<eView pin='vr'/>");
    EXPECT_EQ(eView::kPinRight | eView::kPinCenterV, view->PinFlags());
    view->SetPinFlags(eView::kPinCenterV | eView::kPinBottom | eView::kPinLeft | eView::kPinCenterH);
    EXPECT_STREQ("lbhv", view->AsCString(eView::kPin, ""));
}

TEST(eViewTest, BordersAreKeptFreeInsideTheFrame) {
    const struct {
        const char* attributes;
        zRect border;
    } cases[] = {
        {"", {0, 0, 0, 0}},
        {"border='4'", {4, 4, 4, 4}},
        {"border='1,2,3,4'", {1, 2, 3, 4}},
        {"border='4' os_window_border='1'", {20, 12, 20, 20}},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<eView ") + c.attributes +
                                "><eView name='child' min_width='10' min_height='5'/></eView>";
        auto top = Build(xml.c_str());
        EXPECT_EQ(Str(c.border), Str(top->Border())) << c.attributes;
        LayOut(*top, zRect(100, 100, 199, 149));
        const zRect& b = c.border;
        EXPECT_EQ(Str(zRect(100 + b.left, 100 + b.top, 199 - b.right, 149 - b.bottom)),
                  Str(Named(*top, "child")->Frame()))
            << c.attributes;
        // The border adds to the children's minimum.
        EXPECT_EQ(10 + b.left + b.right, top->MinMax().left) << c.attributes;
        EXPECT_EQ(5 + b.top + b.bottom, top->MinMax().top) << c.attributes;
    }
    auto view = Build("<eView border='3'/>");
    view->SetMinimumBorder(zRect(1, 5, 3, 7));
    EXPECT_EQ(Str(zRect(3, 5, 3, 7)), Str(view->Border()));
}

TEST(eViewTest, MinAndMaxComeFromTheChildrenAndTheSettings) {
    const struct {
        const char* xml;
        zRect minMax;
    } cases[] = {
        {"<eView/>", {0, 0, eView::kUnlimited, eView::kUnlimited}},
        // A fixed width wins over what min_width said.
        {"<eView width='80' min_width='20' max_width='500'/>", {80, 0, 80, eView::kUnlimited}},
        {"<eView height='30'/>", {0, 30, eView::kUnlimited, 30}},
        {"<eView min_width='20' min_height='10' max_width='300' max_height='200'/>", {20, 10, 300, 200}},
        // Overlapping children: the largest minimum; their maxima do not limit the parent.
        {"<eView><eView min_width='10' max_width='50'/><eView min_height='40' min_width='30'/></eView>",
         {30, 40, eView::kUnlimited, eView::kUnlimited}},
        // Stacked: three visible children of 10 with gaps of 5; the hidden fourth does not count.
        {"<eView direction='horizontal' gap='5'><eView min_width='10' min_height='7'/><eView min_width='10'/>"
         "<eView min_width='10'/><eView min_width='100' min_height='99' visible='false'/></eView>",
         {40, 7, eView::kUnlimited, eView::kUnlimited}},
        {"<eView direction='v' gap='2'><eView min_height='10' min_width='3'/><eView "
         "min_height='20'/></eView>",
         {3, 32, eView::kUnlimited, eView::kUnlimited}},
        // The children's minimum wins over a smaller own maximum.
        {"<eView max_width='5'><eView min_width='10'/></eView>", {10, 0, 5, eView::kUnlimited}},
    };
    for (const auto& c : cases) {
        auto top = Build(c.xml);
        top->AttachToWindow();
        EXPECT_EQ(Str(c.minMax), Str(top->MinMax())) << c.xml;
    }

    auto fixed = Build("<eView width='80' min_width='20'/>");
    fixed->AttachToWindow();
    EXPECT_EQ(80, fixed->AsInt32(eView::kMinWidth, 0));
    EXPECT_EQ(80, fixed->AsInt32(eView::kMaxWidth, 0));
}

// A plain view stacks only when told and then vertically unless the text
// begins with "h"; flows and splitters stack horizontally unless it begins with "v".
TEST(eViewTest, DirectionAsEnumFollowsEachViewsDefault) {
    const unsigned h = eView::kDirectionHorizontal, v = eView::kDirectionVertical;
    const struct {
        const char* xml;
        unsigned direction;
    } cases[] = {
        {"<eView/>", 0},
        {"<eView direction='h'/>", h},
        {"<eView direction='Horizontal'/>", h},
        {"<eView direction='v'/>", v},
        {"<eView direction=''/>", v},
        {"<eView direction='lrtd'/>", v},
        {"<eFlow/>", h},
        {"<eFlow direction='v'/>", v},
        {"<eFlow direction='Vertical'/>", v},
        {"<eFlow direction='diagonal'/>", h},
        {"<eSplitter/>", h},
        {"<eSplitter direction='v'/>", v},
        {"<eSplitter direction='h'/>", h},
    };
    for (const auto& c : cases) {
        auto view = Build(c.xml);
        ASSERT_TRUE(view) << c.xml;
        EXPECT_EQ(view->DirectionAsEnum(), c.direction) << c.xml;
    }
}

TEST(eViewTest, FramesAreClampedToMinAndMaxAndWrittenBack) {
    auto view = Build("<eView min_width='50' max_width='100' min_height='10' max_height='20'/>");
    view->AttachToWindow();
    view->SetFrame(zRect(5, 6, 9, 999));
    EXPECT_EQ(Str(zRect(5, 6, 54, 25)), Str(view->Frame()));
    EXPECT_EQ(Str(view->Frame()), Str(view->AsRect(eView::kFrame, zRect())));
    view->MoveTo(-10, 0);
    EXPECT_EQ(Str(zRect(-10, 0, 39, 19)), Str(view->Frame()));
    view->ResizeTo(1000, 15);
    EXPECT_EQ(Str(zRect(-10, 0, 89, 14)), Str(view->Frame()));
    EXPECT_EQ(100, view->Width());
    EXPECT_EQ(15, view->Height());

    // Extreme description values saturate instead of wrapping.
    auto wide =
        Build("<eView><eView name='c' min_width='2147483647'/><eView min_width='2147483647'/></eView>");
    wide->AttachToWindow();
    EXPECT_EQ(eView::kUnlimited, wide->MinMax().left);
    auto stacked = Build("<eView direction='h'><eView min_width='2147483647'/><eView min_width='2147483647'/>"
                         "</eView>");
    stacked->AttachToWindow();
    EXPECT_EQ(eView::kUnlimited, stacked->MinMax().left);
    wide->SetFrame(zRect(2147483000, 0, 2147483600, 10));
    EXPECT_EQ(eView::kUnlimited, wide->Frame().right);
}

TEST(eViewTest, RecomputeMinMaxStartsAtTheParent) {
    auto top =
        Build("<eView name='top'><eView name='middle'><eView name='leaf' min_width='10'/></eView></eView>");
    top->AttachToWindow();
    eView* middle = Named(*top, "middle");
    eView* leaf = Named(*top, "leaf");
    leaf->SetInt32(eView::kMinWidth, 60);
    top->SetInt32(eView::kMinHeight, 70);
    leaf->RecomputeMinMax();
    // The leaf itself keeps its old limits, so its parent sees 10.
    EXPECT_EQ(10, leaf->MinMax().left);
    EXPECT_EQ(10, middle->MinMax().left);
    EXPECT_EQ(70, top->MinMax().top);

    // A forced re-layout recomputes the view too and lays the root out again.
    top->SetFrame(zRect(0, 0, 99, 99));
    leaf->ForceReLayout(0, 0);
    EXPECT_EQ(60, leaf->MinMax().left);
    EXPECT_EQ(60, top->MinMax().left);
}

TEST(eViewTest, VisibilityAndGhostingInherit) {
    auto top = Build("<probe name='top'><probe name='mid'><probe name='leaf'/></probe></probe>");
    auto* mid = static_cast<ProbeView*>(Named(*top, "mid"));
    auto* leaf = static_cast<ProbeView*>(Named(*top, "leaf"));

    // Already visible by default: nothing changes, nothing is called.
    mid->SetVisibility(true);
    EXPECT_EQ(0, mid->visibilityChanges);
    mid->SetVisibility(false);
    EXPECT_EQ(1, mid->visibilityChanges);
    EXPECT_EQ(1, leaf->visibilityChanges); // passed down
    mid->SetVisibility(false);
    EXPECT_EQ(1, mid->visibilityChanges);
    EXPECT_TRUE(leaf->IsVisible(false));
    EXPECT_FALSE(leaf->IsVisible(true));

    // Ghosting is always announced, never reported to observers.
    mid->SetGhosted(false);
    mid->SetGhosted(false);
    EXPECT_EQ(2, mid->ghostChanges);
    EXPECT_EQ(2, leaf->ghostChanges);
    mid->SetGhosted(true);
    EXPECT_FALSE(leaf->IsGhosted(false));
    EXPECT_TRUE(leaf->IsGhosted(true));
    EXPECT_FALSE(top->IsGhosted(true));

    // Under a root view (kept hidden by its sash) the root counts as visible.
    eRootView root(nullptr);
    root.SetVisibility(false);
    auto* child = new eView(nullptr);
    root.AddChildView(child);
    EXPECT_TRUE(child->IsVisible(true));
    EXPECT_FALSE(root.IsVisible(true));
}

TEST(eViewTest, LookupsByNameAndPoint) {
    auto top = Build(
        "<eView>"
        "<eView name='a' frame='0,0,49,49' pin='lt'><eView name='x' frame='10,10,19,19' pin='lt'/></eView>"
        "<eView name='b' frame='0,0,99,99' pin='lt'><eView name='x' frame='0,0,9,9' pin='lt'/></eView>"
        "<eView name='hidden' visible='false' frame='200,0,299,99' pin='lt'/>"
        "</eView>");
    // Depth first: a's subtree is searched before b.
    EXPECT_EQ(Named(*top, "a"), top->ChildByName("x", true)->Parent());
    EXPECT_EQ(nullptr, top->ChildByName("x", false));
    EXPECT_EQ(nullptr, top->ChildByName(nullptr, true));

    EXPECT_STREQ("a", top->ChildByPoint(zPoint(15, 15), false)->Name());
    EXPECT_STREQ("x", top->ChildByPoint(zPoint(15, 15), true)->Name());
    EXPECT_STREQ("a", top->ChildByPoint(zPoint(30, 30), true)->Name());
    EXPECT_STREQ("b", top->ChildByPoint(zPoint(60, 60), true)->Name());
    EXPECT_EQ(nullptr, top->ChildByPoint(zPoint(250, 50), true));
    EXPECT_EQ(nullptr, top->Child(7));
    EXPECT_EQ(nullptr, top->Child(-1));
}

TEST(eViewTest, InheritedSettingsComeFromTheNearestView) {
    auto top = Build("<eView size='small' font_id='title_font'>"
                     "<eView name='a' size='1'><eView name='a1'/></eView>"
                     "<eView name='b' size='big'/>"
                     "<eView name='c' image='plain' image_mac='for_mac'/>"
                     "<eView name='d' image='plain'/>"
                     "</eView>");
    EXPECT_EQ(eView::kSizeSmall, top->GetWidgetSize());
    EXPECT_EQ(eView::kSizeTiny, Named(*top, "a1")->GetWidgetSize());
    EXPECT_EQ(eView::kSizeRegular, Named(*top, "b")->GetWidgetSize());
    EXPECT_EQ(eView::kSizeSmall, Named(*top, "d")->GetWidgetSize());
    EXPECT_EQ(eView::kSizeRegular, Build("<eView/>")->GetWidgetSize());

    EXPECT_STREQ("title_font", Named(*top, "a1")->FindFontID());
    EXPECT_STREQ("for_mac", Named(*top, "c")->GetImageForOS("none"));
    EXPECT_STREQ("plain", Named(*top, "d")->GetImageForOS("none"));
    EXPECT_STREQ("none", top->GetImageForOS("none"));

    eRootView root(nullptr);
    root.AddChildView(new eView(nullptr));
    EXPECT_STREQ("gui_default", root.Child(0)->FindFontID());
    root.SetCString(eView::kFontIDName, "window_font");
    EXPECT_STREQ("window_font", root.Child(0)->FindFontID());
}

TEST(eViewTest, FocusMovesAlongTheTabOrderOfTheGroup) {
    auto top =
        Build("<eView>"
              "<probe name='one' tab_order='1' tab_group='g'/>"
              "<eView><probe name='two' tab_order='2' tab_group='g'/></eView>"
              "<probe name='three' tab_order='3' tab_group='g'/>"
              "<probe name='other' tab_order='2' tab_group='h'/>"
              "<probe name='free' tab_order='4'/>"
              "<probe name='out' tab_order='-1' tab_group='g'/>"
              "<probe name='k1' tab_order='1' tab_group='k'/><probe name='k2' tab_order='2' tab_group='k'/>"
              "</eView>");
    auto focus = [&](const char* from, bool forward) -> std::string {
        eView* target = Named(*top, from)->AdvanceFocus(forward);
        return target ? target->Name() : "<none>";
    };
    EXPECT_EQ("two", focus("one", true));
    EXPECT_EQ("three", focus("two", true));
    // A view without a group belongs to every group.
    EXPECT_EQ("free", focus("three", true));
    // Past the highest order: back to order 1, but of the (missing) group only.
    EXPECT_EQ("<none>", focus("free", true));
    EXPECT_EQ("k1", focus("k2", true));
    // Backwards from order 1: the highest positive order of the group.
    EXPECT_EQ("free", focus("one", false));
    EXPECT_EQ("one", focus("two", false));
    // Group "h" has only order 2: forward wraps to order 1, which is not "h"'s.
    EXPECT_EQ("<none>", focus("other", true));

    auto* two = static_cast<ProbeView*>(Named(*top, "two"));
    EXPECT_EQ((std::vector<int>{1}), two->focusTaken);

    // A lone view does not hand the focus to itself.
    auto alone = Build("<probe tab_order='1'/>");
    EXPECT_EQ(nullptr, alone->AdvanceFocus(true));
    EXPECT_TRUE(static_cast<ProbeView*>(alone.get())->focusTaken.empty());
}

TEST(eViewTest, RootRequestsReachTheWindow) {
    TestWindow window;
    window.data.windowID = 42;
    eRootView root(nullptr);
    root.Initialize(&window);
    auto* middle = new eView(nullptr);
    auto* leaf = new eView(nullptr);
    root.AddChildView(middle);
    middle->AddChildView(leaf);

    eOSData data;
    EXPECT_EQ(0, leaf->GetOSData_Root(data));
    EXPECT_EQ(42, data.windowID);
    data.windowID = 0;
    EXPECT_EQ(0, leaf->GetOSData_Parent(data));
    EXPECT_EQ(42, data.windowID);

    leaf->GUI_LockWrite();
    leaf->GUI_LockRead();
    EXPECT_EQ(2, window.depth);
    leaf->GUI_UnlockRead();
    leaf->GUI_UnlockWrite();
    EXPECT_EQ(0, window.depth);
    EXPECT_EQ(1, window.writeLocks);
    EXPECT_EQ(1, window.readLocks);

    root.SetFrame(zRect(0, 0, 99, 49));
    zRect clip(50, 40, 150, 60);
    leaf->ClipToVisible(clip);
    EXPECT_EQ(Str(zRect(50, 40, 99, 49)), Str(clip));

    // A root without a window answers 0 and fills nothing; a view cut off from
    // any root answers -1, and its locks and snapshots do nothing.
    eRootView alone(nullptr);
    eOSData untouched;
    untouched.windowID = 7;
    EXPECT_EQ(0, alone.GetOSData_Root(untouched));
    EXPECT_EQ(7, untouched.windowID);
    window.hasData = false;
    EXPECT_EQ(0, leaf->GetOSData_Root(untouched));
    EXPECT_EQ(7, untouched.windowID);
    eView orphan(nullptr);
    EXPECT_EQ(-1, orphan.GetOSData_Root(untouched));
    EXPECT_EQ(-1, orphan.GetOSData_Parent(untouched));
    orphan.GUI_LockWrite();
    orphan.GUI_UnlockWrite();
    EXPECT_EQ(-1, orphan.Snapshot(zRect(0, 0, 9, 9), "/tmp/x.png", true));
}

TEST(eViewTest, AddingAChildInsideAWindowAttachesShowsAndLaysOut) {
    TestWindow window;
    eRootView root(nullptr);
    root.Initialize(&window);
    root.SetFrame(zRect(0, 0, 199, 99));

    // No window named yet: only appended.
    auto* before = new eView(nullptr);
    before->SetBool(eView::kVisible, false);
    root.AddChildView(before);
    EXPECT_EQ(root.Child(0), before);
    EXPECT_FALSE(before->IsVisible(false));
    EXPECT_EQ(Str(zRect(0, 0, 0, 0)), Str(before->Frame()));

    window.NameAWindow();
    auto* after = new eView(nullptr);
    after->SetBool(eView::kVisible, false);
    after->SetInt32(eView::kMinWidth, 30);
    root.AddChildView(after);
    EXPECT_TRUE(after->IsVisible(false));
    EXPECT_EQ(30, after->MinMax().left);
    EXPECT_EQ(Str(zRect(0, 0, 199, 99)), Str(after->Frame()));

    // A view cannot take one of its ancestors.
    auto* inner = new eView(nullptr);
    after->AddChildView(inner);
    inner->AddChildView(after);
    EXPECT_EQ(&root, after->Parent());
}

TEST(eViewTest, RootVariablesTellTheSash) {
    Mailbox mail;
    eRootView* root = new eRootView(nullptr);
    auto* child = new eView(nullptr);
    child->SetInt32(eView::kMinWidth, 25);
    root->AddChildView(child);
    zTable table("view hierarchy", 0, root);
    table.LockWrite();
    table.Observe(mail.recorder.ObserverID(), root->RecordID(), unsigned(-1));

    root->AttachToWindow();
    EXPECT_EQ(Str(zRect(25, 0, eView::kUnlimited, eView::kUnlimited)),
              Str(root->AsRect(eView::kMinMax, zRect())));

    // Resize requests and snapshots are reported every time, even unchanged.
    root->RequestResizeHierarchyBy(10, 20);
    child->ForceReLayout(10, 20);
    root->Snapshot(zRect(1, 2, 3, 4), "/tmp/shot.png", true);
    root->Snapshot(zRect(1, 2, 3, 4), "/tmp/shot.png", true);
    table.UnlockWrite();

    mail.Drain();
    std::vector<zRect> resizes;
    int snapshots = 0;
    for (auto& changed : mail.recorder.changed) {
        if (changed->ExistsID(eView::kResizeBy))
            resizes.push_back(changed->AsRect(eView::kResizeBy, zRect()));
        if (changed->ExistsID(eView::kSnapshot)) {
            ++snapshots;
            EXPECT_EQ(Str(zRect(1, 2, 3, 4)), Str(changed->AsRect(eView::kSnapshot, zRect())));
        }
    }
    ASSERT_EQ(2u, resizes.size());
    EXPECT_EQ(Str(zRect(0, 0, 9, 19)), Str(resizes[0]));
    EXPECT_EQ(Str(zRect(0, 0, 9, 19)), Str(resizes[1]));
    EXPECT_EQ(2, snapshots);
    // The first snapshot's message also carries its file name and kind.
    bool sawFile = false;
    for (auto& changed : mail.recorder.changed)
        if (changed->ExistsID(eView::kSnapshot) && changed->ExistsName(eView::kFileNameName)) {
            sawFile = true;
            EXPECT_STREQ("/tmp/shot.png", changed->AsCString(eView::kFileNameName, ""));
            EXPECT_TRUE(changed->AsBool(eView::kIsWindowName, false));
        }
    EXPECT_TRUE(sawFile);
    EXPECT_STREQ("/tmp/shot.png", root->AsCString(eView::kFileNameName, ""));
}

TEST(eViewTest, ScriptingReadsAndWritesSettingsUnderTheWriteLock) {
    TestWindow window;
    eRootView root(nullptr);
    root.Initialize(&window);
    auto top = Build("<eView name='panel'><eView name='field' value='12'/></eView>");
    eView* panel = top.release();
    root.AddChildView(panel);
    eView* field = Named(*panel, "field");

    zString text;
    EXPECT_EQ(0, field->Riroz_Get(&text, "value"));
    EXPECT_STREQ("12", text.Str());
    EXPECT_EQ(0, field->Riroz_Get(&text, "never_named_by_anyone"));
    EXPECT_STREQ("", text.Str());
    // Reading does not register names.
    EXPECT_EQ(0, zStringID::Default()->IDForString("never_named_by_anyone", true));

    zString old;
    EXPECT_EQ(0, field->Riroz_Set(&old, "frame", "1,2,3,4"));
    EXPECT_STREQ("", old.Str());
    EXPECT_EQ(zVariable::kRect, field->VariableTypeByID(eView::kFrame));
    EXPECT_EQ(0, field->Riroz_Set(&old, "value", "13"));
    EXPECT_STREQ("12", old.Str());
    EXPECT_EQ(13, field->AsInt32("value", 0));
    EXPECT_EQ(-1, field->Riroz_Set(&old, nullptr, "1"));
    EXPECT_EQ(-1, field->Riroz_Set(&old, "value", nullptr));
    EXPECT_EQ(-1, field->Riroz_Get(&text, nullptr));
    EXPECT_EQ(4, window.writeLocks);
    EXPECT_EQ(0, window.depth);

    EXPECT_EQ(panel, root.Riroz_ChildByName("panel"));
    EXPECT_EQ(field, root.Riroz_ChildByName("field"));
    EXPECT_EQ(field, panel->Riroz_ChildByIndex(0));
    EXPECT_EQ(nullptr, panel->Riroz_ChildByIndex(1));
    EXPECT_EQ(panel, field->Riroz_Parent());
    eRiroz_OSConduit* conduit = field->Riroz_OSConduit();
    ASSERT_NE(nullptr, conduit);
    EXPECT_EQ(conduit, field->Riroz_OSConduit());
    EXPECT_EQ(static_cast<void*>(field), conduit->Owner());
}

TEST(eViewTest, BaseHooksAnswerNothing) {
    eView view(nullptr);
    void* out = &view;
    EXPECT_EQ(-1, view.QueryInterface("ePopup_XI", &out));
    EXPECT_EQ(nullptr, out);
    int index = 5;
    EXPECT_EQ(-1, view.ObjectInfoByPoint(zPoint(1, 1), index));
    EXPECT_EQ(-1, view.Drag_InsertInfoByPoint(zPoint(1, 1), index, nullptr));
    EXPECT_EQ(-1, view.DoPopupNow(zRecord(), 0));
    EXPECT_EQ(-1, view.DataToWidget());
    EXPECT_EQ(-1, view.WidgetToData());
    EXPECT_EQ(0, view.TakeFocus(1));
    EXPECT_STREQ("eView", view.TypeName());
    EXPECT_STREQ("root", eRootView(nullptr).TypeName());
    int token = 0;
    view.DragSink_Register(reinterpret_cast<eDragSink*>(&token));
    EXPECT_EQ(reinterpret_cast<eDragSink*>(&token), view.DragSink());
    view.DragSink_Unregister();
    EXPECT_EQ(nullptr, view.DragSink());
}

} // namespace
