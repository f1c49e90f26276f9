#pragma once

#include "moDestination.h"

class eDataGlass;
class gxEncoderFormatPreset;
class moOutputAccessor;
class zString;

// Where one output of a document goes, and at once the settings glass that
// edits its part of the output record. A record belongs to the destination
// whose brand equals its "output_branding".
class gxDestination : public moDestination {
public:
    // The sections of the output settings window.
    enum : int {
        kSectionServices = 0,
        kSectionRecordToDisk = 1,
        kSectionRtmpServer = 2,
        kSectionQtStreaming = 3
    };
    // Modes of SupportsSettings.
    enum : int { kModeBranded = 1, kModeAny = 2 };
    static constexpr const char* kOpenURLCommand = "cmd_open_url;";

    gxDestination() = default;
    ~gxDestination() override;

    bool GenerateDestinationSummaryString(zString& out, const char* label, const moOutputAccessor& output,
                                          const zRecord* settings, bool flag) override;
    virtual void LoadDataGlassBeforeEmbed(zRecord&) {}
    virtual bool SupportsSettings(const moOutputAccessor& output, int mode);
    virtual bool FullyConfigured(const moOutputAccessor& output);
    virtual bool SupportsPreset(const gxEncoderFormatPreset* preset);
    virtual bool SupportsCodec(const char*) { return true; }
    virtual bool SupportsCustomPresets() { return true; }
    virtual eDataGlass* GetDataGlass() { return nullptr; }
    virtual bool AllowChangingDestination() { return true; }
    virtual void UpdateConfigState() {}
    virtual bool HandleDestinationCommand(const char* command);
    virtual bool SupportsStreamDelay() { return false; }
    virtual bool RequiresReload() { return false; }
    virtual void SelectedDestinationChanged() {}
    virtual int InternalType() { return kSectionServices; }

    // A GUI description resource parsed into the record: 0, or -1 (the record
    // emptied) when it is missing or does not parse.
    static int LoadGuiResource(zRecord& gui, const char* fileName);

    // The address opener of "cmd_open_url;" commands (the system's by default).
    typedef int (*URLOpener)(const char* url);
    static void SetURLOpener(URLOpener opener);
};
