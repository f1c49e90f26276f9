// The filter tab on a real document whose renderer factory offers two image
// filters: filters added, copied, retyped and removed on the selected
// channel, slider values stored in the filter's range, and positions set by
// dragging in the preview with the keys that choose them.
#include "gxse_test_support.h"

#include "bFilterGlassHelper.h"
#include "gxseFilterGlass.h"
#include "bMediaDisplay.h"
#include "roOutputDevice.h"
#include "roEventKeys.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "roXICoreImageAccess.h"
#include "zGUIAccessor.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

// Two filters: colour controls with a slider from -1 to 1 and two positions, and a blur.
class ImageFilters : public assets_test::TestRenderer, public roXICoreImageAccess {
public:
    ImageFilters() : TestRenderer(assets_test::RendererRecipe{}, bFilterGlassHelper::kCoreImageFilterAsset) {}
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
        name = index == 0 ? "CIGaussianBlur" : "CIColorControls";
        return 0;
    }
    int FilterPrettyNameAt(int index, zString& name) override {
        name = index == 0 ? "Blur" : "Colour Controls";
        return 0;
    }
    int FilterGetGUIRecordAt(int index, zRecord& gui) override {
        zGUIAccessor widgets(gui);
        if (index == 0) {
            widgets.SetSlider("inputRadius", "Radius", 0, 10, 1);
            return 0;
        }
        widgets.SetSlider("inputBrightness", "Brightness", -1, 1, 0);
        widgets.SetPosition("inputCenter", "Centre", "", 0.5f, 0.5f, 7, 8);
        widgets.SetPosition("inputPoint", "Point", "", 0.1f, 0.1f, 3, 4);
        return 0;
    }
};

class ImageFilterMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*, zRecord&,
                       bool* handled, zRecord*) override {
        if (std::strcmp(description.AsCString(kBeURL, ""), bFilterGlassHelper::kCoreImageFilterAsset) != 0) return 0;
        *handled = true;
        out.Append(new ImageFilters);
        return 0;
    }
    void InitDescriptions() override {}
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord&) override { return -1; }
};

class gxseFilterGlassTest : public testing::Test {
protected:
    gxseFilterGlassTest() : rig(new ImageFilterMold) {}
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" / "gxseWindow4.xml"));
        int filters = 0;
        ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("filter", bFilterGlassHelper::kCoreImageFilterAsset,
                                                              "filters", bFilterGlassHelper::kCoreImageFilterAsset),
                                        &filters, nullptr, false),
                  0);
        rig.AddLayer(rig.AddFile("/m/a.mov", "a.mov"), 5);
        editor = rig.Open(rig.shotAsset);
        tab = dynamic_cast<gxseFilterGlass*>(editor->TabGlass(gxseWindowGlass4::kFilter));
        ASSERT_NE(tab, nullptr);
    }
    // The stored chain of the channel: each entry's type.
    std::vector<std::string> Chain() {
        bShot::Channel channel;
        EXPECT_EQ(tab->GetSelectedChannel(channel), 0);
        zRecord list;
        bFilterGlassHelper helper(rig.basket->ShotEditorShow(), "cmd_filter_", false);
        helper.List_build(editor->Shot(), channel, list);
        std::vector<std::string> out;
        for (const zRecord* entry : list.ChildList())
            out.push_back(entry->AsCString(z4CC("type"), "?"));
        return out;
    }
    int FilterEvents() {
        bShot::Channel channel;
        EXPECT_EQ(tab->GetSelectedChannel(channel), 0);
        int count = 0;
        zRecord* record = channel.Theater()->GetRecord(channel.EventID());
        for (zRecord* child : record->ChildList())
            count += child->AsInt32(kRoEventType, 0) == kRoEventFilter;
        return count;
    }

    Rig rig;
    TestEditor* editor = nullptr;
    gxseFilterGlass* tab = nullptr;
};

TEST_F(gxseFilterGlassTest, FiltersAreAddedCopiedRetypedAndRemoved) {
    ASSERT_EQ(tab->Menu().ChildCount(), 2);
    EXPECT_EQ(FilterEvents(), 0);
    EXPECT_TRUE(tab->HandleCommand("cmd_filter_add"));
    EXPECT_EQ(Chain(), (std::vector<std::string>{"CIColorControls"})) << "colour controls first";
    EXPECT_EQ(FilterEvents(), 1);
    EXPECT_EQ(tab->SelectedRow(), 0);
    EXPECT_FALSE(rig.Ghosted("filter_remove_button"));
    tab->HandleCommand("cmd_filter_CIGaussianBlur");
    EXPECT_EQ(Chain(), (std::vector<std::string>{"CIGaussianBlur"}));
    tab->HandleCommand("cmd_filter_add");
    tab->HandleCommand("cmd_filter_add");
    EXPECT_EQ(Chain(), (std::vector<std::string>{"CIGaussianBlur", "CIGaussianBlur", "CIGaussianBlur"}))
        << "later ones copy the last";
    EXPECT_EQ(tab->SelectedRow(), 2);
    tab->HandleCommand("cmd_filter_remove");
    EXPECT_EQ(Chain().size(), 2u);
    EXPECT_EQ(tab->SelectedRow(), 1) << "the new last entry";
    tab->HandleCommand("cmd_filter_remove");
    tab->HandleCommand("cmd_filter_remove");
    EXPECT_TRUE(Chain().empty());
    EXPECT_EQ(FilterEvents(), 0) << "the last removal deletes the filter event";
    EXPECT_EQ(tab->SelectedRow(), -1);
    EXPECT_TRUE(rig.Ghosted("filter_remove_button"));
    EXPECT_FALSE(tab->HandleCommand("cmd_something"));
    // Undo brings the chain back step by step.
    editor->HandleCommand("cmd_undo");
    EXPECT_EQ(Chain().size(), 1u);
}

