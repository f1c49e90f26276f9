#include "bSceneList.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roXIOGLTexture.h"
#include "roXISolAssets.h"
#include "soObject.h"
#include "soObjectManager.h"
#include "soScene.h"
#include "soVectors.h"
#include "zRecord.h"
#include "zTrace.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr char kFullScreenScene[] = "one_quad";

// The group's scene managers, released when the scope ends.
class sol_assets {
public:
    explicit sol_assets(roBufferGroup& group) {
        void* found = nullptr;
        if (group.QueryInterface("roXISolAssets", &found) == 0 && found)
            fAssets = static_cast<roXISolAssets*>(static_cast<xIUnknown*>(found));
    }
    ~sol_assets() {
        if (fAssets) fAssets->Release();
    }
    sol_assets(const sol_assets&) = delete;
    sol_assets& operator=(const sol_assets&) = delete;
    roXISolAssets* get() const { return fAssets; }

private:
    roXISolAssets* fAssets = nullptr;
};

} // namespace

bSceneList::bSceneList(bAssetManager& assets, roBufferGroup& group) : fAssets(assets), fGroup(group) {
    fGroup.AddRef();
}

bSceneList::~bSceneList() {
    fGroup.Release();
}

int bSceneList::GetFullScreenSceneID() {
    if (fFullScreenScene == 0) {
        fFullScreenScene = fAssets.FindAssetForUniqueID(kFullScreenScene);
        // Without it nothing is drawn: said once in the trace log.
        static std::atomic<bool> reported{false};
        if (fFullScreenScene == 0 && !reported.exchange(true))
            zTrace::Default()->TraceNote("missing resource: scene %s\n", kFullScreenScene);
    }
    return fFullScreenScene;
}

soScene* bSceneList::scene_list_create_empty() {
    sol_assets assets(fGroup);
    if (!assets.get()) return nullptr;
    soTextureManager* textures = assets.get()->GetTextureManager();
    soObjectManager* objects = assets.get()->GetObjectManager();
    if (!textures || !objects) return nullptr;
    return soScene::Factory(*textures, *objects);
}

int bSceneList::scene_list_couldnt_find_scene(int id, soScene** out) {
    if (out) *out = nullptr;
    int handedness = 0;
    {
        sol_assets assets(fGroup);
        if (!assets.get()) return -1;
        soObjectManager* objects = assets.get()->GetObjectManager();
        handedness = objects ? static_cast<int>(objects->ObjectHandedness()) : 0;
    }
    if (handedness == 0) return -1;
    zRecord asset;
    const int error = fAssets.GetAssetInformation(id, asset);
    if (error != 0) return error;
    const char* path = asset.AsCString(kBeResolvedPath, nullptr);
    if (!path || !*path) return -1;
    soScene* scene = CreateEmptyScene();
    if (!scene) return -1;
    const int opened = scene->Open(path, handedness);
    if (opened != 0) {
        delete scene;
        return opened;
    }
    if (out)
        *out = scene;
    else
        delete scene;
    return 0;
}

int bSceneList::GetOrCreateSceneIDForObjectCount(int n) {
    if (n < 1) return 0;
    char uniqueID[32];
    std::snprintf(uniqueID, sizeof uniqueID, "objcnt_%d", n);
    const int existing = fAssets.FindAssetForUniqueID(uniqueID);
    if (existing != 0) return existing;

    const int fullScreen = GetFullScreenSceneID();
    if (fullScreen == 0) return 0;
    soScene* source = nullptr;
    if (BorrowScene(fullScreen, &source) != 0 || !source) return 0;
    soScene* scene = CreateEmptyScene();
    if (!scene) {
        ReturnScene(fullScreen);
        return 0;
    }
    *scene = *source;
    ReturnScene(fullScreen);

    soObject* object = scene->ObjectAt(0);
    so_vectors vectors;
    so_object_data data;
    if (!object || scene->ObjectVectors(0, 0.0f, false, vectors, &data, nullptr) != 0) {
        delete scene;
        return 0;
    }
    for (int k = 1; k < n; ++k) {
        const int index = scene->AddNewObject(object);
        so_vectors copy = vectors;
        so_object_data numbered = data;
        numbered.id = k;
        scene->ObjectVectors(index, 0.0f, true, copy, &numbered, nullptr);
    }

    zRecord description;
    description.SetCString(kBeType, "scene");
    description.SetInt32(kBeMediaType, kBeMediaScene);
    description.SetCString(kRoUniqueID, uniqueID);
    description.SetCString(kRoName, uniqueID);
    description.SetInt32(kBeInputCount, n);
    int id = 0;
    if (fAssets.AddAsset(description, &id, nullptr, false) != 0 || id == 0) {
        delete scene;
        return 0;
    }
    AddScene(id, scene);
    return id;
}
