#include "Media/Filter/FilterValues.h"

#include "Media/Filter/CComponentInventories.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

// Function pointers travel through the component's untyped slots.
template <class F> void* ToSlot(F function) {
    return reinterpret_cast<void*>(function);
}
template <class F> F FromSlot(void* slot) {
    return reinterpret_cast<F>(slot);
}

// The sample slot adapter shared by the video and audio forms: the callback
// sees a handle on what the slot holds; on success the slot takes the
// handle's sample with a reference of its own.
template <class Handle, class Sample, class Function>
int GetInputThrough(CMediaSample*& slot, int value, void* function, void* data) {
    Handle handle = Handle::FromObject(dynamic_cast<Sample*>(slot));
    const int result = FromSlot<Function>(function)(handle, value, data);
    if (result < 0) return result;
    CMediaSample* chosen = static_cast<Sample*>(handle);
    if (chosen != slot) {
        CMediaSample* previous = slot;
        slot = AddReference(chosen);
        ReleaseReference(previous);
    }
    return result;
}

// The output adapter: the callback's handle holds its own reference for the
// call; the component's reference is untouched.
template <class Handle, class Sample, class Function>
int ReceiveOutputThrough(CMediaSample* sample, void* function, void* data) {
    return FromSlot<Function>(function)(Handle::FromObject(dynamic_cast<Sample*>(sample)), data);
}

// The first of an inventory's valid components, with a reference of its own.
template <class C> C* FirstOf(CList<C>* list) {
    if (list == nullptr) return nullptr;
    C* first = list->Get(0);
    list->Release();
    return first;
}

} // namespace

int VideoFilter::SetGetInputCallback(GetInputFunction function, void* data) {
    typed->SetInputCallback(&VideoFilter::GetInput, ToSlot(function), data);
    return RESULT_OK;
}

int VideoFilter::SetReceiveOutputCallback(ReceiveOutputFunction function, void* data) {
    typed->SetOutputCallback(&VideoFilter::ReceiveOutput, ToSlot(function), data);
    return RESULT_OK;
}

int VideoFilter::GetInput(CMediaSample*& slot, int value, void* function, void* data) {
    return GetInputThrough<VideoSample, CVideoSample, GetInputFunction>(slot, value, function, data);
}

int VideoFilter::ReceiveOutput(CFilterBase*, CMediaSample* sample, void* function, void* data) {
    return ReceiveOutputThrough<VideoSample, CVideoSample, ReceiveOutputFunction>(sample, function, data);
}

int AudioFilter::SetGetInputCallback(GetInputFunction function, void* data) {
    typed->SetInputCallback(&AudioFilter::GetInput, ToSlot(function), data);
    return RESULT_OK;
}

int AudioFilter::SetReceiveOutputCallback(ReceiveOutputFunction function, void* data) {
    typed->SetOutputCallback(&AudioFilter::ReceiveOutput, ToSlot(function), data);
    return RESULT_OK;
}

int AudioFilter::GetInput(CMediaSample*& slot, int value, void* function, void* data) {
    return GetInputThrough<AudioSample, CAudioSample, GetInputFunction>(slot, value, function, data);
}

int AudioFilter::ReceiveOutput(CFilterBase*, CMediaSample* sample, void* function, void* data) {
    return ReceiveOutputThrough<AudioSample, CAudioSample, ReceiveOutputFunction>(sample, function, data);
}

VideoDecompressor VideoDecompressor::Create(const VideoProperties& properties) {
    return VideoDecompressor(
        FirstOf(CVideoDecompressorInventory::GetValidComponents(static_cast<CVideoProperties*>(properties))));
}

AudioDecompressor AudioDecompressor::Create(const AudioProperties& properties) {
    return AudioDecompressor(
        FirstOf(CAudioDecompressorInventory::GetValidComponents(static_cast<CAudioProperties*>(properties))));
}

} // namespace Orvelle::Kiv
