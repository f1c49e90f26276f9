#pragma once

#include "eDataGlass.h"
#include "gxDestination.h"

// The base of every RTMP destination, the online services' included: the
// destination is its own settings glass.
class gxRtmpDestination : public gxDestination, public eDataGlass {
public:
    // URLs are judged up to this length; a longer one is never complete.
    static constexpr size_t kMaxURLLength = 2055;

    explicit gxRtmpDestination(ePurse& purse) : eDataGlass(purse) {}
    ~gxRtmpDestination() override;

    bool SupportsStreamDelay() override { return true; }
    // Presets without a video format pass; otherwise x264, H.264 or VP6 (any letter case).
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    // A complete URL (scheme, host and application) and a stream name besides the base rule.
    bool FullyConfigured(const moOutputAccessor& output) override;
    eDataGlass* GetDataGlass() override { return this; }
    void UpdateConfigState() override {}

    // The two configuration-state flags the output settings window shows
    // (configured or "not configured"); each RTMP destination reports its own
    // through UpdateConfigState.
    void updateStateViews(bool first, bool second) {
        fStateFirst = first;
        fStateSecond = second;
        fStateKnown = true;
    }
    bool StateFirst() const { return fStateFirst; }
    bool StateSecond() const { return fStateSecond; }
    // False until the destination has reported.
    bool StateKnown() const { return fStateKnown; }

    // At least three pieces when split at "/" with empty pieces dropped.
    static bool IsCompleteURL(const char* url);

private:
    bool fStateFirst = false;
    bool fStateSecond = false;
    bool fStateKnown = false;
};
