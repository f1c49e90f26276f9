#pragma once

#include "soVectors.h"

#include <vector>

class soObject;
class soScene;
class soXIDrawingFunctions;
struct so_drawing_state;

// Replaces the plain transform-and-draw of each object when set on a renderer.
class soDrawingCallback {
public:
    virtual ~soDrawingCallback() = default;
    virtual void HandleObjectDraw(soObject& object, so_drawing_state& state, bool lastObject,
                                  const zRecord* record, int filterID, float* callerMatrix,
                                  float* modelViewMatrix) = 0;
    // Whether, for now, each object is drawn as it would be without the callback (placed by its
    // vectors and drawn into the bound framebuffer, nothing else), so that the renderer can
    // tell where the objects reach.
    virtual bool DrawsObjectsInPlace() const { return false; }
};

// The drawing side of scenes; the device-independent helpers live here.
class soSceneRenderer {
public:
    soSceneRenderer();
    soSceneRenderer(const soSceneRenderer&) = delete;
    soSceneRenderer& operator=(const soSceneRenderer&) = delete;
    virtual ~soSceneRenderer();

    virtual int Initalize(int width, int height) = 0;
    virtual void UpdateProjectionSize(int width, int height) = 0;
    virtual int Draw(soScene* scene, const so_screen_data* screens, int count, float time, float timeScale,
                     unsigned flags, soXIDrawingFunctions* functions, int filterID, void* matrix) = 0;

    // Makes the draw order of the scene's objects at time (entries, in order).
    void DoDepthSort(soScene& scene, float time);
    const so_scene_sort_entry* SortEntries() const { return m_sort.data(); }
    int SortedCount() const { return m_sorted; }

    // The records of the screens an object shows (see the .cpp); their number.
    static int FindRecordsForScreen(const so_screen_data* screens, int count, const so_object_data& data,
                                    const zRecord** out, int max);
    // The number of screens of a transition side, with first at the first of them.
    static int GetScreensForTransition(const so_screen_data* screens, int count, int side,
                                       const so_screen_data** first);
    static void MakeTileData(so_tile_data& tile, const so_vectors& vectors, const so_object_data& data,
                             const soScene& scene);
    void SetDrawingCallbacks(soDrawingCallback* callbacks) { m_callbacks = callbacks; }
    soDrawingCallback* DrawingCallbacks() const { return m_callbacks; }

private:
    std::vector<so_scene_sort_entry> m_sort;
    int m_sorted = 0;
    soDrawingCallback* m_callbacks = nullptr;
};
