#pragma once

#include "zString.h"

#include <memory>
#include <vector>

class bEncoderFormat;
class zRecord;

// A named encoder preset: its format type, whether lists show it, its group
// and the encoder format it describes.
class gxEncoderFormatPreset {
public:
    gxEncoderFormatPreset(const char* name, const char* formatType);
    ~gxEncoderFormatPreset();
    gxEncoderFormatPreset(const gxEncoderFormatPreset&) = delete;
    gxEncoderFormatPreset& operator=(const gxEncoderFormatPreset&) = delete;

    const char* Name() const { return fName.Str(); }
    const char* FormatType() const { return fFormatType.Str(); }
    bool ShowGui() const { return fShowGui; }
    void SetShowGui(bool on) { fShowGui = on; }
    const char* GroupName() const { return fGroup.Str(); }
    void SetGroupName(const char* group) { fGroup = group ? group : ""; }
    bEncoderFormat* GetFormat() const { return fFormat.get(); }

    // A preset from its record; null without a name.
    static std::unique_ptr<gxEncoderFormatPreset> FromRecord(const zRecord& record);
    void Write(zRecord& record) const;

private:
    zString fName;
    zString fFormatType;
    zString fGroup;
    bool fShowGui = true;
    std::unique_ptr<bEncoderFormat> fFormat;
};

// The user's encoder presets, kept in their file in the Preferences folder;
// every preset handed back is saved at once.
class gxEncoderPresets {
public:
    static constexpr const char* kDefaultUserFile = "halvane_user_encoder_presets.xml";

    // The process-wide store (made, and its file read, on first use).
    static gxEncoderPresets* Default();
    static void Shutdown();

    // The user preset file's name (read again at once).
    void SetFileNames(const char* userFile, const char* factoryFile);
    gxEncoderFormatPreset* GetPresetForName(const char* name) const;
    bEncoderFormat* GetEncoderPresetForName(const char* name) const;
    // Adds a user preset of the type with that name (replacing one of the
    // same name) and saves: 0, or -1 without a name.
    int CreateNewUserPreset(const char* formatType, const char* name);
    // Stores the preset under the name and saves the user presets: 0, or -1
    // when no preset has the name or the file cannot be written.
    int SetEncoderPresetForName(const char* name, gxEncoderFormatPreset* preset);
    int PresetCount() const { return static_cast<int>(fPresets.size()); }

private:
    gxEncoderPresets();
    void load();
    int save() const;

    zString fUserFile;
    std::vector<std::unique_ptr<gxEncoderFormatPreset>> fPresets;
};
