#pragma once

#include "soVectors.h"

#include <memory>
#include <vector>

class zRecord;

// One screen a scene is drawn with: the texture that holds a layer's input.
struct so_screen_data {
    int textureIndex = -1;
    int sourceID = 0;
    zRecord* record = nullptr; // the input's event record (an owned copy where saved)
    int side = 0;              // transition side of the input
};

// What an object is, besides its placement.
struct so_object_data {
    int objectID = 0;
    int screen = -1;  // slot among the screens the scene is drawn with, -1 for none
    int sourceID = 0; // when set, the object shows the screen of this source instead
    int side = 0;
};

// A scene of objects, each placed by key frames over the scene's time. An
// object shows one of the screens the scene is drawn with (by slot in a
// layer's scene, by source in an interpolated scene) or none. A scene may hold
// two sub-scenes with their screens (the sides of a scene-based transition).
class soScene {
public:
    struct sub_scene {
        std::unique_ptr<soScene> scene;
        std::vector<so_screen_data> screens; // records not owned
        float position = 0.0f;
    };

    soScene();
    soScene(const soScene& other);
    soScene& operator=(const soScene& other);
    virtual ~soScene();

    // The new object's index.
    int AddNewObject(const so_object_data& data, const so_vectors& vectors);
    // A key frame of the object at index; keys are kept in time order.
    void AddKey(int index, float time, const so_vectors& vectors);
    int ObjectCount() const { return static_cast<int>(m_objects.size()); }
    // The object's placement at time (linear between its keys, held outside
    // them) and its data; 0, or -22 for an index out of range.
    int ObjectVectors(int index, float time, so_vectors* vectors, so_object_data* data,
                      zRecord* record) const;

    // Fills this scene with the passage from one scene (at fromPosition) to
    // another (at toPosition) over time 0 to 2: objects showing the same
    // source on both sides, or screenless objects of the same id, move from
    // one placement to the other; the others fade out or in where they stand.
    // With dissolve nothing moves: every object fades. A missing scene counts
    // as empty.
    void Interpolate(const soScene* from, const so_screen_data* fromScreens, int fromCount,
                     float fromPosition, const soScene* to, const so_screen_data* toScreens, int toCount,
                     float toPosition, bool dissolve);
    // Places copies of two scenes with their screens as this scene's sub-scenes.
    void AddSubScene(const soScene* from, const so_screen_data* fromScreens, int fromCount,
                     float fromPosition, const soScene* to, const so_screen_data* toScreens, int toCount,
                     float toPosition);
    int SubSceneCount() const { return static_cast<int>(m_subScenes.size()); }
    const sub_scene& SubSceneAt(int index) const { return m_subScenes[static_cast<size_t>(index)]; }

    // The slot among screens that an object with this data shows, -1 for none.
    static int ScreenFor(const so_object_data& data, const so_screen_data* screens, int count);

private:
    struct key {
        float time;
        so_vectors vectors;
    };
    struct object {
        so_object_data data;
        so_vectors rest; // placement without keys
        std::vector<key> keys;
    };

    static so_vectors evaluate(const object& o, float time);

    std::vector<object> m_objects;
    std::vector<sub_scene> m_subScenes;
};
