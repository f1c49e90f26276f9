#pragma once

#include "SDKParameterTemplate.h"

// A source plug-in's description: the general description plus dynamic sources and buffering.
class SourceSDKParameterTemplate : public SDKParameterTemplate {
public:
    int ReadDescription(const zRecord& record) override;
    void Copy(const SDKParameterTemplate& other) override;

    bool SupportsDynamicSources() const { return fSupportsDynamicSources; }
    int BufferingTimeMs() const { return fBufferingTimeMs; }
    int AudioOverrun() const { return fAudioOverrun; }

private:
    bool fSupportsDynamicSources = false;
    int fBufferingTimeMs = 0;
    int fAudioOverrun = 7;
};