TEST_F(gxseFilterGlassTest, DragsInThePreviewSetThePositionTheKeysChoose) {
    tab->HandleCommand("cmd_filter_add");
    ASSERT_EQ(tab->SelectedRow(), 0);
    editor->HandleCommand("cmd_gxse_tab_7");
    eView* preview = rig.View("preview_video_view");
    ASSERT_NE(preview, nullptr);
    const zRect frame = preview->Frame();
    const int width = frame.right + 1 - frame.left, height = frame.bottom + 1 - frame.top;
    ASSERT_GT(width, 0);
    auto vector = [&](const char* name) {
        bShot::Channel channel;
        tab->GetSelectedChannel(channel);
        zRecord list;
        bFilterGlassHelper helper(rig.basket->ShotEditorShow(), "cmd_filter_", false);
        helper.List_build(editor->Shot(), channel, list);
        for (const zRecord* p : list.Child(0)->ChildList())
            if (std::strcmp(p->AsCString(z4CC("name"), ""), name) == 0) return p->AsFloatPoint(z4CC("veXY"), zFloatPoint(-1, -1));
        return zFloatPoint(-1, -1);
    };
    const struct {
        unsigned mods;
        const char* moved;
    } drags[] = {{0, "inputCenter"}, {2, "inputPoint"}};
    for (const auto& d : drags) {
        zRecord state;
        state.SetPoint(z4CC("trkP"), zPoint(width / 4, height / 4));
        state.SetInt32(z4CC("mods"), static_cast<int>(d.mods));
        EXPECT_TRUE(tab->LiveTracking(&state));
        const zFloatPoint v = vector(d.moved);
        EXPECT_NEAR(v.x, 0.25f, 0.02f) << d.moved;
        EXPECT_NEAR(v.y, 0.75f, 0.02f) << d.moved << " (y points up)";
    }
    // Option alone reaches no parameter of a filter with two positions.
    const zFloatPoint before = vector("inputPoint");
    zRecord option;
    option.SetPoint(z4CC("trkP"), zPoint(width / 2, height / 2));
    option.SetInt32(z4CC("mods"), 8);
    tab->LiveTracking(&option);
    EXPECT_FLOAT_EQ(vector("inputPoint").x, before.x);
    // Another tab showing: the editor drags the layer instead.
    editor->HandleCommand("cmd_gxse_tab_1");
    EXPECT_FALSE(tab->LiveTracking(&option));
}

// Filters run on the program display's video device: a device without fragment programs gets the
// notice in place of the tab's controls, one with them gets the controls.
TEST(gxseFilterGlassCapability, ADeviceWithoutFragmentProgramsGetsTheNotice) {
    for (const bool fragments : {false, true}) {
        struct Held {
            roOutputDevice* device = new roOutputDevice;
            ~Held() { device->Release(); }
        } held;
        if (fragments) held.device->SetBool("ro:has_fragment", true);
        Rig rig;
        ASSERT_EQ(rig.basket->MasterDisplay()->Initalize(rig.basket->BufferGroup(), held.device, nullptr, nullptr,
                                                         &rig.show(), static_cast<moClock*>(rig.media.MasterClock()),
                                                         nullptr, nullptr, 0),
                  0);
        ASSERT_EQ(rig.basket->MasterDisplay()->VideoDevice(), held.device);
        rig.AddLayer(rig.AddFile("/m/first.mov", "first.mov"), 5);
        TestEditor* editor = rig.Open(rig.shotAsset);
        auto* tab = dynamic_cast<gxseFilterGlass*>(editor->TabGlass(gxseWindowGlass4::kFilter));
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(rig.View("filter_not_available"), nullptr);
        EXPECT_EQ(rig.View("filter_not_available")->IsVisible(false), !fragments) << fragments;
        EXPECT_EQ(rig.View("filter_container")->IsVisible(false), fragments) << fragments;
        const std::string notice = rig.View("filter_not_available_msg1")->AsCString(z4CC("titl"), "");
        if (fragments)
            EXPECT_EQ(notice, "");
        else
            EXPECT_NE(notice, "") << "the check's message is shown";
    }
}

} // namespace
