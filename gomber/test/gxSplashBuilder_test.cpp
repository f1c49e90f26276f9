// The splash shot of a new document: its title fitted to the document's
// picture size with font ids for large and small pictures, the background
// and the icon, left alone when nothing changed, missing parts left out,
// and the splash taken live and replaced by the next shot.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "ePurse.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxSplashBuilder.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roRendererFactory.h"
#include "roTestRenderers.h"
#include "zRect.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace splash_test {

constexpr unsigned kWidth = z4CC("wdth");
constexpr unsigned kHeight = z4CC("hght");
constexpr unsigned kBorder = z4CC("bord");
constexpr unsigned kFontID = z4CC("fnID");

// A title renderer: its reference is the title record the test gives.
class TitleRenderer : public PaintRenderer {
public:
    TitleRenderer(CallLog* log, const zRecord& title)
        : PaintRenderer(log, "title", 0x55, VideoFormat(16, 4)), fTitle(title) {}
    bool DescribeReference(zRecord& out, bool) override {
        out.Copy(fTitle, true, true);
        return true;
    }

private:
    zRecord fTitle;
};

class Mold : public assets_test::RecipeMold {
public:
    explicit Mold(CallLog* log) : fLog(log) {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        if (url == "splash.veil")
            out.Append(new TitleRenderer(fLog, title));
        else
            out.Append(new PaintRenderer(fLog, url, 0x20, VideoFormat(16, 4)));
        return 0;
    }
    zRecord title;

private:
    CallLog* fLog;
};

class InfoApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    zRecord* ApplicationInfo() override { return &info; }
    zRecord info;
};

struct Rig {
    CallLog log;
    roRendererFactory factory;
    Mold* mold = new Mold(&log);
    InfoApp app;
    ePurse purse;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxDocument* doc;
    gxBasket* basket;

    explicit Rig(int width, int height, bool title = true, bool background = true, bool icon = true) {
        gxDocument::RegisterKeyNames();
        // The title: a frame child with a border, font ids in the tree.
        mold->title.SetInt32(kWidth, 720);
        mold->title.SetInt32(kHeight, 480);
        mold->title.AddChild(new zRecord);
        auto* frame = new zRecord;
        frame->SetRect(kBorder, zRect(1, 2, 3, 4));
        auto* text = new zRecord;
        text->SetCString(kFontID, "sans_small");
        frame->AddChild(text);
        mold->title.AddChild(frame);
        auto* other = new zRecord;
        other->SetCString(kFontID, "serif_hd");
        mold->title.AddChild(other);
        mold->AddRef();
        factory.InstallRenderer(mold);
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        EXPECT_EQ(doc->Initialize(group, &factory, nullptr), 0);
        group->Release();
        doc->SetAspectRatioType(z4CC("CUST"));
        doc->SetCustomAspectRatio(width, height);
        bAssetManager& assets = *doc->AssetManager();
        int id = 0;
        if (title)
            EXPECT_EQ(bAssetUtils::AddPrivateFileAsset(&assets, "splash.veil", gxSplashBuilder::kSplashTitle, &id, 0),
                      0);
        if (background)
            EXPECT_EQ(bAssetUtils::AddPrivateFileAsset(&assets, "bg.png", gxSplashBuilder::kSplashBackground, &id, 0),
                      0);
        app.info.SetCString("appIcon512", "AppIcon512.png");
        if (icon) EXPECT_EQ(bAssetUtils::AddPrivateFileAsset(&assets, "icon.png", "AppIcon512.png", &id, 0), 0);
        basket = new gxBasket(purse, media, doc, app, app, nullptr);
    }
    ~Rig() {
        basket->Release();
        mold->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    int asset(const char* uniqueID) { return doc->AssetManager()->FindPrivateAssetForUniqueID(uniqueID); }
    bool splash(bShot& out) {
        zRecord info;
        if (doc->AssetManager()->GetAssetInformation(basket->StartupVeilShotAssetID(), info) != 0) return false;
        return doc->LiveShow()->GetShotForID(info.AsInt32(kBeShotID, 0), out) == 0;
    }
    bool channel(bShot& shot, int layerIndex, bShot::Channel& out) {
        bShot::Layer layer;
        return shot.LayerByIndex(layer, layerIndex) == 0 && layer.ChannelA(out, false) == 0;
    }
    zRecord titleOnSplash() {
        zRecord out;
        bShot shot;
        bShot::Channel c;
        if (splash(shot) && channel(shot, 2, c)) c.GetVeilRecord(out);
        return out;
    }
};

std::vector<std::string> font_ids(const zRecord& r) {
    std::vector<std::string> out;
    if (r.Find(kFontID)) out.push_back(r.AsCString(kFontID, ""));
    for (const zRecord* child : r.ChildList())
        for (const std::string& id : font_ids(*child))
            out.push_back(id);
    return out;
}

} // namespace splash_test

