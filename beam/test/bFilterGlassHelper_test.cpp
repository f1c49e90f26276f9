// The filter panel's logic over a real show: image parameters turned into
// unique ids and back, the filter list of an event added to, removed from and
// retyped, widgets filled from an entry and read back through views, and the
// position widgets chosen by the held keys.
#include "asset_test_support.h"
#include "bBeam.h"
#include "bFilterGlassHelper.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "../../orim/test/orimapp_test_support.h"
#include "eView.h"
#include "roEventKeys.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "roXICoreImageAccess.h"
#include "zGUIAccessor.h"
#include "zPoint.h"
#include "zRect.h"
#include "zStringID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace assets_test;

namespace {

// The show's key names before any test: a name first used unregistered
// (the widgets' "type") would get an id of its own.
const bool gFilterTestNames = [] {
    for (const ro_event_key_name& key : kRoEventKeyNames)
        zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
    bBeam::RegisterKeyNames();
    return true;
}();

constexpr unsigned kTypeKey = z4CC("type");
constexpr unsigned kSelectedKey = z4CC("sele");

// The image filter renderer: two filters, each with a slider and a popup.
class ImageFilterRenderer : public TestRenderer, public roXICoreImageAccess {
public:
    ImageFilterRenderer() : TestRenderer(RendererRecipe{}, bFilterGlassHelper::kCoreImageFilterAsset) {}
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (xCUnknown::CompareInterfaceName(name, roXICoreImageAccess::kName))
            return GetInterface(static_cast<roXICoreImageAccess*>(this), out);
        return TestRenderer::Concrete_QueryInterface(name, out);
    }
    int FilterCount(int* count) override {
        *count = 2;
        return 0;
    }
    int FilterNameAt(int index, zString& name) override {
        name = index == 0 ? "CIBlur" : "CIMask";
        return 0;
    }
    int FilterPrettyNameAt(int index, zString& name) override {
        name = index == 0 ? "Blur" : "Mask";
        return 0;
    }
    int FilterGetGUIRecordAt(int index, zRecord& gui) override {
        zGUIAccessor widgets(gui);
        widgets.SetSlider(index == 0 ? "radius" : "amount", "Amount", 0, 10, 1);
        widgets.SetPopup("image", "Image", 0);
        return 0;
    }
};

class ImageFilterMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        if (std::strcmp(description.AsCString(kBeURL, ""), bFilterGlassHelper::kCoreImageFilterAsset) != 0)
            return 0;
        *handled = true;
        out.Append(new ImageFilterRenderer); // the new renderer's reference is the caller's
        return 0;
    }
    void InitDescriptions() override {}
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord&) override { return -1; }
};

// The image filter mold is asked first: the recipe mold claims every URL.
struct TwoMoldFactory {
    roRendererFactory factory;
    ImageFilterMold* imageMold = new ImageFilterMold;
    RecipeMold* mold = new RecipeMold;
    TwoMoldFactory() {
        imageMold->AddRef();
        mold->AddRef();
        factory.InstallRenderer(imageMold);
        factory.InstallRenderer(mold);
    }
    ~TwoMoldFactory() {
        imageMold->Release();
        mold->Release();
    }
};

struct FilterRig {
    TwoMoldFactory factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{1000000};
    bTheaterShow* show = nullptr;
    int picture = 0;

    explicit FilterRig(bool withImageFilter = true) {
        if (withImageFilter) {
            int id = 0;
            EXPECT_EQ(assets.AddAsset(Describe("filter", bFilterGlassHelper::kCoreImageFilterAsset, "filters",
                                               bFilterGlassHelper::kCoreImageFilterAsset),
                                      &id, nullptr, false),
                      0);
        }
        factory.mold->Set("/pictures/logo.png", SourceRecipe{{Video()}, 0});
        zRecord logo = Describe("file", "/pictures/logo.png", "Logo", "logo-uid");
        logo.SetInt32(kBeMediaType, 1);
        EXPECT_EQ(assets.AddAsset(logo, &picture, nullptr, false), 0);
        show = new bTheaterShow(assets, nullptr, theater);
    }
    ~FilterRig() { delete show; }
};

