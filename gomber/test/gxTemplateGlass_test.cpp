// The template chooser over the application's own templates: preview shots
// made when it opens and gone when it closes, a chosen template applied to
// the edited shot in one undo step, and nothing applied without a choice.
#include "gxse_test_support.h"

#include "bShotTemplateManager.h"
#include "gxTemplateGlass.h"
#include "gxTemplateGlassSrc.h"

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class TestChooser : public gxTemplateGlass {
public:
    TestChooser(gxBasket& basket, int observer, gxseInstanceData& data, bShotTemplateManager& manager)
        : gxTemplateGlass(basket, observer, data), fManager(manager) {}

protected:
    bShotTemplateManager* templates() override { return &fManager; }

private:
    bShotTemplateManager& fManager;
};

class gxTemplateGlassTest : public testing::Test {
protected:
    void SetUp() override {
        const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
        ASSERT_TRUE(fs::exists(resources / "templates_gui.xml"));
        ASSERT_TRUE(fs::exists(resources / "shot_templates.xml"));
        res.SetBasePaths(resources.c_str(), resources.c_str());
        manager.LoadTemplatesFromXML(&res);
        ASSERT_GT(manager.CountTemplates(), 1);
        a = rig.AddFile("/m/a.mov", "a.mov");
        b = rig.AddFile("/m/b.mov", "b.mov");
        rig.AddLayer(a, 5);
        rig.AddLayer(b, 15);
        // The layers hold the template places A and B.
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        for (int i = 0; i < 2; ++i) {
            bShot::Layer layer;
            ASSERT_EQ(shot.LayerByIndex(layer, i), 0);
            layer.SetTemplateTag(i + 1);
        }
        editor = rig.Open(rig.shotAsset);
    }
    // The number of the application's templates of one kind.
    int Count(bool virtualSets) {
        int n = 0;
        for (int i = 0; i < manager.CountTemplates(); ++i)
            n += manager.TemplateIsVirtualSet(manager.TemplateAt(i)) == virtualSets;
        return n;
    }
    // The index of a template by name.
    int TemplateNamed(const char* name) {
        for (int i = 0; i < manager.CountTemplates(); ++i) {
            zString n;
            if (manager.TemplateName(i, n) && std::strcmp(n.Str(), name) == 0) return manager.TemplateAt(i);
        }
        return 0;
    }
    std::vector<int> Tags() {
        std::vector<int> tags;
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Layer layer;
            shot.LayerByIndex(layer, i);
            tags.push_back(layer.TemplateTag());
        }
        return tags;
    }
    bool Readable(int asset) {
        zRecord record;
        return rig.assets().GetAssetInformation(asset, record) == 0;
    }
    float X(int index) {
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        bShot::Layer layer;
        bShot::Channel channel;
        EXPECT_EQ(shot.LayerByIndex(layer, index), 0);
        EXPECT_EQ(layer.ChannelA(channel, false), 0);
        channel.LockRead();
        roPositionSettings position;
        channel.AssignToPositionSettings(position);
        const float x = position.GetPosition().x;
        channel.UnlockRead();
        return x;
    }

    Rig rig;
    eResources res;
    bShotTemplateManager manager;
    int a = 0, b = 0;
    TestEditor* editor = nullptr;
};

