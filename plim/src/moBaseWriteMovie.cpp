#include "moBaseWriteMovie.h"

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zCriticalRW.h"

moBaseWriteMovie::moBaseWriteMovie() : fOutputsLock(new zCriticalRW) {}

moBaseWriteMovie::~moBaseWriteMovie() {
    for (moStream* stream : fWriteStreams)
        stream->Release();
    fWriteStreams.clear();
}

int moBaseWriteMovie::CreateStreams(const zRecord& preset) {
    const int count = preset.ChildCount();
    for (int i = 0; i < count; ++i) {
        const zRecord* child = preset.Child(static_cast<unsigned>(i));
        if (!child) continue;
        moMediaRecord format(*child);
        if (!format.AsBool(kMoEnabled, false)) continue;
        moStream* stream = nullptr;
        int result = CreateWriteStream(format, &stream);
        if (result != 0) {
            // A stream handed back with a failure would otherwise leak.
            if (stream) stream->Release();
            return result;
        }
        if (stream) fWriteStreams.push_back(stream);
    }
    return 0;
}

int moBaseWriteMovie::GetWriteStreamForType(int kind, moStream** out) {
    if (!out) return kErrBadArgument;
    for (moStream* stream : fWriteStreams) {
        if (stream->EncodedFormat().MediaType() == kind) {
            stream->AddRef();
            *out = stream;
            return 0;
        }
    }
    return kErrNoStreamOfType;
}

int moBaseWriteMovie::BeginWritingFromDestination(const zRecord& outputs, const zRecord* settings,
                                                  zRecord& result) {
    int r = 0;
    const int count = outputs.ChildCount();
    for (int i = 0; i < count && r == 0; ++i) {
        moOutputAccessor output(outputs.Child(static_cast<unsigned>(i)));
        if (output.Record() && output.OutputEnabled()) r = BeginOutput(output, settings, result);
    }
    fOutputs.Copy(outputs, true, true);
    return r;
}

int moBaseWriteMovie::UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
                                   mo_output_update update) {
    if (update != kMoOutputUpdateAdd && update != kMoOutputUpdateRemove && update != kMoOutputUpdateEnabled)
        return kErrBadOutputUpdate;

    zAutoCriticalWrite hold(fOutputsLock.get());
    const mo_output type = output.OutputType();
    moOutputAccessor stored;
    int r = 0;
    switch (update) {
    case kMoOutputUpdateAdd:
        r = BeginOutput(output, settings, result);
        if (r == 0) {
            r = moOutputAccessor::FindOutputForType(fOutputs, stored, type, true);
            if (r == 0 && stored.Record() && output.Record()) stored = output;
        }
        break;
    case kMoOutputUpdateRemove:
        r = moOutputAccessor::FindOutputForType(fOutputs, stored, type, false);
        if (r == 0) {
            r = EndOutput(output, stored, result);
            // The writer has let go of the output whatever it answered.
            delete fOutputs.RemoveChildPtr(stored.Record());
        }
        break;
    default:
        r = moOutputAccessor::FindOutputForType(fOutputs, stored, type, false);
        if (r == 0) stored.SetOutputEnabled(output.OutputEnabled());
        break;
    }
    return r;
}

bool moBaseWriteMovie::IsOutputActive(mo_output type) {
    zAutoCriticalRead hold(fOutputsLock.get());
    return IsWritingType(type);
}

bool moBaseWriteMovie::IsWritingType(mo_output type) {
    moOutputAccessor stored;
    if (moOutputAccessor::FindOutputForType(fOutputs, stored, type, false) != 0) return false;
    return stored.OutputEnabled();
}

void moBaseWriteMovie::BeginStreamWrite() {
    fOutputsLock->LockRead(false);
}

void moBaseWriteMovie::EndStreamWrite() {
    fOutputsLock->UnlockRead();
}

int moBaseWriteMovie::get_output_at(int index, moOutputAccessor& out) {
    if (!out.Record()) return kErrBadArgument;
    zAutoCriticalRead hold(fOutputsLock.get());
    if (index < 0 || index >= fOutputs.ChildCount()) return kErrOutputIndex;
    zRecord* child = fOutputs.Child(static_cast<unsigned>(index));
    if (!child) return kErrOutputIndex;
    out = *child;
    return 0;
}

void moBaseWriteMovie::WriteLock() {
    fOutputsLock->LockWrite(false);
}

void moBaseWriteMovie::WriteUnlock() {
    fOutputsLock->UnlockWrite();
}
