#pragma once

#include "zObservable.h"
#include "zRecordable.h"
#include "zString.h"

#include <map>
#include <string>
#include <vector>

class bBeamFunctions;
class bEncoderFormat;
class eResources;
class gxAppFunctions;
class zRecord;

// A named encoder preset: one encoder format and the flags that decide where
// it is listed and whether it is stored. Its record is a "preset" element
// whose only child is the format's "movie" record.
class gxEncoderFormatPreset : public zRecordable {
public:
    static constexpr const char* kGroupFlash = "Flash";
    static constexpr const char* kGroupRiverlet = "Riverlet";
    static constexpr const char* kGroupQuicktime = "Quicktime";
    static constexpr const char* kGroupRiverletLegacy = "RiverletLegacy";
    static constexpr const char* kGroupVidmoor = "vidmoor";
    static constexpr const char* kGroupVirtualCamera = "VirtualCamera";
    static constexpr const char* kGroupReplay = "Replay";
    static constexpr const char* kGroupMezzanineMOV = "MezzanineMOV";

    // Takes the format (deleted with the preset).
    explicit gxEncoderFormatPreset(bEncoderFormat* format);
    ~gxEncoderFormatPreset() override;
    gxEncoderFormatPreset(const gxEncoderFormatPreset&) = delete;
    gxEncoderFormatPreset& operator=(const gxEncoderFormatPreset&) = delete;

    // Reads a "preset" element with children; -1 otherwise, or the format's error.
    int Read(const zRecord& record, unsigned index = 0) override;
    // Writes the element and the format's record as its only child; -1 when asked to append.
    int Write(zRecord& record, bool append = false) override;

    bEncoderFormat* GetFormat() const { return fFormat; }
    const char* Name() const { return fName.Str(); }
    const char* FormatName() const;
    const char* GroupName() const { return fGroup.Str(); }
    const char* ID() const { return fID.Str(); }
    unsigned FormatType() const;
    unsigned MergeVersion() const { return fMergeVersion; }
    bool IsDefault() const { return fIsDefault; }
    bool IsSupported() const { return fSupported; }
    void SetName(const char* name) { fName = name ? name : ""; }
    void SetGroupName(const char* group) { fGroup = group ? group : ""; }
    void SetSupported(bool on) { fSupported = on; }
    bool ShowInGui() const { return fShowInGui; }
    bool ShowGui() const { return fShowInGui; }
    void SetShowGui(bool on) { fShowInGui = on; }
    bool SaveToDisk() const { return fSaveToDisk; }
    void SetSaveToDisk(bool on) { fSaveToDisk = on; }
    bool IsDefaultInGUI() const { return fDefaultInGUI; }

private:
    zString fName;
    zString fGroup;
    zString fID;
    unsigned fMergeVersion = 5;
    bool fIsDefault = false;
    bool fSupported = true;
    bool fShowInGui = true;
    bool fSaveToDisk = true;
    bool fDefaultInGUI = false;
    bEncoderFormat* fFormat;
};

// The process-wide store of named encoder presets: the application's preset
// files, the user presets kept in the preference file, the formats that
// destinations offer and those taken from documents. Changed on the main
// thread only; observers hear of every change ('kBEc', "exportPresetMsg").
class gxEncoderPresets : public zObservable {
public:
    typedef std::vector<gxEncoderFormatPreset*> PresetList;

    // Change messages.
    static constexpr unsigned kMessage = 0x6B424563; // 'kBEc'
    enum : int { kPresetsAdded = 111, kPresetsRemoved = 222, kPresetReplaced = 333 };
    static constexpr const char* kVirtualCameraPreset = "HalvaneInternalVirtualCameraPreset";
    // The user preset file of a store that runs without the application's preferences.
    static constexpr const char* kDefaultUserFile = "halvane_user_encoder_presets.xml";

    // The format of an output plug-in named exactly so (null when none); set by the plug-in host.
    typedef bEncoderFormat* (*PluginFormatProc)(const char* name);
    static void SetPluginFormatProc(PluginFormatProc proc);
    // The presets that destinations offer (owned by them); set by the destination manager.
    typedef void (*DestinationPresetsProc)(PresetList& out);
    static void SetDestinationPresetsProc(DestinationPresetsProc proc);