// A channel of a new shot, the event whose filters are edited.
struct EditedChannel {
    bShot shot;
    bShot::Layer layer;
    bShot::Channel channel;
    explicit EditedChannel(bTheaterShow& show) {
        EXPECT_EQ(show.CreateNewShot(shot, false), 0);
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        EXPECT_EQ(layer.ChannelA(channel, true), 0);
    }
    int filterEvents() {
        int count = 0;
        zRecord* record = channel.Theater()->GetRecord(channel.EventID());
        for (zRecord* child : record->ChildList())
            count += child->AsInt32(kRoEventType, 0) == kRoEventFilter;
        return count;
    }
};

using PopupView = orimapp_test::ItemsPopup;

zRecord* image_parameter(const char* name, int id) {
    auto* parameter = new zRecord("parameter");
    parameter->Set4CCCC(kTypeKey, z4CC("imag"));
    parameter->SetCString(kRoName, name);
    parameter->SetInt32(kRoValue, id);
    return parameter;
}

float float_parameter(zRecord& entry, const char* name) {
    roFilterAccessor filter(entry);
    int index = -1;
    if (filter.LocateParameterByName(name, &index) != 0) return -1000;
    zString found;
    float value = -1000;
    filter.Param_GetFloat(index, found, value);
    return value;
}

} // namespace

TEST(bFilterGlassHelper, ImageParametersBecomeUniqueIDsAndComeBack) {
    FilterRig rig;
    zRecord list("filter_list");
    auto* entry = new zRecord("filter");
    entry->AddChild(image_parameter("image", rig.picture));
    entry->AddChild(image_parameter("lost", 987654321)); // names no record
    auto* amount = new zRecord("parameter");
    amount->Set4CCCC(kTypeKey, z4CC("flot"));
    amount->SetCString(kRoName, "amount");
    amount->SetInt32(kRoValue, rig.picture); // not an image: never touched
    entry->AddChild(amount);
    list.AddChild(entry);

    ASSERT_EQ(bFilterGlassHelper::ResolveImageAssetsIntoUniqueIDs(list, rig.assets), 0);
    EXPECT_STREQ(entry->Child(0)->AsCString(kRoValue, ""), "logo-uid");
    EXPECT_EQ(entry->Child(1)->AsInt32(kRoValue, 0), 987654321);
    EXPECT_EQ(entry->Child(2)->AsInt32(kRoValue, 0), rig.picture);

    // Resolving twice keeps the unique id.
    ASSERT_EQ(bFilterGlassHelper::ResolveImageAssetsIntoUniqueIDs(list, rig.assets), 0);
    EXPECT_STREQ(entry->Child(0)->AsCString(kRoValue, ""), "logo-uid");

    entry->Child(1)->SetCString(kRoValue, "no-such-uid");
    ASSERT_EQ(bFilterGlassHelper::ResolveUniqueIDsIntoImageAssets(list, rig.assets), 0);
    EXPECT_EQ(entry->Child(0)->VariableTypeByID(kRoValue), zVariable::kInt32);
    EXPECT_EQ(entry->Child(0)->AsInt32(kRoValue, 0), rig.picture);
    EXPECT_STREQ(entry->Child(1)->AsCString(kRoValue, ""), "no-such-uid");
}

