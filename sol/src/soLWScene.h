#pragma once

#include "soScene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One item of a scene (the camera, the ambient light, a light or an object)
// with an envelope of keys per channel.
class soLWSceneObj {
public:
    static constexpr int kChannels = 17;
    struct key {
        float value;
        float time;
    };

    soLWSceneObj();
    soLWSceneObj(const soLWSceneObj& other);
    soLWSceneObj& operator=(const soLWSceneObj& other);

    // Adds a key (or replaces the value of the key at that time).
    void Env_AddKey(int channel, float value, float time);
    // Empties the channel's envelope, making it when missing.
    void Env_Clear(int channel);
    // Drops every envelope (every channel back to its default).
    void Env_Remove();
    int KeyCount(int channel) const;
    bool HasEnvelope(int channel) const { return channel >= 0 && channel < kChannels && m_hasEnv[channel]; }
    // The channel at time t (through its evaluator when one is set).
    float get_envelope(int channel, float t, float def) const;
    // Set: one key per channel at the time; get: every channel evaluated.
    void Env_Vectors(so_vectors& vectors, float time, bool set);
    void SetEvaluator(int channel, so_evaluator evaluator);

    // The plain evaluation of an envelope (cubic through neighbouring keys).
    static float process_lw_envelope(const soLWSceneObj& item, int channel, float t, float def);

    so_object_data objectData;
    soObject* object = nullptr; // objects only; held by the object manager
    so_light_data lightData;

private:
    so_evaluator m_evaluators[kChannels] = {};
    std::vector<key> m_keys[kChannels];
    bool m_hasEnv[kChannels] = {};
};

// Scenes read from scene files or built in memory.
class soLWScene : public soScene {
public:
    soLWScene(soTextureManager& textures, soObjectManager& objects);
    ~soLWScene() override;

    soScene& operator=(const soScene& other) override;
    soLWScene& operator=(const soLWScene& other) {
        operator=(static_cast<const soScene&>(other));
        return *this;
    }
    const char* Filename() const override { return m_filename; }
    bool WasLoadedFromDisk() const override { return m_loadedFromDisk; }
    int TileObject(const so_object_data& data, so_vectors& vectors) override;
    int DeleteObject(int index) override;
    int Open(const char* path, int handedness) override;
    int LoadTextures() override;
    int ObjectCount() const override { return static_cast<int>(m_objects.size()); }
    bool HasObjects() const override { return !m_objects.empty(); }
    void DepthSortObjects(so_scene_sort_entry* entries, int count, float time) override;
    soObject* ObjectAt(unsigned index) const override;
    int CameraVectors(float time, bool set, so_vectors& vectors) override;
    int AmbientLight(float time, bool set, float& intensity, so_vector3& colour) override;
    int LightVectors(int index, float time, bool set, so_vectors& vectors, so_light_data& data) override;
    int ObjectVectors(int index, float time, bool set, so_vectors& vectors, so_object_data* data,
                      const zRecord* settings) override;
    int SetObjectVectorEvaluator(int index, so_evaluator evaluator, int channel) override;
    bool CameraTargetsItem() const override { return m_target >= 0; }
    int add_new_object(soObject* object) override;
    int add_new_light() override;

    int LightCount() const { return static_cast<int>(m_lightItems.size()); }
    const soLWSceneObj* ObjectItem(int index) const;
    const soLWSceneObj* LightItem(int index) const;
    const soLWSceneObj& CameraItem() const { return m_camera; }
    const soLWSceneObj& AmbientItem() const { return m_ambient; }

    static constexpr int kLineSize = 1024;
    static constexpr int kPathSize = 2048;

private:
    // One line from data at pos; false when reading ends.
    bool get_line(const char* data, std::size_t size, std::size_t& pos);
    void parse_line(char* line, int handedness);
    int parse_LoadObjectLayer(const char* line, int handedness);
    void clear_items();

    char m_line[kLineSize] = {};
    char m_filename[kPathSize] = {};
    std::vector<soObject*> m_objects;
    std::vector<soLWSceneObj*> m_objectItems;
    std::vector<soLWSceneObj*> m_lightItems;
    soLWSceneObj m_ambient;
    soLWSceneObj m_camera;
    std::int64_t m_target = -1;
    long m_channelCount = 0;
    long m_channel = 0;
    soLWSceneObj* m_current = nullptr;
    bool m_loadedFromDisk = false;
};
