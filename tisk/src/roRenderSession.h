#pragma once

#include "moClock.h"
#include "moMediaRecord.h"
#include "roInstructionProcessor.h"
#include "roRendererFunctions.h"
#include "roTheaterPatron.h"
#include "zStacker.h"

#include <vector>

class roBufferGroup;
class roCueThread;
class roInstruction;
class roInstructionGroup;
class roOutputDevice;
class roRenderer;
class roRendererList;
class roSceneList;
class roShotStatesAnalyzer_XI;
class roTheater;

// Renders one show timeline onto one output device: at each pass it evaluates
// the timeline at the current tick, turns the entries into an instruction
// chain, optimizes it and has it executed into the device. Used by one thread
// at a time (the ticker that owns it).
class roRenderSession : public roRendererFunctions {
public:
    // Render flags of a pass.
    enum : int {
        kSourcesInactive = 0x2,
        kNoOptimize = 0x4,
        kCueOnly = 0x8,
        kQualityLow = 0x20,
        kReturnEarly = 0x40,
        kQualityHigh = 0x80,
        kReadBack = 0x200,
    };
    static constexpr int kErrTooManyEntries = -2073;
    static constexpr int kErrNoRenderer = -2071;
    static constexpr int kErrNoBuffer = -2072;
    // Passes between two recyclings of the buffer group.
    static constexpr int kRecycleEvery = 30;

    roRenderSession(roBufferGroup& group, roOutputDevice& device, roTheater& theater,
                    roRendererList& renderers, roSceneList* sceneList, int forcedActionFlags);
    ~roRenderSession() override;
    roRenderSession(const roRenderSession&) = delete;
    roRenderSession& operator=(const roRenderSession&) = delete;

    int BorrowVideoBuffer(int rendererID, roBuffer** out, int sourceID, bool* alreadyRendered) override;
    int ReturnVideoBuffer(roBuffer* buffer) override;
    bool GetTitleExpressions(long long& stamp, zRecord& out) override;
    // 0 with the theater's read lock held until Render or CancelRender.
    virtual int PrepareRender(int renderFlags, int playingEvent);
    // -1 when the pass could not be prepared, else Render's result.
    virtual int PrepareAndRender(int renderFlags, int playingEvent);

    // A new session on the same group, device, theater, renderers and scenes.
    roRenderSession* Duplicate();
    void SetPlayingEvent(int event) { m_playingEvent = event; }
    int PlayingEvent() const { return m_playingEvent; }
    roBufferGroup& BufferGroup() { return m_group; }
    roOutputDevice& Device() { return m_device; }
    void SetTime(const mo_time_rec& tick);
    const mo_time_rec& CurrentTick() const { return m_tick; }
    // Makes the cue thread once.
    void CreateWorkerThread(int priority);
    roCueThread* CueThread() const { return m_cueThread; }
    // Executes the prepared chain; always ends the pass.
    int Render();
    void CancelRender();
    void SetShotStateAnalyzer(roShotStatesAnalyzer_XI* analyzer);

    roInstruction* Chain() const;
    int RenderCount() const { return m_renderCount; }
    // False when the last pass kept the device's picture: the timeline, the sources'
    // pictures and everything else the drawing into the device depends on were as the
    // pass before left them. There is nothing new to present then.
    bool DrewLastPass() const { return !m_picture.kept; }
    int EntryCapacity() const { return static_cast<int>(m_entries.size()); }
    roRenderer* SceneRenderer() const { return m_sceneRenderer; }

private:
    typedef roTheaterPatron::ro_tp_entry Entry;
    struct walk_state;

    void walk(int count, walk_state& w);
    roInstruction* take(int kind);
    void common_settings(roInstruction& in);
    void renderer_defaults(roInstruction& in, roRenderer& renderer);
    void add_media(const Entry& e, walk_state& w);
    void add_stack_mix(const Entry& e, walk_state& w, bool redirect);
    void add_transition(const Entry& e, walk_state& w);
    void begin_filter(const Entry& e, int entryCount);
    void end_filter(const Entry& e);
    void queue_filters();
    void drop_duplicate_renderers();
    void merge_audio_mixes();
    int quality() const;

    int m_kind;
    roBufferGroup& m_group;
    roOutputDevice& m_device;
    roTheater& m_theater;
    roRendererList& m_renderers;
    roTheaterPatron* m_patron;
    roInstructionGroup* m_instructions;
    roRenderer* m_sceneRenderer = nullptr;
    // A duplicate shares the device's scene renderer with the session it was
    // made from: leaving, it must not detach the renderer from that session's group.
    bool m_detachScene = true;
    roSceneList* m_sceneList;
    int m_flags = 0;
    int m_playingEvent;
    mo_time_rec m_tick{};
    int m_forcedFlags;
    std::vector<Entry> m_entries;
    roCueThread* m_cueThread = nullptr;
    zStacker<roInstruction*, 50> m_sources;
    unsigned m_sourceCount = 0;
    zStacker<roInstruction*, 50> m_filters;
    int m_filterTop = -1;
    // The filters of the prepared pass that the scene renderer draws through.
    zStacker<roInstruction*, 50> m_sceneFilters;
    unsigned m_sceneFilterCount = 0;
    // Open buffer filters (indices into m_filters), innermost last.
    zStacker<int, 50> m_openFilters;
    int m_openFilterCount = 0;
    moMediaRecord m_preferred;
    moMediaRecord m_scratch;
    roInstruction* m_lending = nullptr;
    int m_renderCount = 0;
    roShotStatesAnalyzer_XI* m_analyzer = nullptr;
    bool m_prepared = false;
    // What this session's passes drew into the device (video sessions).
    roDevicePicture m_picture;
};
