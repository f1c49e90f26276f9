#pragma once

#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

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
        if (askingForHeldFrames) {
            pending = 0;
            return 1;
        }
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

    // End of stream through the full step: the step is asked without input
    // for the frames the codec still holds, oldest first, and each one joins
    // the output queue. When the queue is full, the rest is asked for as the
    // reader makes room (ReadSample), so nothing is left inside the codec when
    // the drain ends. A failing step ends the drain with its error, answered
    // by the next read.
    template <typename Step> void DrainThrough(Step step) {
        askingForHeldFrames = true;
        codecMayHoldFrames = true;
        while (codecMayHoldFrames && this->GetPendingOutputSamples() < Base::QueueCapacity) {
            Sample* output = nullptr;
            int pending = 0;
            const int result = step(output, pending);
            if (result >= 0 && output != nullptr) {
                const int queued = this->EnqueueOutputSample(output);
                output->Release();
                if (queued >= 0) continue;
                drainError = queued;
            } else {
                ReleaseReference(output);
                if (result < 0) drainError = result;
            }
            codecMayHoldFrames = false;
        }
        askingForHeldFrames = false;
    }

public:
    int ReadSample(Sample*& out) override {
        out = nullptr;
        if (this->draining && codecMayHoldFrames && this->GetPendingOutputSamples() < Base::QueueCapacity)
            this->Drain();
        if (drainError < 0) {
            const int error = drainError;
            drainError = 0;
            return error;
        }
        return Base::ReadSample(out);
    }

private:
    bool inCoreWrite = false;
    // While the drain asks the step for held frames: the default step holds
    // none of its own (what it holds comes out through the reads).
    bool askingForHeldFrames = false;
    bool codecMayHoldFrames = false;
    int drainError = 0;
};

} // namespace Orvelle::Kiv