TEST(bFilterGlassHelper, AddingCreatesTheFilterEventThenCopiesTheLastEntry) {
    FilterRig rig;
    EditedChannel edited(*rig.show);
    bFilterGlassHelper helper(rig.show, "filter_", false);
    ASSERT_NE(helper.CoreImageAsset(), 0);

    zRecord list;
    ASSERT_EQ(helper.List_build(edited.shot, edited.channel, list), 0);
    EXPECT_EQ(list.ChildCount(), 0);
    EXPECT_EQ(edited.filterEvents(), 0);

    ASSERT_EQ(helper.List_add(edited.shot, edited.channel, list, "Blur", "filter_CIBlur"), 0);
    EXPECT_EQ(edited.filterEvents(), 1);
    ASSERT_EQ(list.ChildCount(), 1);
    zString name, type;
    roFilterAccessor(list.Child(0)).GetFilterInfo(name, type);
    EXPECT_STREQ(name.Str(), "Blur");
    EXPECT_STREQ(type.Str(), "CIBlur");

    roFilterAccessor(list.Child(0)).Param_AddFloat("radius", 4);
    ASSERT_EQ(helper.List_save(edited.shot, edited.channel, list), 0);
    ASSERT_EQ(helper.List_add(edited.shot, edited.channel, list, "ignored", "filter_CIMask"), 0);
    EXPECT_EQ(edited.filterEvents(), 1);

    zRecord stored;
    ASSERT_EQ(helper.List_build(edited.shot, edited.channel, stored), 0);
    ASSERT_EQ(stored.ChildCount(), 2);
    roFilterAccessor(stored.Child(1)).GetFilterInfo(name, type);
    EXPECT_STREQ(type.Str(), "CIBlur");
    EXPECT_FLOAT_EQ(float_parameter(*stored.Child(1), "radius"), 4);
}

TEST(bFilterGlassHelper, WithoutTheImageFilterAssetNothingIsCreated) {
    FilterRig rig(false);
    EditedChannel edited(*rig.show);
    bFilterGlassHelper helper(rig.show, "filter_", false);
    EXPECT_EQ(helper.CoreImageAsset(), 0);
    zRecord list;
    EXPECT_EQ(helper.List_add(edited.shot, edited.channel, list, "Blur", "filter_CIBlur"), -1);
    EXPECT_EQ(edited.filterEvents(), 0);
    zRecord menu;
    EXPECT_EQ(helper.Menu_Build(menu), -1);
    EXPECT_EQ(menu.ChildCount(), 0);

    // Saving without a filter event empties the caller's list.
    list.AddChild(new zRecord("filter"));
    EXPECT_EQ(helper.List_save(edited.shot, edited.channel, list), 0);
    EXPECT_EQ(list.ChildCount(), 0);
}

TEST(bFilterGlassHelper, RemovingKeepsTheSelectionInsideTheList) {
    FilterRig rig;
    EditedChannel edited(*rig.show);
    bFilterGlassHelper helper(rig.show, "filter_", false);
    zRecord list;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(helper.List_add(edited.shot, edited.channel, list, "Blur", "filter_CIBlur"), 0);
    ASSERT_EQ(list.ChildCount(), 3);

    int selected = 2;
    ASSERT_EQ(helper.List_remove(edited.shot, edited.channel, list, selected), 0);
    EXPECT_EQ(selected, 1);
    zRecord stored;
    helper.List_build(edited.shot, edited.channel, stored);
    EXPECT_EQ(stored.ChildCount(), 2);

    selected = -1; // nothing selected: nothing removed
    ASSERT_EQ(helper.List_remove(edited.shot, edited.channel, list, selected), 0);
    EXPECT_EQ(list.ChildCount(), 2);

    selected = 0;
    ASSERT_EQ(helper.List_remove(edited.shot, edited.channel, list, selected), 0);
    EXPECT_EQ(selected, 0);
    ASSERT_EQ(helper.List_remove(edited.shot, edited.channel, list, selected), 0);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(edited.filterEvents(), 0);
}

