// The document's scene list: scene assets loaded from their files with the
// buffer group's scene managers, the full-screen scene, and generated scenes
// of n full-screen objects.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bSceneList.h"
#include "bShowKeys.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roXIOGLTexture.h"
#include "roXISolAssets.h"
#include "soObjectManager.h"
#include "soScene.h"
#include "soTextureManager.h"
#include "soVectors.h"
#include "xCUnknown.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace assets_test;

namespace {

// The scene managers a drawing group would hand out.
class SolAssets : public roXISolAssets, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    explicit SolAssets(unsigned handedness) : objects(textures, handedness) {}
    ~SolAssets() override { textures->Release(); }
    soObjectManager* GetObjectManager() override { return &objects; }
    soTextureManager* GetTextureManager() override { return textures; }

    class Objects : public soObjectManager {
    public:
        Objects(soTextureManager* t, unsigned handedness) : soObjectManager(t), fHandedness(handedness) {}
        unsigned ObjectHandedness() override { return fHandedness; }

    private:
        unsigned fHandedness;
    };
    soTextureManager* textures = new soTextureManager;
    Objects objects;
};

// A buffer group answering "roXISolAssets" when it has them; it counts
// what it hands out so a test sees every interface come back.
class SolGroup : public roBufferGroup {
public:
    explicit SolGroup(SolAssets* assets) : fAssets(assets) {}
    ~SolGroup() override {
        if (fAssets) fAssets->Release();
    }
    int QueryInterface(const char* name, void** out) override {
        if (fAssets && xCUnknown::CompareInterfaceName(name, "roXISolAssets")) {
            ++handedOut;
            fAssets->AddRef();
            *out = static_cast<xIUnknown*>(static_cast<roXISolAssets*>(fAssets));
            return 0;
        }
        return roBufferGroup::QueryInterface(name, out);
    }
    int handedOut = 0;
    SolAssets* fAssets;
};

constexpr unsigned kRightHanded = 0x72687448; // 'rhtH'

const char* const kOneQuad = "LWSC\n"
                             "3\n"
                             "\n"
                             "LoadObjectLayer 1 Objects/screen.lwo\n"
                             "ShowObject 8 1\n";

struct SceneRig {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    SolAssets* sol;
    SolGroup* group;
    std::string dir;

