#include "SourceSDKParameterTemplate.h"

#include "SourceSDKParameterBuffering.h"

int SourceSDKParameterTemplate::ReadDescription(const zRecord& record) {
    const int result = SDKParameterTemplate::ReadDescription(record);
    if (result != 0 && result != SDKCore::kSkippedChildren) return result;
    fSupportsDynamicSources = record.AsBool("supports_dynamic_sources", false);
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        if (!SDKCore::HasTag(*child, "buffering")) continue;
        SourceSDKParameterBuffering buffering;
        if (buffering.ReadDescription(*child, false) != 0) continue;
        fBufferingTimeMs = buffering.BufferingTimeMs();
        fAudioOverrun = buffering.AudioOverrunAmount();
    }
    return 0;
}

void SourceSDKParameterTemplate::Copy(const SDKParameterTemplate& other) {
    SDKParameterTemplate::Copy(other);
    if (auto* source = dynamic_cast<const SourceSDKParameterTemplate*>(&other)) {
        fSupportsDynamicSources = source->fSupportsDynamicSources;
        fBufferingTimeMs = source->fBufferingTimeMs;
        fAudioOverrun = source->fAudioOverrun;
    }
}
