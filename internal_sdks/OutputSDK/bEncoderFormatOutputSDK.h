#pragma once

#include "bEncoderFormat.h"

#include <memory>

class OutputSDKLibrary;

// A plug-in library the formats point to, which the output manager may delete before them (at
// its shutdown): null once the library is gone.
class OutputSDKLibraryRef {
public:
    explicit OutputSDKLibraryRef(OutputSDKLibrary* library);
    OutputSDKLibrary* Get() const { return fAlive.expired() ? nullptr : fLibrary; }

private:
    OutputSDKLibrary* fLibrary;
    std::weak_ptr<const bool> fAlive;
};

class bEncoderFormatVideoOutputSDK : public bEncoderFormatVideo {
public:
    explicit bEncoderFormatVideoOutputSDK(OutputSDKLibrary* library) : fLibrary(library) {}
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override;

private:
    OutputSDKLibraryRef fLibrary;
};

class bEncoderFormatAudioOutputSDK : public bEncoderFormatAudio {
public:
    explicit bEncoderFormatAudioOutputSDK(OutputSDKLibrary* library) : fLibrary(library) {}
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override;

private:
    OutputSDKLibraryRef fLibrary;
};

// An encoder preset of an output plug-in: the plug-in's own settings text,
// the preset's id and whether it belongs to a dynamic output. Its output
// system is always the plug-in's name.
class bEncoderFormatOutputSDK : public bEncoderFormatSingleTrack {
public:
    // What an empty or missing settings text reads as.
    static constexpr const char* kDefaultPresetSettings = "presetSettings";

    explicit bEncoderFormatOutputSDK(OutputSDKLibrary* library);
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord& record, bool append = false) override;
    unsigned FormatType() const override;
    void InitTrack() override;

    // Null once the library is deleted.
    OutputSDKLibrary* Library() const { return fLibrary.Get(); }
    const char* PresetSettings() const { return fPresetSettings.Str(); }
    void SetPresetSettings(const char* text) { fPresetSettings = text ? text : ""; }
    const char* OutputSDKGuid() const { return fGuid.Str(); }
    bool IsDynamic() const { return fDynamic; }
    void SetDynamic(bool dynamic) { fDynamic = dynamic; }

    // A new format for a loaded plug-in's name; null for any other name.
    static bEncoderFormat* MakeForPlugin(const char* pluginName);

private:
    OutputSDKLibraryRef fLibrary;
    zString fPluginName; // the output system, kept when the library goes
    zString fPresetSettings;
    zString fGuid;
    bool fDynamic = false;
};
