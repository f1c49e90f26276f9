#pragma once

#include "soVectors.h"

#include <vector>

class soObject;
class soObjectManager;
class soTextureManager;
class soLWSceneObj;

// Evaluates one channel of an item plainly (its envelope, or the default).
using so_base_evaluator = float (*)(const soLWSceneObj& item, int channel, float time, float def);
// Replaces the plain evaluation of a channel (eased builds remap the time).
using so_evaluator = float (*)(const soLWSceneObj& item, so_base_evaluator base, int channel, float time,
                               float def);

// A scene: a camera, an ambient light, lights and objects, each moving along
// keyed channels in scene time. Layouts are keyed at time 0, transitions at 0
// and 2. Item operations answer -1 for an index naming no item, else 0.
class soScene {
public:
    struct so_sub_scene {
        static constexpr int kMaxScreens = 5;
        soScene* a = nullptr;
        soScene* b = nullptr;
        so_screen_data screensA[kMaxScreens];
        so_screen_data screensB[kMaxScreens];
        int countA = 0;
        int countB = 0;
        float timeA = 0.0f;
        float timeB = 0.0f;
    };

    soScene(soTextureManager& textures, soObjectManager& objects);
    soScene(const soScene&) = delete;
    virtual ~soScene();

    virtual soScene& operator=(const soScene& other) = 0;
    virtual const char* Filename() const = 0;
    virtual bool WasLoadedFromDisk() const = 0;
    virtual int TileObject(const so_object_data& data, so_vectors& vectors);
    virtual int DeleteObject(int index) = 0;
    virtual int Open(const char* path, int handedness) = 0;
    virtual int LoadTextures() = 0;
    virtual int ObjectCount() const = 0;
    virtual bool HasObjects() const = 0;
    virtual void DepthSortObjects(so_scene_sort_entry* entries, int count, float time) = 0;
    virtual soObject* ObjectAt(unsigned index) const = 0;
    virtual int CameraVectors(float time, bool set, so_vectors& vectors) = 0;
    virtual int AmbientLight(float time, bool set, float& intensity, so_vector3& colour) = 0;
    virtual int LightVectors(int index, float time, bool set, so_vectors& vectors, so_light_data& data) = 0;
    virtual int ObjectVectors(int index, float time, bool set, so_vectors& vectors, so_object_data* data,
                              const zRecord* settings) = 0;
    virtual int SetObjectVectorEvaluator(int index, so_evaluator evaluator, int channel) = 0;
    virtual bool CameraTargetsItem() const = 0;
    virtual float MaxOrthoX() const { return 7.2f; }
    virtual float MaxOrthoY() const { return 4.8f; }
    virtual void GetDefaultCameraVectors(so_vectors& vectors) const;
    virtual int add_new_object(soObject* object) = 0;
    virtual int add_new_light() = 0;

    // A new scene-file scene on the two managers; the caller deletes it.
    static soScene* Factory(soTextureManager& textures, soObjectManager& objects);

    soTextureManager& TextureManager() const { return m_textures; }
    soObjectManager& ObjectManager() const { return m_objects; }
    int FindObject(const char* name, soObject** out);
    int ReferenceObject(soObject* object);
    int ReleaseObject(soObject* object);
    int AddNewObject(soObject* object) { return add_new_object(object); }

    // Fills this (new, empty) scene with the passage from one scene to another
    // over time 0 to 2: objects showing the same layer move, the others build
    // out or in. With noMatching every object builds. 0.
    int Interpolate(soScene* from, const so_screen_data* fromScreens, int fromCount, float fromTime,
                    soScene* to, const so_screen_data* toScreens, int toCount, float toTime, bool noMatching);
    // Places two scenes (not owned) with their screens (at most 5 each) as a
    // sub-scene of this one; their objects are mapped onto the screens.
    void AddSubScene(soScene* a, const so_screen_data* aScreens, int aCount, float aTime, soScene* b,
                     const so_screen_data* bScreens, int bCount, float bTime);
    int SubSceneInfo(unsigned index, soScene** a, soScene** b, float* aTime, float* bTime) const;
    const so_sub_scene* SubSceneAt(unsigned index) const;
    bool IsSubSceneTransition() const { return !m_subScenes.empty(); }
    int InterpolationCount() const { return m_interpolationCount; }

    // The screen an object shows: the first with its screen and id, else the
    // first with its screen, else none.
    static const so_screen_data* ScreenFor(const so_object_data& data, const so_screen_data* screens,
                                           int count);

protected:
    void copy_base(const soScene& other);
    void build_action(bool in, so_vectors& v, int index, const zRecord* record, so_object_data* data);
    static void map_subscene_screens(soScene* scene, const so_screen_data* screens, int count, float time);

    soTextureManager& m_textures;
    soObjectManager& m_objects;
    int m_interpolationCount = 0;
    std::vector<so_sub_scene> m_subScenes;
};

// Eased builds: remap the time over 0 to 2 and evaluate plainly.
float build_in_accel(const soLWSceneObj& item, so_base_evaluator base, int channel, float time, float def);
float build_out_accel(const soLWSceneObj& item, so_base_evaluator base, int channel, float time, float def);
