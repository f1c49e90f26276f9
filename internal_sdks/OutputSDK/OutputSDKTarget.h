#pragma once

#include "HVPOutputSDK.h"
#include "OutputTarget.h"

#include <map>
#include <memory>
#include <vector>

class OutputSDKLibrary;
class ePurse;
class moAudioConverter;
class zCritical;
struct gxAppFunctions;

// The formats an output plug-in accepts for one output (one preset), as the
// plug-in described them; the compressed-format extras are copied.
class OutputSDKPresetFormat {
public:
    OutputSDKPresetFormat(const char* name, const char* presetSettings);

    // 0, or -1 for 'H264' / 'AAC.' without its extra.
    int AddVideoFormat(const HVPO_VideoFormatDescription& description);
    int AddAudioFormat(const HVPO_AudioFormatDescription& description);
    // The media records of the first description of each list.
    void GetEncodedVideoFormat(moMediaRecord& out) const;
    void GetEncodedAudioFormat(moMediaRecord& out) const;

    const char* Name() const { return fName.Str(); }
    const char* PresetSettings() const { return fPresetSettings.Str(); }
    const std::vector<HVPO_VideoFormatDescription>& VideoFormats() const { return fVideo; }
    const std::vector<HVPO_AudioFormatDescription>& AudioFormats() const { return fAudio; }

private:
    zString fName;
    zString fPresetSettings;
    std::vector<HVPO_VideoFormatDescription> fVideo;
    std::vector<HVPO_AudioFormatDescription> fAudio;
    std::vector<std::unique_ptr<uint8_t[]>> fExtras;
};

// The format callbacks handed to the plug-in; the context is the preset format being filled.
extern "C" int OutputSDK_RequestVideoFormatProc(const HVPO_VideoFormatDescription* description, void* context);
extern "C" int OutputSDK_RequestAudioFormatProc(const HVPO_AudioFormatDescription* description, void* context);

// Serves the outputs of one plug-in whose formats agree: converts where the
// program's formats differ from the plug-in's and hands every frame and block
// to the data functions of every output's formats.
class OutputSDKTarget : public OutputTarget {
public:
    // Refused connections answer this; the plug-in's own code stays its last error.
    static constexpr int kErrConnectRefused = -61302;

    OutputSDKTarget(OutputTargetFactory* factory, OutputSDKLibrary* library);
    ~OutputSDKTarget() override;

    int CanOutputFormat(moMediaRecord& format, bool flag) override;
    int SetFormat(const moMediaRecord& format) override;
    bool SupportsOutputSystem(const char* name) const override;
    int Create(const std::vector<const create_record*>& records, zRecord& error) override;
    int Destroy(const char* guid) override;
    int Connect(const char* guid, const zRecord& destination, zRecord& error) override;
    int Disconnect(const char* guid, zRecord& error) override;
    int VideoBufferProduced(Buffer* buffer) override;
    int AudioBufferProduced(Buffer* buffer, long long time, unsigned frames) override;

    // Takes the format (owned).
    void AddPresetFormat(OutputSDKPresetFormat* format);
    void RemovePresetFormat(const char* outputId);
    bool HoldsOutput(const char* outputId) const;

private:
    OutputSDKLibrary* fLibrary;
    zCritical* fCritical;
    std::map<zString, std::unique_ptr<OutputSDKPresetFormat>> fFormats;
    bool fVideoStarted = false;
    bool fAudioStarted = false;
    bool fFirstVideoLogged = false;
    bool fFirstAudioLogged = false;
    std::vector<uint8_t> fVideoConversion;
    std::unique_ptr<moAudioConverter> fAudioConverter;
    std::vector<uint8_t> fAudioConversion;
};

// One per document and plug-in: makes targets for the outputs whose preset
// names the plug-in, sharing a target among outputs whose formats agree.
class OutputSDKTargetFactory : public OutputTargetFactory {
public:
    static constexpr const char* kGUID = "44783195-A996-42E5-9C60-F105CF221108";

    OutputSDKTargetFactory(gxAppFunctions* appFunctions, ePurse* purse, OutputSDKLibrary* library);
    ~OutputSDKTargetFactory() override;

    int CreateCompatibleOutputTarget(const char* guid, const zRecord& media, OutputTarget** out) override;
    void GetDescription(outputtarget_factory_description& out) override;
    void remove_output_target(OutputTarget* target) override;

    OutputSDKLibrary* Library() const { return fLibrary; }

private:
    std::vector<OutputSDKTarget*> fTargets;
    zCritical* fCritical;
    gxAppFunctions* fAppFunctions;
    ePurse* fPurse;
    OutputSDKLibrary* fLibrary;
    bool fClosing = false;
};

// Whether two media records describe the same format (by the first one's kind).
bool is_media_format_compatible(const moMediaRecord& a, const moMediaRecord& b);
