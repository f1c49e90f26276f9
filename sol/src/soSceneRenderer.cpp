#include "soSceneRenderer.h"

#include "soScene.h"

soSceneRenderer::soSceneRenderer() : m_sort(4) {}

soSceneRenderer::~soSceneRenderer() = default;

void soSceneRenderer::DoDepthSort(soScene& scene, float time) {
    const int count = scene.ObjectCount();
    if (static_cast<int>(m_sort.size()) < count) m_sort.resize(static_cast<size_t>(count));
    scene.DepthSortObjects(m_sort.data(), count, time);
    m_sorted = count;
}

int soSceneRenderer::FindRecordsForScreen(const so_screen_data* screens, int count,
                                          const so_object_data& data, const zRecord** out, int max) {
    if (!screens || !out || max <= 0) return 0;
    int found = 0;
    for (int i = 0; i < count && found < max; ++i)
        if (screens[i].screen == data.screen && screens[i].id == data.id) out[found++] = screens[i].record;
    if (found > 0) return found;
    for (int i = 0; i < count; ++i)
        if (screens[i].screen == data.screen) {
            out[0] = screens[i].record;
            return 1;
        }
    return 0;
}

int soSceneRenderer::GetScreensForTransition(const so_screen_data* screens, int count, int side,
                                             const so_screen_data** first) {
    int n = 0;
    if (first) *first = screens;
    bool seen = false;
    for (int i = 0; screens && i < count; ++i) {
        if (screens[i].side != side) continue;
        if (!seen && first) *first = &screens[i];
        seen = true;
        ++n;
    }
    return n;
}

void soSceneRenderer::MakeTileData(so_tile_data& tile, const so_vectors& v, const so_object_data& data,
                                   const soScene& scene) {
    for (int i = 0; i < so_vectors::kFieldCount; ++i)
        tile.vectors[i] = v.field(i);
    tile.tileWidth = data.tileWidth;
    tile.tileHeight = data.tileHeight;
    tile.maxOrthoX = scene.MaxOrthoX() / 2.0f;
    tile.maxOrthoY = scene.MaxOrthoY() / 2.0f;
}