    // Makes the process-wide store (empty) in place of any earlier one.
    static void Startup(gxAppFunctions* app);
    // The process-wide store; one keeping its user presets in its own file
    // is made when the application made none.
    static gxEncoderPresets* Default();
    static void Shutdown();

    void SetBeamFunctions(bBeamFunctions* functions) { fFunctions = functions; }
    void SetFileNames(const char* legacyUserFile, const char* presetFile);
    void SetAppInfo(const zRecord& info);
    // Reads the preset files, the user presets and the destinations' presets: 0 or the first error.
    int LoadEncoderFromResources(eResources* resources, bool flag = false);
    void ReloadDynamicPresets();

    // A preset of the class the format name selects (leading letters, any case), unnamed; null when none.
    static gxEncoderFormatPreset* CreatePreset(const char* formatName);

    // Lookups by name (with case).
    gxEncoderFormatPreset* GetPresetForName(const char* name) const;
    bEncoderFormat* GetEncoderPresetForName(const char* name) const;
    int GetFormatNameForEncoderPreset(const char* name, zString& out) const;
    const char* GetIDForName(const char* name) const;
    int GetMediaRecordForName(const char* name, zRecord& out) const;
    int GetTrackForPreset(const char* name, unsigned kind, zRecord& out) const;
    bool IsUserPreset(const char* name) const;
    int CreateSummary(const char* name, zString& out) const;
    int GetBitRateForPreset(const char* name, int* out) const;

    // Lists and menus.
    void GetEncoderList(PresetList& out, bool onlyGui, bool includeRiverletLegacy) const;
    void BuildEncoderMenu(zRecord& menu, unsigned codecFlags, bool withFormatName) const;
    bool IsPresetCodecsEnabledWithFlags(unsigned codecFlags, const gxEncoderFormatPreset* preset) const;
    bool IsVisible(const gxEncoderFormatPreset* preset) const;
    void StoreVisibleState(const gxEncoderFormatPreset* preset, bool visible, bool last);

    // Changes: each saves the user presets and tells the observers.
    int CreateNewUserPreset(const char* formatName, const char* name);
    int CreateNewPreset(const char* name, const zRecord& formatRecord, void* unused = nullptr);
    int SetPresetRecordForName(const char* name, const zRecord& formatRecord);
    int SetEncoderPresetForName(const char* name, gxEncoderFormatPreset* preset);
    int RemovePreset(const char* name);
    void MergeOutputPresetsFromDocument(const zRecord& section);
    void SaveEncoderToResources();

    // Writes the session description of a network output of the preset to the path.
    int GenerateSDPFileNameForPreset(const char* name, const zRecord& output, zRecord& outRecord,
                                     const char* path) const;

    int PresetCount() const { return static_cast<int>(fCache.size()); }
    const PresetList& UserPresets() const { return fUser; }

    ~gxEncoderPresets() override;

private:
    explicit gxEncoderPresets(gxAppFunctions* app);
    int read_preset_file(const char* file, PresetList& out);
    // Reads the list's elements into out: the status of the last element that had a movie record.
    int loadPresetsFromRecord(const zRecord& list, PresetList& out,
                              std::vector<const zRecord*>* sources = nullptr);
    void loadPresetsFromCache();
    int readMediaRecord(gxEncoderFormatPreset& preset, const zRecord& formatRecord);
    void move_old_user_presets();
    const gxEncoderFormatPreset* legacy_named(const char* name) const;
    bool take_out_of_user(gxEncoderFormatPreset* preset);
    void notify(int message);
    int prefs_get(const char* group, zRecord& out);
    void prefs_set(const char* group, const zRecord& record);

    gxAppFunctions* fApp;
    eResources* fResources = nullptr;
    bBeamFunctions* fFunctions = nullptr;
    bool fOwnFile = false; // user presets in kDefaultUserFile instead of the preferences
    zString fLegacyUserFile;
    zString fPresetFile{"encoder_presets.xml"};
    bool fFilterGuiLoaded = false;
    int fFilterWindowID = 0;
    PresetList fUser, fApplication, fLegacy, fDocumentLegacy, fDestination, fCache;
    std::map<std::string, gxEncoderFormatPreset*> fIndex;
    bool fForceMainConcept = true;
    bool fX264Disabled = false;
    bool fDisableX264 = false, fDisableVP6 = false, fDisableProRes = false, fDisableMJPEG = false;
};
