#include "SourceSDKParameterBuffering.h"

SourceSDKParameterBuffering::SourceSDKParameterBuffering() {
    SetNamed(false);
}

int SourceSDKParameterBuffering::ReadDescription(const zRecord& record, bool fromPlugin) {
    const int result = SDKParameterString::ReadDescription(record, fromPlugin);
    if (result != 0) return result;
    fName = "buffering";
    fBufferingTimeMs = record.AsInt32("default", 0);
    fAudioOverrun = record.AsInt32("audio-overrun", 7);
    return 0;
}

int SourceSDKParameterBuffering::Write(zRecord&, bool) {
    return 0;
}
