// Capture assets of an older document, parsed from XML, matched with the
// live sources the asset manager knows: which saved assets take a present
// source's unique id, and which records of the shots follow them.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bAssetUniqueIDConverter.h"
#include "bBeam.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <string>

using namespace assets_test;

namespace {

struct ConverterRig {
    FactoryRig rig;
    bAssetManager manager{&rig.factory};

    ConverterRig() {
        for (const ro_event_key_name& key : kRoEventKeyNames)
            zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
        bBeam::RegisterKeyNames();
        rig.mold->Set("dev0", {{Video()}});
        rig.mold->Set("dev1", {{Video()}});
        rig.mold->Set("dev2", {{Audio()}});
        rig.mold->Set("dev3", {{Video(), Audio()}});
        // A file of the same name and address as a saved device comes first
        // and must not be taken for it.
        add("file", "dev2", "Mic", "mic-file", nullptr);
        add("capture", "dev0", "Cam", "cam-now", "G1");
        add("capture", "dev1", "Cam", "cam-other", "G2");
        add("capture", "dev2", "Mic", "mic-now", "G3");
        add("capture", "dev3", "Known", "known-id", nullptr);
    }
    void add(const char* type, const char* url, const char* name, const char* unique, const char* guid) {
        zRecord d = Describe(type, url, name, unique);
        if (guid) d.SetCString("guid", guid);
        int id = 0;
        ASSERT_EQ(manager.AddAsset(d, &id, nullptr, false), 0);
        ASSERT_GT(id, 0);
    }
};

zRecord Parse(const std::string& text) {
    zRecord tree;
    EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &tree, text.c_str(), static_cast<int>(text.size())), 0);
    return tree;
}

const char* UniqueIDOf(zRecord& tree, const char* name) {
    zRecord* asset = zXML::LocateTag(tree, kRoName, name);
    return asset ? asset->AsCString(kRoUniqueID, "") : "(none)";
}

TEST(AssetUniqueIDConverter, SavedDevicesTakeThePresentSourcesIDs) {
    ConverterRig r;
    zRecord tree = Parse(R"(<document version="3">
  <assets>
    <asset type="capture" name="Cam" url="dev0" unique_id="old-cam" guid="G1"/>
    <asset type="capture" name="Cam" url="dev1" unique_id="old-guid" guid="G9" note="guid differs"/>
    <asset type="capture" name="Mic" url="dev2" unique_id="old-mic" note="no guid"/>
    <asset type="capture" name="Cam" url="dev0" unique_id="known-id" note="id still present"/>
    <asset type="file" name="Cam" url="dev0" unique_id="file-id"/>
    <asset type="capture" url="dev0" unique_id="no-name"/>
    <asset type="capture" name="Cam" url="dev0" note="no id"/>
  </assets>
  <shots>
    <shot unique_id="old-cam">
      <layer><channel unique_id="old-cam"><deeper unique_id="old-cam"/></channel><channel unique_id="other"/></layer>
    </shot>
    <shot unique_id="old-mic"/>
    <shot unique_id="old-guid"/>
  </shots>
</document>)");
    ASSERT_EQ(bAssetUniqueIDConverter::ConvertCaptureAssets(tree, r.manager), 0);

    zRecord* assets = zXML::LocateTag(tree, zXML::kTagID, "assets");
    ASSERT_NE(assets, nullptr);
    const char* expected[] = {"cam-now", "old-guid", "mic-now", "known-id", "file-id", "no-name", ""};
    ASSERT_EQ(assets->ChildCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(assets->Child(static_cast<unsigned>(i))->AsCString(kRoUniqueID, ""), expected[i]) << i;

    zRecord* shots = zXML::LocateTag(tree, zXML::kTagID, "shots");
    ASSERT_NE(shots, nullptr);
    zRecord* cam = shots->Child(0);
    EXPECT_STREQ(cam->AsCString(kRoUniqueID, ""), "cam-now");
    zRecord* layer = cam->Child(0);
    EXPECT_STREQ(layer->Child(0)->AsCString(kRoUniqueID, ""), "cam-now");
    EXPECT_STREQ(layer->Child(0)->Child(0)->AsCString(kRoUniqueID, ""), "cam-now");
    EXPECT_STREQ(layer->Child(1)->AsCString(kRoUniqueID, ""), "other");
    EXPECT_FALSE(layer->ExistsID(kRoUniqueID));
    EXPECT_STREQ(shots->Child(1)->AsCString(kRoUniqueID, ""), "mic-now");
    EXPECT_STREQ(shots->Child(2)->AsCString(kRoUniqueID, ""), "old-guid");
}

TEST(AssetUniqueIDConverter, WithoutShotsOnlyTheAssetChangesAndWithoutAssetsNothing) {
    ConverterRig r;
    zRecord tree = Parse(R"(<document><section><assets>
    <asset type="capture" name="Cam" url="dev0" unique_id="old-cam"/>
  </assets></section></document>)");
    ASSERT_EQ(bAssetUniqueIDConverter::ConvertCaptureAssets(tree, r.manager), 0);
    EXPECT_STREQ(UniqueIDOf(tree, "Cam"), "cam-now");

    zRecord bare = Parse(R"(<document><shots><shot unique_id="old-cam"/></shots></document>)");
    EXPECT_EQ(bAssetUniqueIDConverter::ConvertCaptureAssets(bare, r.manager), -1);
    EXPECT_STREQ(bare.Child(0)->Child(0)->AsCString(kRoUniqueID, ""), "old-cam");

    // The root itself may be the assets element.
    zRecord root = Parse(R"(<assets><asset type="capture" name="Mic" url="dev2" unique_id="m"/></assets>)");
    ASSERT_EQ(bAssetUniqueIDConverter::ConvertCaptureAssets(root, r.manager), 0);
    EXPECT_STREQ(UniqueIDOf(root, "Mic"), "mic-now");
}

TEST(AssetUniqueIDConverter, RewritingTouchesOnlyTheOldID) {
    zRecord shots("shots");
    auto* a = new zRecord("shot");
    a->SetCString(kRoUniqueID, "old");
    auto* b = new zRecord("shot");
    b->SetCString(kRoUniqueID, "older");
    auto* c = new zRecord("channel");
    c->SetCString(kRoUniqueID, "old");
    b->AddChild(c);
    shots.AddChild(a);
    shots.AddChild(b);
    shots.SetCString(kRoUniqueID, "old");
    bAssetUniqueIDConverter::replace_unique_id_recurse("old", "new", shots);
    EXPECT_STREQ(shots.AsCString(kRoUniqueID, ""), "new");
    EXPECT_STREQ(a->AsCString(kRoUniqueID, ""), "new");
    EXPECT_STREQ(b->AsCString(kRoUniqueID, ""), "older");
    EXPECT_STREQ(c->AsCString(kRoUniqueID, ""), "new");
}

} // namespace
