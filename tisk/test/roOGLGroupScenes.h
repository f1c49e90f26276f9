#pragma once

// Scenes for whole passes through a GL device's scene renderer, made with the
// scene managers of the device's buffer group.

#include "roBufferGroup.h"
#include "roSceneList.h"
#include "roXIOGLTexture.h"
#include "soObject.h"
#include "soScene.h"
#include "soVectors.h"

// The scenes of a show, made with the buffer group's scene managers: the full
// screen (0) and whatever else a test adds.
class GroupScenes : public roSceneList {
public:
    explicit GroupScenes(roBufferGroup& group) {
        void* found = nullptr;
        if (group.QueryInterface("roXISolAssets", &found) == 0 && found != nullptr) {
            auto* assets = static_cast<roXISolAssets*>(static_cast<xIUnknown*>(found));
            m_objects = assets->GetObjectManager();
            m_textures = assets->GetTextureManager();
            assets->Release();
        }
        add(0, so_vectors{});
    }
    bool ok() { return m_objects != nullptr && m_textures != nullptr && EntryCount() > 0; }
    // A scene of one screen object (screen 0) placed by `v` at time 0.
    void add(int id, const so_vectors& v) {
        soScene* scene = CreateEmptyScene();
        if (scene == nullptr) return;
        soObject* object = nullptr;
        if (scene->FindObject("screen", &object) != 0 || object == nullptr) {
            delete scene;
            return;
        }
        object->LoadObject("", 0x72687448);
        scene->AddNewObject(object);
        scene->ReleaseObject(object);
        so_vectors placed = v;
        scene->ObjectVectors(0, 0.0f, true, placed, nullptr, nullptr);
        AddScene(id, scene);
    }
    soScene* scene_list_create_empty() override {
        return m_objects != nullptr && m_textures != nullptr ? soScene::Factory(*m_textures, *m_objects)
                                                             : nullptr;
    }

private:
    soObjectManager* m_objects = nullptr;
    soTextureManager* m_textures = nullptr;
};

// Where a title card goes: the lower right, a third of the frame, tilted a
// little, its left 240 picture pixels cropped off, at 75 % opacity.
inline so_vectors TitleCardVectors() {
    so_vectors v;
    v.x = 1.6f;
    v.y = -1.0f;
    v.scaleX = v.scaleY = 0.33f;
    v.bank = 0.14f; // radians
    v.cropLeft = 240.0f;
    v.opacity = 0.75f;
    return v;
}
