#pragma once

class moMediaRecord;
class roBuffer;
class roOutputDevice;
class roRendererFunctions;
class roSceneList;
class zRecord;
class zTable;
struct mo_time_rec;

// One input or output buffer of an instruction as its renderer sees it.
struct ro_render_plug {
    roBuffer* buffer = nullptr;      // bound by the processor; the output device for id -1
    moMediaRecord* format = nullptr; // the instruction's format for this plug
    int channelID = 0;               // "channel_id" of the media
    int layerZOrder = 0;             // z-order of the layer the media stands in
    int sceneID = 0;                 // 3-D scene of that layer
    int transitionEventID = 0;       // the transition the media takes part in, 0 for none
    int sourceID = 0;                // "source_id": names the media's renderer
    int transitionSide = 0;          // 0 for the first child under a transition, then 1, ...
    zRecord* record = nullptr;       // the media entry's record (not owned)
    float horizontalScale = 1.0f;    // how much smaller than the source's natural size
    float verticalScale = 1.0f;
};

// The pass as a renderer sees it.
struct ro_render_settings {
    roOutputDevice* device = nullptr; // set only while the renderer's Render runs
    roSceneList* sceneList = nullptr;
    int renderFlags = 0;
    int transitionFlags = 0;  // 2: media entries came before the transition in this pass
    long long localTime = 0;  // theater timescale
    long long renderTime = 0; // the renderer's timescale
    // A looping media event's loop, in the renderer's timescale (end exclusive); -1 when it
    // does not loop.
    long long loopStart = -1;
    long long loopEnd = -1;
    long long realTime = 0; // real_time of the session's tick, microseconds
    float progress = 0.0f;
    int transitionSeed = 0; // "transition_seed" of the transition, 0 when absent
    int status = 0;
    mo_time_rec* currentTick = nullptr;
    int sceneID = 0;           // of a transition
    zRecord* record = nullptr; // of a transition
    roRendererFunctions* session = nullptr;
    zTable* theaterTable = nullptr;
};
