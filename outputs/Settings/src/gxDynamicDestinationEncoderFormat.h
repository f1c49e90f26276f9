#pragma once

#include "bEncoderFormat.h"
#include "gxPartnerTitles.h"
#include "zString.h"

// The video and audio tracks of a partner's encoder format.
class gxDynamicDestinationEncoderFormatVideo : public bEncoderFormatVideoFlash {
public:
    // Writes the track, then the profile code its name selects.
    int Write(zRecord& record, bool append = false) override;
    const char* ProfileName() const { return fProfileName.Str(); }
    void SetProfileName(const char* name) { fProfileName = name ? name : ""; }

private:
    zString fProfileName;
};

class gxDynamicDestinationEncoderFormatAudio : public bEncoderFormatAudioFlash {};

// An encoder format a partner accepts, read from its document.
class gxDynamicDestinationEncoderFormat : public bEncoderFormatFlash {
public:
    static constexpr const char* kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                                   "fast",      "medium",    "slow",     "slower",
                                                   "veryslow",  "placebo"};

    explicit gxDynamicDestinationEncoderFormat(const char* language);
    void InitTrack() override;
    // Reads one child of "formats": 0, 2 (no titles are needed; a bad profile) or 5.
    int ReadFormat(const zRecord& record);
    const char* Name() const { return fName.Str(); }
    const char* GetTitle() const;

private:
    zString fLanguage;
    gxPartnerTitles fTitles;
    zString fName;
};