using namespace splash_test;

TEST(GomberSplash, TheTitleFitsTheDocumentsPictureSize) {
    const struct Case {
        int width, height;
        int titleWidth, titleHeight;
        std::vector<std::string> fonts;
    } cases[] = {
        {1920, 1080, 1280, 720, {"sans_hd", "serif_hd"}},
        {720, 480, 720, 480, {"sans", "serif"}},
        {576, 324, 576, 324, {"sans_small", "serif_small"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Rig r(c.width, c.height);
        gxSplashBuilder::BuildSplash(*r.basket, nullptr);
        ASSERT_NE(r.basket->StartupVeilShotAssetID(), 0);
        zRecord info;
        ASSERT_EQ(r.doc->AssetManager()->GetAssetInformation(r.basket->StartupVeilShotAssetID(), info), 0);
        EXPECT_TRUE(bAssetAccessorRO(&info).DontSaveToDisk()) << "the splash is never saved";

        bShot shot;
        ASSERT_TRUE(r.splash(shot));
        EXPECT_GE(shot.LayerCount(), 3);
        bShot::Channel title, background, icon;
        ASSERT_TRUE(r.channel(shot, 2, title));
        EXPECT_EQ(title.AssetID(), r.asset(gxSplashBuilder::kSplashTitle));
        const zRecord veil = r.titleOnSplash();
        EXPECT_EQ(veil.AsInt32(kWidth, 0), c.titleWidth);
        EXPECT_EQ(veil.AsInt32(kHeight, 0), c.titleHeight);
        ASSERT_NE(veil.Child(1), nullptr);
        EXPECT_EQ(veil.Child(1)->AsRect(kBorder, zRect()).top, c.titleHeight * 410 / 480);
        EXPECT_EQ(font_ids(veil), c.fonts);
        ASSERT_TRUE(r.channel(shot, 0, background));
        EXPECT_EQ(background.AssetID(), r.asset(gxSplashBuilder::kSplashBackground));
        ASSERT_TRUE(r.channel(shot, 1, icon));
        EXPECT_EQ(icon.AssetID(), r.asset("AppIcon512.png"));
    }
}

TEST(GomberSplash, BuildingAgainWithoutAChangeLeavesTheShotAlone) {
    Rig r(1920, 1080);
    gxSplashBuilder::BuildSplash(*r.basket, nullptr);
    const int asset = r.basket->StartupVeilShotAssetID();
    bShot shot;
    ASSERT_TRUE(r.splash(shot));
    bShot::Channel title;
    ASSERT_TRUE(r.channel(shot, 2, title));
    const int stamp = title.Timestamp();
    gxSplashBuilder::BuildSplash(*r.basket, nullptr);
    EXPECT_EQ(r.basket->StartupVeilShotAssetID(), asset) << "the same splash shot";
    EXPECT_EQ(title.Timestamp(), stamp);
    // A new picture size refits it.
    r.doc->SetCustomAspectRatio(720, 480);
    gxSplashBuilder::BuildSplash(*r.basket, nullptr);
    EXPECT_GT(title.Timestamp(), stamp);
    EXPECT_EQ(r.titleOnSplash().AsInt32(kWidth, 0), 720);
}

TEST(GomberSplash, MissingPartsAreLeftOut) {
    {
        Rig r(720, 480, /*title*/ false);
        gxSplashBuilder::BuildSplash(*r.basket, nullptr);
        EXPECT_EQ(r.basket->StartupVeilShotAssetID(), 0) << "no title, no splash shot";
    }
    {
        Rig r(720, 480, true, true, /*icon*/ false);
        gxSplashBuilder::BuildSplash(*r.basket, nullptr);
        bShot shot;
        ASSERT_TRUE(r.splash(shot));
        bShot::Channel c;
        EXPECT_TRUE(r.channel(shot, 2, c) && c.AssetID() == r.asset(gxSplashBuilder::kSplashTitle));
        EXPECT_TRUE(r.channel(shot, 0, c) && c.AssetID() == r.asset(gxSplashBuilder::kSplashBackground));
        EXPECT_FALSE(r.channel(shot, 1, c) && c.AssetID() != 0) << "no icon";
    }
}

TEST(GomberSplash, TheSplashGoesLiveAndIsReplaced) {
    Rig r(720, 480);
    gxSplashBuilder::BuildSplash(*r.basket, nullptr);
    // Not live: nothing changes.
    EXPECT_FALSE(gxSplashBuilder::UpdateSplashScreenInLive(*r.basket, nullptr));
    bTheaterShow& show = *r.doc->LiveShow();
    EXPECT_EQ(show.OriginalShotIDOnLayer(kBeMasterLayerNormal), 0);

    gxSplashBuilder::SendSplashLive(*r.basket);
    bShot splash;
    ASSERT_TRUE(r.splash(splash));
    EXPECT_EQ(show.OriginalShotIDOnLayer(kBeMasterLayerNormal), splash.EventID());
    EXPECT_EQ(r.basket->Actions()->IsShotInPreviewOrLive(r.basket->StartupVeilShotAssetID()),
              gxActions::kShotLive);
    // Live with its title: a rebuild takes it again rather than sending it anew.
    EXPECT_FALSE(gxSplashBuilder::UpdateSplashScreenInLive(*r.basket, nullptr));
    EXPECT_EQ(show.OriginalShotIDOnLayer(kBeMasterLayerNormal), splash.EventID());

    // The next shot replaces it.
    int picture = 0, next = 0;
    ASSERT_EQ(r.doc->AssetManager()->AddAsset(assets_test::Describe("file", "next.png", "next"), &picture, nullptr,
                                              false),
              0);
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(picture, *r.doc->AssetManager(), show, 0,
                                                         kBeMasterLayerNormal, "next", &next),
              0);
    r.basket->Actions()->SendShotToLayer(next, kgxMasterLayerNormal);
    r.basket->Actions()->Go(kgxMasterLayerNormal, false, show.AssetIDForCut(), gxActions::kGoSync, 0);
    EXPECT_NE(show.OriginalShotIDOnLayer(kBeMasterLayerNormal), splash.EventID());
    EXPECT_EQ(r.basket->Actions()->IsShotInPreviewOrLive(r.basket->StartupVeilShotAssetID()), 0);
}

TEST(GomberSplash, ASingleImageSplashIsSentLiveAgainWhenRebuilt) {
    Rig r(1920, 1080);
    r.app.info.SetCString("singleImageSplashScreen", "AppIcon512.png");
    gxSplashBuilder::BuildSplash(*r.basket, nullptr);
    bShot shot;
    ASSERT_TRUE(r.splash(shot));
    bShot::Channel c;
    EXPECT_FALSE(r.channel(shot, 2, c) && c.AssetID() != 0) << "no title";
    ASSERT_TRUE(r.channel(shot, 1, c));
    EXPECT_EQ(c.AssetID(), r.asset("AppIcon512.png"));
    roPositionSettings settings;
    ASSERT_EQ(c.AssignToPositionSettings(settings), 0);
    EXPECT_FLOAT_EQ(settings.GetUserScale().x, 1.4f);

    gxSplashBuilder::SendSplashLive(*r.basket);
    EXPECT_EQ(r.doc->LiveShow()->OriginalShotIDOnLayer(kBeMasterLayerNormal), shot.EventID());
    const zRecord* goes = r.doc->Table().GetRecord(r.doc->GoActionID());
    ASSERT_NE(goes, nullptr);
    const int before = goes->AsInt32(kRoValue, 0);
    // Without a title on the live splash it is sent live again.
    EXPECT_TRUE(gxSplashBuilder::UpdateSplashScreenInLive(*r.basket, nullptr));
    EXPECT_EQ(goes->AsInt32(kRoValue, 0), before + 1);
}
