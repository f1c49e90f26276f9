#pragma once

#include "roRenderer.h"
#include "soScene.h"

#include <vector>

class roInstruction;
class soScene;

// What the scene renderer remembers of one layer group between frames.
struct ro_scene_state {
    struct saved_input {
        int channelID;
        int sceneID;
        int transitionID;
        int sourceID;
        int side;
    };
    struct output_cache {
        roBuffer* buffer = nullptr;
        int changeCount = -1;
        int inputChangeSum = -1;
        // Which buffers it was drawn from: change counts of other pictures may add up the same.
        std::vector<const roBuffer*> inputs;
    };

    int group = 0;
    int useCount = 0;
    soScene* transitionScene = nullptr;
    int incomingSceneID = -1;
    float lastParameter = 0.0f; // twice the progress of the last frame drawn
    int lastMode = 0;
    soScene* fromScene = nullptr;
    soScene* toScene = nullptr;
    // Sides of earlier scene-based transitions that a later one still draws
    // through its outgoing side; freed with the scenes.
    std::vector<soScene*> retired;
    int fromSceneID = -1;
    int toSceneID = -1;
    int lastKeySource = -1;
    output_cache outputs[2];
    std::vector<so_screen_data> savedScreens; // each with an owned copy of its record
    std::vector<saved_input> savedInputs;

    ro_scene_state() = default;
    ro_scene_state(const ro_scene_state&) = delete;
    ro_scene_state& operator=(const ro_scene_state&) = delete;
    ~ro_scene_state();

    void clear_scenes();
    void save_screens(const std::vector<so_screen_data>& screens);
};

// Composites the video layers of a frame through their 3-D scenes: inputs are
// grouped by layer, each group's scene (or the scene of its transition, built
// here from the outgoing and incoming scenes) is handed with its screens and
// textures to the platform subclass, which draws with the GPU. Runs on the
// render session's thread, which owns the group states.
class roSceneRenderer : public roRenderer {
public:
    roSceneRenderer();
    ~roSceneRenderer() override;

    virtual void UpdateProjectionSize(int width, int height) = 0;
    // The pass's buffer-filter instructions, which the platform renderer runs itself.
    virtual void SetFilterStack(roBufferGroup* group, roOutputDevice* device, roInstruction** filters,
                                int count);
    virtual void ClearFilterStack();
    // value: the pass's render flags; group: the layer group drawn.
    virtual void draw_scene(soScene* scene, const so_screen_data* screens, int screenCount, float t,
                            unsigned value, int group);
    virtual void set_texture(roBuffer* buffer, const moMediaRecord* format, const ro_render_plug& plug,
                             int sourceID, int textureIndex) = 0;
    virtual void clear_zbuffer() = 0;
    virtual void unbind_all_textures() = 0;
    // Whether the device holds only its clear (transparent black) as the next scene is drawn into it.
    virtual void set_target_fresh(bool) {}

    // Always 0: a group without a scene is skipped for the frame.
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    bool CanMixDuringRender() override;

    // Appends what the layers' scenes show at the pass's time (camera and objects): a
    // pass whose scenes stand still draws the same picture at another time. False, with
    // nothing appended, for a transition, whose scenes are built for its progress.
    bool DescribeScenes(const ro_render_plug* inputs, int inCount, const ro_render_settings& settings,
                        std::vector<long long>& out);

    // The state of a layer group, null before the group was drawn.
    const ro_scene_state* StateFor(int group) const;
    // Told before each Render into the device: it holds nothing but its clear, so the first
    // group drawn into it draws over transparent black.
    void SetDeviceCleared(bool cleared) { m_deviceCleared = cleared; }

private:
    ro_scene_state& state_for(int group);
    void render_scene(ro_scene_state& state, const std::vector<ro_render_plug*>& a,
                      const std::vector<ro_render_plug*>& b, ro_render_plug* outputs, int outCount,
                      ro_render_settings& settings, bool inTransition);
    void build_transition(ro_scene_state& state, const std::vector<ro_render_plug*>& a,
                          const std::vector<ro_render_plug*>& b, const std::vector<so_screen_data>& screens,
                          ro_render_settings& settings, int mode);
    void draw_to_output(ro_scene_state& state, int index, roBuffer* buffer, soScene* scene,
                        const so_screen_data* screens, int count, float t, int targetMode,
                        const std::vector<ro_render_plug*>& inputs, bool mayskip,
                        ro_render_settings& settings);

    std::vector<ro_scene_state*> m_states;
    bool m_deviceCleared = false;
};