TEST(bFilterGlassHelper, MenuAndSelectingAFilterByName) {
    FilterRig rig;
    EditedChannel edited(*rig.show);
    bFilterGlassHelper helper(rig.show, "filter_", false);
    zRecord menu;
    ASSERT_EQ(helper.Menu_Build(menu), 0);
    ASSERT_EQ(menu.ChildCount(), 2);
    EXPECT_STREQ(menu.Child(1)->AsCString(eView::kCommand, ""), "filter_CIMask");
    EXPECT_STREQ(menu.Child(1)->AsCString(z4CC("titl"), ""), "Mask");
    EXPECT_EQ(bFilterGlassHelper::Menu_FindByName(menu, "CIMask"), 1);
    EXPECT_EQ(bFilterGlassHelper::Menu_FindByName(menu, "CIMa"), -1);

    zRecord* gui = helper.DataToScreen_filter("CIMask");
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(zGUIAccessor(*gui).WidgetCount(), 2);
    delete gui;
    EXPECT_EQ(helper.DataToScreen_filter("CINothing"), nullptr);

    zRecord list;
    ASSERT_EQ(helper.List_add(edited.shot, edited.channel, list, "Blur", "filter_CIBlur"), 0);
    roFilterAccessor(list.Child(0)).Param_AddFloat("radius", 3);
    ASSERT_EQ(helper.List_SelectByName(edited.shot, edited.channel, list, *list.Child(0), "CIMask"), 0);
    zRecord stored;
    helper.List_build(edited.shot, edited.channel, stored);
    ASSERT_EQ(stored.ChildCount(), 1);
    zString name, type;
    roFilterAccessor(stored.Child(0)).GetFilterInfo(name, type);
    EXPECT_STREQ(name.Str(), "Mask");
    EXPECT_STREQ(type.Str(), "CIMask");
    EXPECT_EQ(stored.Child(0)->ChildCount(), 0);
}

TEST(bFilterGlassHelper, SlidersAreFilledAndReadBackUnlessTheirRangeIsEmpty) {
    FilterRig rig;
    bFilterGlassHelper helper(rig.show, "filter_", false);
    zRecord gui;
    zGUIAccessor widgets(gui);
    widgets.SetSlider("amount", "Amount", 0, 10, 1);
    widgets.SetSlider("fixed", "Fixed", 5, 5, 5);

    eView root(nullptr);
    for (const char* name : {"amount", "fixed"}) {
        auto* slider = new eView(nullptr);
        slider->SetName(name);
        slider->SetFloat(kRoValue, 0.25f);
        root.AddChildView(slider);
    }
    zRecord entry("filter");
    helper.ScreenToData_filter(&root, gui, entry);
    EXPECT_FLOAT_EQ(float_parameter(entry, "amount"), 2.5f);
    EXPECT_FLOAT_EQ(float_parameter(entry, "fixed"), -1000); // not read

    roFilterAccessor(entry).Param_AddFloat("amount", 7);
    roFilterAccessor(entry).Param_AddFloat("fixed", 9);
    helper.FillValuesFromFilter(gui, entry);
    zString name, title;
    float min = 0, max = 0, value = 0;
    widgets.GetSliderInfo(0, name, title, min, max, value);
    EXPECT_FLOAT_EQ(value, 7);
    EXPECT_FLOAT_EQ(max, 10);
    widgets.GetSliderInfo(1, name, title, min, max, value);
    EXPECT_FLOAT_EQ(value, 5); // not filled
}

TEST(bFilterGlassHelper, TransitionPicturesRoundTripThroughThePopup) {
    FilterRig rig;
    bFilterGlassHelper helper(rig.show, "filter_", true);
    zRecord gui;
    zGUIAccessor widgets(gui);
    widgets.SetPopup("image", "Image", 0);

    eView root(nullptr);
    auto* popup = new PopupView("image");
    root.AddChildView(popup);
    helper.FillImagePopupsWithAssets(&root, gui);
    ASSERT_EQ(popup->items.ChildCount(), 6); // four pictures, separator, the logo
    EXPECT_STREQ(popup->items.Child(4)->AsCString(z4CC("titl"), ""), "---");
    EXPECT_EQ(popup->items.Child(5)->AsInt32(kRoSourceID, 0), rig.picture);
    EXPECT_EQ(popup->refs, 0);

    popup->SetInt32(kSelectedKey, 2); // the right side
    zRecord entry("filter");
    helper.ScreenToData_filter(&root, gui, entry);
    roFilterAccessor filter(entry);
    zString name;
    int id = -1;
    ASSERT_EQ(filter.Param_GetImageID(0, name, id), 0);
    EXPECT_EQ(id, 2);

    helper.FillValuesFromFilter(gui, entry);
    zString title;
    int selected = -1;
    widgets.GetPopupInfo(0, name, title, selected);
    EXPECT_EQ(selected, 2);

    filter.Param_AddImageID("image", rig.picture);
    helper.FillValuesFromFilter(gui, entry);
    widgets.GetPopupInfo(0, name, title, selected);
    EXPECT_EQ(selected, 5);
}

