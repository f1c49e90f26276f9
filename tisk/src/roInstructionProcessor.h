#pragma once

#include <vector>

class roBufferGroup;
class roCueThread;
class roInstruction;
class roOutputDevice;
class roRenderer;
struct mo_time_rec;

// The filters a session's pass hands the device's scene renderer for its drawing.
struct roSceneFilters {
    roRenderer* scene = nullptr;
    roInstruction** filters = nullptr;
    int count = 0;
};

// What a session's passes drew into the device. A pass that may keep the
// picture renders its sources and the buffers between them first; when what
// it would then draw into the device is what the last drawing drew, over the
// picture that drawing left, it draws nothing and the device keeps its picture.
struct roDevicePicture {
    bool mayKeep = false;           // the caller's, for each pass
    std::vector<long long> depends; // the caller's: what else the drawing depends on
    std::vector<long long> drawn;   // what the last drawing drew; empty when it cannot be told
    int deviceStamp = -1;           // the device's change count after it
    bool kept = false;              // the pass kept the picture
};

// Executes instruction chains: binds buffers, lets renderers cue (partly on
// the session's cue thread), renders in chain order into the device (a pass
// that may keep the device's picture: the sources first, then what draws into
// the device, each in chain order) and gives the buffers back. No state.
class roInstructionProcessor {
public:
    // Processor flags.
    enum : int {
        kCueOnly = 2,
        kReturnEarly = 4,
        kRecycle = 8,
        kReadBack = 16,
    };
    // A renderer had no frame to give for this pass.
    static constexpr int kErrNoFrame = -2001;
    // The instruction's output buffer is missing.
    static constexpr int kErrNoOutput = -2042;

    // 0, or kErrNoFrame when binding stopped (nothing was cued or rendered).
    // Renderer results stay in the instructions' status.
    // The scene renderer holds sceneFilters only while the pass draws.
    static int Process(roInstruction* chain, roBufferGroup& group, roOutputDevice& device,
                       const mo_time_rec& tick, int flags, roCueThread* cueThread,
                       const roSceneFilters* sceneFilters = nullptr, roDevicePicture* picture = nullptr);
    // Runs one detached source instruction; Render's result.
    static int ProcessSingleInstruction(roInstruction& instruction, roBufferGroup& group,
                                        roOutputDevice& device);

private:
    static void cue_renderer2(roInstruction* chain, roInstruction* only, roBufferGroup& group,
                              roOutputDevice& device);
    static int bind(roInstruction& in, roBufferGroup& group, roOutputDevice& device);
    static void cue(roInstruction& in);
    static void cue_work(void* instruction);
    static void render(roInstruction& in, roOutputDevice& device);
    static void return_buffers(roInstruction* chain, roBufferGroup& group, int flags);
};
