#include "roInstructionOptimizer.h"

#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roInstruction.h"
#include "roOutputDevice.h"
#include "roRenderer.h"

namespace {

// The full-device transition renderer drawn by the GPU compositor.
constexpr int kCoreImageTransitionClass = static_cast<int>(z4CC("RcCI"));
// Output flag of the sides of a transition: their size is the device's.
constexpr int kTransitionSideFlag = 2;

// Width, height and 64-byte rows for the format's own colour space.
void set_size(moMediaRecord& format, int width, int height) {
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetBytesPerRowBasedOnFormat();
}

void set_colour_space(moMediaRecord& format, int colourSpace) {
    format.SetInt32(kMoColourSpace, colourSpace);
    // The rows must fit the new pixels, or the buffer would be too small.
    if (format.Width() > 0) format.SetBytesPerRowBasedOnFormat();
}

} // namespace

void roInstructionOptimizer::Optimize(roInstruction* chain, roOutputDevice& device,
                                      const moMediaRecord& preferred, moMediaRecord& scratch,
                                      ro_optim_quality quality) {
    if (device.MediaType() != static_cast<int>(kMoVideo)) return;
    align_colour_spaces(chain, preferred);
    reduce_sources(chain, scratch, quality);
    drop_covered_clear(chain);
}

void roInstructionOptimizer::align_colour_spaces(roInstruction* chain, const moMediaRecord& preferred) {
    const int want = preferred.ColourSpace();
    for (roInstruction* in = chain; in != nullptr; in = in->next) {
        if (in->renderer == nullptr || in->outputCount < 1) continue;
        const int have = in->outputFormats[0].ColourSpace();
        if (have == static_cast<int>(moColourSpace::krgba) || have == want) continue;
        if (!in->renderer->CanOutputFormat(preferred)) continue;
        set_colour_space(in->outputFormats[0], want);
        const int id = in->outputIDs[0];
        for (roInstruction* user = in->next; user != nullptr; user = user->next)
            for (int i = 0; i < user->inputCount; ++i)
                if (user->inputIDs[i] == id) set_colour_space(user->inputFormats[i], want);
    }
}

bool roInstructionOptimizer::CanReduceImageSize(roRenderer& renderer, moMediaRecord& scratch, int colourSpace,
                                                ro_optim_quality quality, float* horizontalScale,
                                                float* verticalScale) {
    renderer.OutputFormat(scratch, 0);
    const int w = scratch.Width();
    const int h = scratch.Height();
    if (w <= 0 || h <= 0) return false;
    int divisor = quality == 1 ? 4 : 2;
    const bool large = quality == 3 ? (w > 1920 || h > 1199) : (w > 719 || h > 480);
    if (w / divisor > 2047 || h / divisor > 2047) divisor *= 2;
    if (w <= 2047 && h <= 2047 && !large) return false;
    int newWidth = w / divisor;
    int newHeight = h / divisor;
    if (newWidth % 2 != 0) {
        ++newWidth;
        ++newHeight;
    }
    *horizontalScale = static_cast<float>(newWidth) / static_cast<float>(w);
    *verticalScale = static_cast<float>(newHeight) / static_cast<float>(h);
    scratch.SetInt32(kMoColourSpace, colourSpace);
    set_size(scratch, newWidth, newHeight);
    return renderer.CanOutputFormat(scratch);
}

void roInstructionOptimizer::reduce_sources(roInstruction* chain, moMediaRecord& scratch,
                                            ro_optim_quality quality) {
    for (roInstruction* in = chain; in != nullptr; in = in->next) {
        if (in->renderer == nullptr || in->outputCount < 1 || in->inputCount != 0) continue;
        float hs = 1.0f, vs = 1.0f;
        if (!CanReduceImageSize(*in->renderer, scratch, in->outputFormats[0].ColourSpace(), quality, &hs,
                                &vs))
            continue;
        in->outputFormats[0] = scratch;
        push_size_down(in->next, in->outputIDs[0], scratch.Width(), scratch.Height(), hs, vs);
    }
}

void roInstructionOptimizer::push_size_down(roInstruction* from, int bufferID, int width, int height,
                                            float horizontalScale, float verticalScale) {
    for (roInstruction* in = from; in != nullptr; in = in->next) {
        bool found = false;
        for (int i = 0; i < in->inputCount; ++i) {
            if (in->inputIDs[i] != bufferID) continue;
            set_size(in->inputFormats[i], width, height);
            in->inputPlugs[i].horizontalScale = horizontalScale;
            in->inputPlugs[i].verticalScale = verticalScale;
            found = true;
        }
        if (!found || in->inputCount != 1) continue;
        if ((in->outputFlags[0] & kTransitionSideFlag) != 0) continue;
        for (int o = 0; o < in->outputCount; ++o) {
            if (in->outputIDs[o] == roInstruction::kDeviceID) continue;
            set_size(in->outputFormats[o], width, height);
            in->outputPlugs[o].horizontalScale = horizontalScale;
            in->outputPlugs[o].verticalScale = verticalScale;
            push_size_down(in->next, in->outputIDs[o], width, height, horizontalScale, verticalScale);
        }
    }
}

void roInstructionOptimizer::drop_covered_clear(roInstruction* chain) {
    if (chain == nullptr) return;
    for (roInstruction* in = chain; in != nullptr; in = in->next) {
        if (in->outputCount != 1 || in->inputCount != 2 || in->outputIDs[0] != roInstruction::kDeviceID)
            continue;
        if (in->renderer == nullptr || in->renderer->ClassID() != kCoreImageTransitionClass) continue;
        if ((in->settings.transitionFlags & 2) != 0) continue;
        if (chain->kind == roInstruction::kClear) chain->kind = roInstruction::kInactive;
        return;
    }
}
