#pragma once

class moMediaRecord;
class roInstruction;
class roOutputDevice;
class roRenderer;

// Optimizer quality levels: 1 reduces most, 3 keeps sources up to 1920 x 1199.
typedef int ro_optim_quality;

// Rewrites a finished video chain so that sources render in the device's
// preferred colour space and, where the quality allows, at a reduced size.
// No state.
class roInstructionOptimizer {
public:
    // Does nothing unless the device carries video.
    static void Optimize(roInstruction* chain, roOutputDevice& device, const moMediaRecord& preferred,
                         moMediaRecord& scratch, ro_optim_quality quality);
    // Whether the renderer can deliver a reduced picture: scratch then holds
    // it in the given colour space and the scales how much smaller it is.
    static bool CanReduceImageSize(roRenderer& renderer, moMediaRecord& scratch, int colourSpace,
                                   ro_optim_quality quality, float* horizontalScale, float* verticalScale);

private:
    static void align_colour_spaces(roInstruction* chain, const moMediaRecord& preferred);
    static void reduce_sources(roInstruction* chain, moMediaRecord& scratch, ro_optim_quality quality);
    static void push_size_down(roInstruction* from, int bufferID, int width, int height,
                               float horizontalScale, float verticalScale);
    static void drop_covered_clear(roInstruction* chain);
};