TEST_F(gxTemplateGlassTest, AChosenTemplateRestructuresTheShotInOneUndoStep) {
    auto* chooser = new TestChooser(*rig.basket, 0, *editor, manager);
    rig.OpenOther("templates_gui.xml", "templates_selector", chooser);
    const std::vector<int>& shots = chooser->PreviewShots(gxTemplateGlass::kShotTemplates);
    ASSERT_EQ(static_cast<int>(shots.size()), Count(false)) << "one preview shot per shot template";
    ASSERT_EQ(chooser->TemplateIDs(gxTemplateGlass::kShotTemplates).size(), shots.size());
    gxTemplateGlassSrc* source = chooser->Source(gxTemplateGlass::kShotTemplates);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->AssetCount(), static_cast<int>(shots.size()));
    EXPECT_EQ(source->AssetIDAtIndex(1), shots[1]);
    EXPECT_EQ(source->AssetIDAtIndex(99), 0);
    EXPECT_EQ(source->IndexForAssetID(shots[2]), 2);
    EXPECT_EQ(source->IndexForAssetID(-5), source->AssetCount());
    // The operator picks "Side by Side".
    const int wanted = TemplateNamed("Side by Side");
    ASSERT_NE(wanted, 0);
    const std::vector<int>& ids = chooser->TemplateIDs(gxTemplateGlass::kShotTemplates);
    const int row = static_cast<int>(std::find(ids.begin(), ids.end(), wanted) - ids.begin());
    ASSERT_LT(row, static_cast<int>(ids.size()));
    source->Select_Row(row, true);
    editor->HandleCommand("cmd_undo_clear");
    ASSERT_TRUE(chooser->HandleCommand("cmd_apply"));
    EXPECT_EQ(Tags(), (std::vector<int>{1, 2}));
    EXPECT_LT(X(0), 0.0f) << "A on the left";
    EXPECT_GT(X(1), 0.0f) << "B on the right";
    zString uuid;
    EXPECT_EQ(rig.Shot().TemplateUUID(uuid), 0);
    EXPECT_STREQ(uuid.Str(), "FA287EB5-EC91-42B1-8DC3-460DBA0AC966");
    EXPECT_EQ(rig.Rows(*editor).size(), 2u) << "the editor shows the new layers";
    editor->HandleCommand("cmd_undo");
    zString after;
    rig.Shot().TemplateUUID(after);
    EXPECT_STRNE(after.Str(), "FA287EB5-EC91-42B1-8DC3-460DBA0AC966") << "one undo step takes the template back";
    EXPECT_FLOAT_EQ(X(0), 0.0f);
}

TEST_F(gxTemplateGlassTest, CancellingOrApplyingNothingLeavesNoTraces) {
    const std::vector<int> tagsBefore = Tags();
    const float xBefore = X(1);
    for (const char* command : {"cmd_cancel", "cmd_apply"}) {
        SCOPED_TRACE(command);
        auto* chooser = new TestChooser(*rig.basket, 0, *editor, manager);
        rig.OpenOther("templates_gui.xml", "templates_selector", chooser);
        std::vector<int> previews = chooser->PreviewShots(gxTemplateGlass::kShotTemplates);
        ASSERT_FALSE(previews.empty());
        for (int shot : previews)
            EXPECT_TRUE(Readable(shot)) << "the preview shots are assets while the dialog is open";
        // Switching to the virtual sets twice generates them once, one preview shot for each.
        ASSERT_GT(Count(true), 0) << "the application ships virtual sets";
        EXPECT_TRUE(chooser->PreviewShots(gxTemplateGlass::kVirtualSets).empty()) << "not before their tab";
        chooser->TabChanged(gxTemplateGlass::kVirtualSets);
        const std::vector<int> sets = chooser->PreviewShots(gxTemplateGlass::kVirtualSets);
        EXPECT_EQ(static_cast<int>(sets.size()), Count(true));
        chooser->TabChanged(gxTemplateGlass::kVirtualSets);
        EXPECT_EQ(chooser->PreviewShots(gxTemplateGlass::kVirtualSets), sets);
        previews.insert(previews.end(), sets.begin(), sets.end());
        EXPECT_TRUE(chooser->HandleCommand(command));
        EXPECT_EQ(Tags(), tagsBefore) << "nothing selected: the shot is unchanged";
        EXPECT_FLOAT_EQ(X(1), xBefore);
        // The window closes; the dialog goes with it.
        while (eWindow* w = rig.wm->WindowByIdx(1)) {
            rig.wm->prepare_close(w);
            delete w;
        }
        rig.wm->Drain();
        for (int shot : previews)
            EXPECT_FALSE(Readable(shot)) << "no preview shot is left";
    }
    EXPECT_FALSE(std::make_unique<TestChooser>(*rig.basket, 0, *editor, manager)->HandleCommand("cmd_other"));
}

} // namespace