    explicit SceneRig(unsigned handedness = kRightHanded, bool withAssets = true) {
        sol = withAssets ? new SolAssets(handedness) : nullptr;
        group = new SolGroup(sol);
        char pattern[] = "/tmp/scenelistXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~SceneRig() {
        group->Release();
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string write(const char* name, const char* text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // A scene asset; with a path, its file is where the asset says.
    int addScene(const char* uniqueID, const std::string& path) {
        zRecord d = Describe("scene", nullptr, uniqueID, uniqueID);
        d.SetInt32(kBeMediaType, kBeMediaScene);
        int id = 0;
        EXPECT_EQ(assets.AddAsset(d, &id, nullptr, false), 0);
        if (!path.empty()) {
            zRecord update;
            update.SetCString(kBeResolvedPath, path.c_str());
            assets.UpdateAssetInformation(id, update);
        }
        return id;
    }
    int objectCount(bSceneList& list, int id) {
        soScene* scene = nullptr;
        if (list.BorrowScene(id, &scene) != 0 || !scene) return -1;
        const int count = scene->ObjectCount();
        list.ReturnScene(id);
        return count;
    }
};

TEST(SceneList, KeepsTheGroupUntilDestroyedAndFindsTheFullScreenScene) {
    SceneRig r;
    EXPECT_EQ(r.group->RefCount(), 1);
    {
        bSceneList list(r.assets, *r.group);
        EXPECT_EQ(r.group->RefCount(), 2);
        EXPECT_EQ(list.GetFullScreenSceneID(), 0);
        // Found once it exists, and kept after.
        const int quad = r.addScene("one_quad", r.write("quad.lws", kOneQuad));
        EXPECT_EQ(list.GetFullScreenSceneID(), quad);
        r.assets.RemoveAsset(quad);
        EXPECT_EQ(list.GetFullScreenSceneID(), quad);
    }
    EXPECT_EQ(r.group->RefCount(), 1);
}

TEST(SceneList, LoadsASceneFromItsAssetsFileOnFirstUse) {
    SceneRig r;
    bSceneList list(r.assets, *r.group);
    const int quad = r.addScene("one_quad", r.write("quad.lws", kOneQuad));
    EXPECT_EQ(r.objectCount(list, quad), 1);
    EXPECT_EQ(list.EntryCount(), 1);
    // Every interface the list asked for went back.
    EXPECT_GT(r.group->handedOut, 0);
    EXPECT_EQ(r.sol->RefCount(), 1);
}

TEST(SceneList, ScenesThatCannotBeLoadedSayWhy) {
    struct Case {
        const char* what;
        unsigned handedness;
        bool withAssets;
        int pathKind; // 0 none, 1 missing file, 2 good file
        bool unknownAsset;
        bool expectMinusOne;
    };
    const Case cases[] = {
        {"no path", kRightHanded, true, 0, false, true},
        {"no managers", kRightHanded, false, 2, false, true},
        {"no handedness", 0, true, 2, false, true},
        {"missing file", kRightHanded, true, 1, false, false},
        {"unknown asset", kRightHanded, true, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRig r(c.handedness, c.withAssets);
        bSceneList list(r.assets, *r.group);
        std::string path;
        if (c.pathKind == 1) path = r.dir + "/absent.lws";
        if (c.pathKind == 2) path = r.write("quad.lws", kOneQuad);
        int id = r.addScene("somewhere", path);
        if (c.unknownAsset) id += 1000;
        soScene* scene = reinterpret_cast<soScene*>(1);
        const int error = list.scene_list_couldnt_find_scene(id, &scene);
        if (c.expectMinusOne)
            EXPECT_EQ(error, -1);
        else
            EXPECT_NE(error, 0);
        EXPECT_EQ(scene, nullptr);
        EXPECT_EQ(list.EntryCount(), 0);
        if (r.sol) {
            EXPECT_EQ(r.sol->RefCount(), 1);
        }
    }
}

TEST(SceneList, GeneratedScenesHoldNCopiesOfTheFullScreenObjectOnce) {
    SceneRig r;
    bSceneList list(r.assets, *r.group);
    r.addScene("one_quad", r.write("quad.lws", kOneQuad));
    const int before = r.assets.CountAssets(0);

    const int four = list.GetOrCreateSceneIDForObjectCount(4);
    ASSERT_NE(four, 0);
    EXPECT_EQ(list.GetOrCreateSceneIDForObjectCount(4), four);
    EXPECT_EQ(r.assets.CountAssets(0), before + 1);
    zRecord info;
    ASSERT_EQ(r.assets.GetAssetInformation(four, info), 0);
    EXPECT_STREQ(info.AsCString(kRoUniqueID, ""), "objcnt_4");
    EXPECT_STREQ(info.AsCString(kRoName, ""), "objcnt_4");
    EXPECT_STREQ(info.AsCString(kBeType, ""), "scene");
    EXPECT_EQ(info.AsInt32(kBeMediaType, 0), static_cast<int>(kBeMediaScene));
    EXPECT_EQ(info.AsInt32(kBeInputCount, 0), 4);
    EXPECT_EQ(r.objectCount(list, four), 4);

    // Channel n finds its object n - 1, placed as the full-screen object is.
    so_vectors first, third;
    ASSERT_EQ(list.GetSceneVectors(four, 0, first), 0);
    ASSERT_EQ(list.GetSceneVectors(four, 3, third), 0);
    EXPECT_FLOAT_EQ(third.x, first.x);
    EXPECT_FLOAT_EQ(third.scaleX, first.scaleX);
    EXPECT_NE(list.GetSceneVectors(four, 4, third), 0);

    const int one = list.GetOrCreateSceneIDForObjectCount(1);
    ASSERT_NE(one, 0);
    EXPECT_NE(one, four);
    EXPECT_EQ(r.objectCount(list, one), 1);
    // The full-screen scene was given back each time.
    EXPECT_EQ(list.UseCount(list.GetFullScreenSceneID()), 0);
}

TEST(SceneList, WithoutTheFullScreenSceneNothingIsGenerated) {
    SceneRig r;
    bSceneList list(r.assets, *r.group);
    const int before = r.assets.CountAssets(0);
    EXPECT_EQ(list.GetOrCreateSceneIDForObjectCount(3), 0);
    EXPECT_EQ(r.assets.CountAssets(0), before);
    EXPECT_EQ(r.assets.FindAssetForUniqueID("objcnt_3"), 0);
}

} // namespace
