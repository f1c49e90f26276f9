#include "zGUIAccessor.h"

#include <gtest/gtest.h>

#include "zRecord.h"
#include "zRect.h"
#include "zStringID.h"

namespace {

TEST(zGUIAccessor, WidgetsAreFoundByTypeAndNameTogether) {
    zRecord widgets;
    zGUIAccessor gui(widgets);
    EXPECT_EQ(gui.SetSlider("gain", "Gain", 0.0f, 2.0f, 1.0f), 0);
    EXPECT_EQ(gui.SetSlider("gain", "Gain (dB)", -6.0f, 6.0f, 3.0f), 0);
    EXPECT_EQ(gui.WidgetCount(), 1) << "the same slider is updated";
    EXPECT_EQ(gui.SetPopup("gain", "Mode", 2), 0);
    EXPECT_EQ(gui.SetPosition("centre", "Centre", "centre_key", 0.25f, 0.5f, 0.75f, 1.0f), 0);
    EXPECT_EQ(gui.SetPopup("Gain", "Other", 1), 0) << "names compare case-sensitively";
    ASSERT_EQ(gui.WidgetCount(), 4);
    EXPECT_EQ(gui.WidgetType(0), zGUIAccessor::kSlider);
    EXPECT_EQ(gui.WidgetType(1), zGUIAccessor::kPopup);
    EXPECT_EQ(gui.WidgetType(2), zGUIAccessor::kPosition);
    EXPECT_EQ(gui.WidgetType(4), 0u);
    EXPECT_EQ(gui.WidgetType(-1), 0u);

    zString name, title, info;
    float mn = -1, mx = -1, value = -1;
    ASSERT_EQ(gui.GetSliderInfo(0, name, title, mn, mx, value), 0);
    EXPECT_STREQ(name, "gain");
    EXPECT_STREQ(title, "Gain (dB)");
    EXPECT_FLOAT_EQ(mn, -6.0f);
    EXPECT_FLOAT_EQ(mx, 6.0f);
    EXPECT_FLOAT_EQ(value, 3.0f);

    int selected = -1;
    ASSERT_EQ(gui.GetPopupInfo(1, name, title, selected), 0);
    EXPECT_STREQ(title, "Mode");
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(widgets.Child(1)->VariableTypeByID(unsigned(zStringID::ID("value"))), zVariable::kInt32);

    float v[4] = {};
    ASSERT_EQ(gui.GetPositionInfo(2, name, title, info, v[0], v[1], v[2], v[3]), 0);
    EXPECT_STREQ(name, "centre");
    EXPECT_STREQ(info, "centre_key");
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);

    // Reading a widget as another type, or past the end, fails.
    EXPECT_EQ(gui.GetPopupInfo(0, name, title, selected), -1);
    EXPECT_EQ(gui.GetSliderInfo(1, name, title, mn, mx, value), -1);
    EXPECT_EQ(gui.GetPositionInfo(7, name, title, info, v[0], v[1], v[2], v[3]), -1);
}

TEST(zGUIAccessor, MissingKeysReadEmptyAndZeroAndNoRecordFails) {
    zRecord widgets;
    zRecord* bare = new zRecord;
    bare->SetUInt32("type", zGUIAccessor::kSlider);
    widgets.AddChild(bare);
    zGUIAccessor gui(widgets);
    zString name("stale"), title("stale");
    float mn = 9, mx = 9, value = 9;
    ASSERT_EQ(gui.GetSliderInfo(0, name, title, mn, mx, value), 0);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(title, "");
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(mx, 0.0f);
    EXPECT_EQ(value, 0.0f);

    // find_or_create does not match a child without a name, and appends.
    zRecord* made = gui.find_or_create("x", zGUIAccessor::kSlider);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(widgets.ChildCount(), 2);
    EXPECT_EQ(widgets.Child(1), made);
    EXPECT_TRUE(made->IsEmpty());

    zGUIAccessor none;
    EXPECT_EQ(none.SetSlider("a", "b", 0, 1, 0), -1);
    EXPECT_EQ(none.SetPopup("a", "b", 0), -1);
    EXPECT_EQ(none.SetPosition("a", "b", "c", 0, 0, 0, 0), -1);
    EXPECT_EQ(none.find_or_create("a", zGUIAccessor::kPopup), nullptr);
    EXPECT_EQ(none.WidgetCount(), 0);
    EXPECT_EQ(none.WidgetType(0), 0u);
    int selected = 0;
    EXPECT_EQ(none.GetPopupInfo(0, name, title, selected), -1);
}

TEST(zRectFromRecord, NamedEdgesWithDefaultsAndSizesThatWin) {
    EXPECT_EQ(zRect(nullptr, 1, 2, 3, 4), zRect(1, 2, 3, 4));
    zRecord r;
    EXPECT_EQ(zRect(&r, 1, 2, 3, 4), zRect(1, 2, 3, 4));
    r.SetInt32("left", 10);
    r.SetInt32("right", 100);
    r.SetInt32("bottom", 50);
    EXPECT_EQ(zRect(&r, 1, 2, 3, 4), zRect(10, 2, 100, 50));
    r.SetInt32("width", 5);
    EXPECT_EQ(zRect(&r, 1, 2, 3, 4), zRect(10, 2, 14, 50)) << "width wins over right";
    r.SetInt32("height", 8);
    EXPECT_EQ(zRect(&r, 1, 2, 3, 4), zRect(10, 2, 14, 9));
    r.SetCString("top", "20");
    EXPECT_EQ(zRect(&r, 1, 2, 3, 4), zRect(10, 20, 14, 27)) << "numbers stored as text convert";
}

} // namespace
