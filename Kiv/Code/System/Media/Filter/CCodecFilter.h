#pragma once

#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// The step protocol shared by the compressor, decompressor and converter
// bases, on top of a kind base (CVideoFilter or CAudioFilter).
template <typename Base> class CCodecFilter : public Base {
public:
    using Sample = typename Base::S;

    // The sign bit of the pending argument: more outputs are waiting.
    static constexpr int PendingMore = INT32_MIN;

protected:
    // Default full step: write the input (unless pending says it is already
    // taken), read one output and tell whether more are waiting.
    int DefaultStep(Sample* input, Sample*& output, int& pending) {
        output = nullptr;
        int result = RESULT_OK;
        if (pending >= 0) {
            result = this->WriteSample(input);
            if (result < 0) return result;
        }
        result = this->ReadSample(output);
        if (result < 0) return result;
        if (this->GetPendingOutputSamples() != 0) {
            pending = PendingMore;
            return output != nullptr ? 0 : 1;
        }
        pending = 0;
        if (!this->draining) return output != nullptr ? 0 : 1;
        // Nothing left while draining: one more read ends the drain.
        Sample* scratch = nullptr;
        result = this->ReadSample(scratch);
        ReleaseReference(scratch);
        if (result < 0) return result;
        return output != nullptr ? 0 : 1;
    }

    // CoreWriteSample through a two-argument step. A component that overrides
    // no step at all would come back here through the default step; that
    // re-entry is refused instead of recursing.
    template <typename Step> int CoreWriteThrough(Sample* sample, Step step) {
        if (inCoreWrite) return RESULT_NOT_IMPLEMENTED;
        inCoreWrite = true;
        Sample* output = nullptr;
        int result = step(sample, output);
        inCoreWrite = false;
        if (result < 0) {
            ReleaseReference(output);
            return result;
        }
        if (output == nullptr) return 1;
        result = this->EnqueueOutputSample(output);
        output->Release();
        return result < 0 ? result : RESULT_OK;
    }

    // Drain through the full step. Outputs already queued are set aside in
    // order first, so the default step (which reads the queue itself) finds
    // nothing to hand back and cannot loop on its own outputs; everything is
    // queued again afterwards, oldest first.
    template <typename Step> void DrainThrough(Step step) {
        if (inDrain) return;
        inDrain = true;
        std::vector<Sample*> held;
        Sample* queued = nullptr;
        while (Base::CoreReadSample(queued) == 0 && queued != nullptr) {
            held.push_back(queued);
            queued = nullptr;
        }
        // No more than the queue can take again, so nothing is dropped; the
        // limit also stops a step that never runs dry.
        const std::size_t limit = static_cast<std::size_t>(Base::QueueCapacity);
        while (this->draining && held.size() < limit) {
            Sample* output = nullptr;
            int pending = 0;
            const int result = step(output, pending);
            if (result < 0 || output == nullptr) {
                ReleaseReference(output);
                break;
            }
            held.push_back(output);
        }
        for (Sample* sample : held) {
            this->EnqueueOutputSample(sample);
            sample->Release();
        }
        // A default step that ended the drain early leaves the set-aside
        // samples to be read out; the drain ends after the last of them.
        if (!held.empty()) this->draining = true;
        inDrain = false;
    }

private:
    bool inCoreWrite = false;
    bool inDrain = false;
};

} // namespace Orvelle::Kiv