TEST(bFilterGlassHelper, PositionWidgetsAreChosenByTheHeldKeys) {
    zRecord gui;
    zGUIAccessor widgets(gui);
    const char* names[] = {"p0", "p1", "p2", "p3", "p4"};
    for (int k = 0; k < 5; ++k)
        widgets.SetPosition(names[k], "Position", "", float(k), 0, 0, 0);
    bFilterGlassHelper::FillPositionUserInfo(gui);
    zString name, title, info;
    float v[4];
    widgets.GetPositionInfo(1, name, title, info, v[0], v[1], v[2], v[3]);
    EXPECT_STREQ(info.Str(), "mouse_in_preview_shift");
    widgets.GetPositionInfo(4, name, title, info, v[0], v[1], v[2], v[3]);
    EXPECT_STREQ(info.Str(), "mouse_in_preview");

    struct {
        unsigned mods;
        const char* expected; // null: none
        int widgets;
    } cases[] = {
        {0, "p0", 5},     {2, "p1", 5},        {4, "p2", 5}, {1, "p3", 5},
        {2 | 4, "p4", 5}, {2 | 4, nullptr, 4}, {8, "p4", 5},
    };
    for (const auto& c : cases) {
        zRecord some;
        zGUIAccessor few(some);
        for (int k = 0; k < c.widgets; ++k)
            few.SetPosition(names[k], "Position", "", float(k), 1, 2, 3);
        zString found;
        float vector[4] = {};
        const bool ok = bFilterGlassHelper::TrackPos_FindByMods(some, c.mods, found, vector);
        EXPECT_EQ(ok, c.expected != nullptr) << c.mods;
        if (ok && c.expected) {
            EXPECT_STREQ(found.Str(), c.expected) << c.mods;
        }
    }
}

TEST(bFilterGlassHelper, TrackedPointsBecomeClampedFractions) {
    zRecord state;
    const zRect view(0, 0, 99, 49);
    float v[4] = {9, 9, 9, 9};
    unsigned mods = 0;
    EXPECT_FALSE(bFilterGlassHelper::TrackPos_GetVector(state, view, v, &mods));

    state.SetPoint(z4CC("trkP"), zPoint(25, 10));
    state.SetUInt32(z4CC("mods"), 2);
    ASSERT_TRUE(bFilterGlassHelper::TrackPos_GetVector(state, view, v, &mods));
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(mods, 2u);

    state.SetPoint(z4CC("trkP"), zPoint(-5, 500));
    ASSERT_TRUE(bFilterGlassHelper::TrackPos_GetVector(state, view, v, &mods));
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    // A view without area gives nothing rather than a division by zero.
    EXPECT_FALSE(bFilterGlassHelper::TrackPos_GetVector(state, zRect(10, 10, 9, 9), v, &mods));
}

TEST(bFilterGlassHelper, SettingAVectorStoresTheList) {
    FilterRig rig;
    EditedChannel edited(*rig.show);
    bFilterGlassHelper helper(rig.show, "filter_", false);
    zRecord list;
    ASSERT_EQ(helper.List_add(edited.shot, edited.channel, list, "Blur", "filter_CIBlur"), 0);
    const float vector[4] = {0.5f, 0.25f, 0, 1};
    ASSERT_EQ(helper.TracPos_SetVector(edited.channel, list, *list.Child(0), "center", vector), 0);
    zRecord stored;
    helper.List_build(edited.shot, edited.channel, stored);
    roFilterAccessor filter(stored.Child(0));
    int index = -1;
    ASSERT_EQ(filter.LocateParameterByName("center", &index), 0);
    zString name;
    float got[4] = {};
    ASSERT_EQ(filter.Param_GetVector4(index, name, got), 0);
    EXPECT_FLOAT_EQ(got[0], 0.5f);
    EXPECT_FLOAT_EQ(got[3], 1);
}
