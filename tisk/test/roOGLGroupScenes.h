#pragma once

// Scenes for whole passes through a GL device's scene renderer, made with the
// scene managers of the device's buffer group, and the title they show.

#include "clFont.h"
#include "clMacText.h"
#include "graphics/grContext.h"
#include "roBufferGroup.h"
#include "roSceneList.h"
#include "roXIOGLTexture.h"
#include "roXISolAssets.h"
#include "soObject.h"
#include "soScene.h"
#include "soVectors.h"
#include "zColor.h"

#include <cstdint>
#include <vector>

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

// A lower-third title of width x height (premultiplied BGRA words, top row
// first): a translucent blue band with a white headline and a grey line
// under it, drawn by the text engine. Empty when the engine cannot draw.
inline std::vector<uint32_t> TitlePicture(int width, int height) {
    std::vector<uint32_t> words(static_cast<size_t>(width) * height, 0);
    grContext* context = grContextCreateBitmap(words.data(), width, height, width * 4);
    if (context == nullptr) return {};
    const float top = height * 0.7f;
    grContextFillRect(context, grRect{width * 0.06f, top, width * 0.88f, height * 0.2f}, 0xC8142850u);
    grContextFillRect(context, grRect{width * 0.06f, top, width * 0.012f, height * 0.2f}, 0xFFE0A020u);
    clMacText text;
    clFont headline;
    headline.SetRequiredUTF8("DejaVu Sans", "b", height / 12);
    headline.SetGlyphColor(zColor(255, 255, 255, 255));
    clFont line;
    line.SetRequiredUTF8("DejaVu Sans", "", height / 24);
    line.SetGlyphColor(zColor(200, 210, 230, 255));
    const int x = static_cast<int>(width * 0.1f);
    const int a = text.DrawString(context, headline, x, static_cast<int>(top + height * 0.02f),
                                  "Halvane Evening News", -1, 0, 0);
    const int b = text.DrawString(context, line, x, static_cast<int>(top + height * 0.13f),
                                  "Live from the studio", -1, 0, 0);
    grContextRelease(context);
    if (a != 0 || b != 0) return {};
    return words;
}

// Where the title goes: a little smaller and lower, tilted a little, its
// right end cropped, at 85 % opacity.
inline so_vectors TitleVectors() {
    so_vectors v;
    v.y = -0.3f;
    v.scaleX = v.scaleY = 0.9f;
    v.bank = 0.05f;       // radians
    v.cropRight = 240.0f; // picture pixels
    v.opacity = 0.85f;
    return v;
}
