#pragma once

#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roXISourceGUI.h"

#include <memory>
#include <string>
#include <vector>

class roBuffer2;
class roSourcesPluginMethods;
class zCritical;

// The sync test's source and the slide show's.
inline constexpr const char* kTickmereSourceID = "roTickmereRenderers";
inline constexpr const char* kSlideShowSourceID = "roSlideShowRenderer_mac";
inline constexpr const char* kTickmereFactoryGUID = "A4CAC8D5-3F15-44A4-9808-DF8BF605A482";
inline constexpr const char* kTickmereBundleID = "net.orvelle.halvane.tickmere";

// Frames of 16-bit stereo sound (left in the low half of each word) that a
// tone is written into.
struct PCM_Data {
    unsigned* frames;
    int count;
};

// A two-frequency keypad tone: both channels of each frame carry the sum
// of the two sines, each scaled by gain × 32500 and truncated.
void generateFreqDTMF(PCM_Data& data, double rowFrequency, double columnFrequency, int sampleRate,
                      double gain);
void generateKeyDTMF(PCM_Data& data, char key, int sampleRate, double gain);
// The keypad's frequencies; a key outside it gets 697 Hz and 1209 Hz.
int rowFreqForKey(char key);
int colFreqForKey(char key);

// Flashes 720 x 480 between opaque green (first half of each second of
// render time) and opaque red.
class roTickmereVideoRenderer : public roRenderer2 {
public:
    explicit roTickmereVideoRenderer(roBufferGroup2& group) : roRenderer2(group) {}
    int GetMediaType() override;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
};

// Plays a tone during the first half of each second of render time, in
// cues of one thirtieth of a second.
class roTickmereAudioRenderer : public roRenderer2 {
public:
    static constexpr int kToneFrames = 22050;
    static constexpr int kFramesPerCue = 1470;

    explicit roTickmereAudioRenderer(roBufferGroup2& group);
    int GetMediaType() override;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    // "audioActive" (true when missing) switches the tone on.
    int ChangeConfigurationSettings(const zRecord& settings, int unused, zRecord& out) override;

private:
    std::vector<unsigned> m_tone;
    int m_toneFrameCount = kToneFrames;
    long long m_toneSecond = 0;
    int m_playedFrames = 0;
    bool m_audioActive = true;
};

// Steps through JPEG pictures of the user's pictures folder, one every five
// seconds of render time.
class roSlideShowRenderer_mac : public roRenderer2 {
public:
    static constexpr long long kPictureMicros = 5000000;

    explicit roSlideShowRenderer_mac(roBufferGroup2& group);
    ~roSlideShowRenderer_mac() override;
    int GetMediaType() override;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;

    // Replaces the picture list (the folder search is skipped).
    void SetPaths(const std::vector<std::string>& paths);

private:
    void load_paths();
    roBuffer2* load_buffer_from_path(const std::string& path);

    zCritical* m_lock;
    std::unique_ptr<std::vector<std::string>> m_paths;
    int m_index = 0;
    roBuffer2* m_current = nullptr;
    long long m_loadedAt = 0;
};

class roTickmereRenderersFactory : public roRendererFactory2, public roXISourceGUI {
public:
    explicit roTickmereRenderersFactory(roSourcesPluginMethods* methods);
    ~roTickmereRenderersFactory() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    int GetDescription(ro_factory_description& out) override;
    bool ShouldPluralizeGroupName() override { return true; }
    int OpenSource(const char*, const zRecord&, zRecord&) override { return 0; }
    void CloseSource(const char*) override {}
    int CreateSourceConfigurationSettings(ro_source_description&, zRecord&) override { return -28; }
    int ChangeConfigurationSettings(const char*, const zRecord&, zRecord&) override { return 0; }
    int CreateRendererFromSourceID(const char* uniqueID, const zRecord& configuration, int mediaKind,
                                   roBufferGroup2& group, roRenderer2** out) override;
    const char* Http_DirectoryName() override { return nullptr; }
    int Http_ProcessRequest(zBuffer&, zString&, zRecord*, const char*) override { return -1; }
    int DocumentBasketLoaded() override { return 0; }

    int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent, roSourceGUIFunctions* functions,
                        int scope, zRecord& configuration, eGlass** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    roSourcesPluginMethods* m_methods;
    roSlideShowRenderer_mac* m_slideShow = nullptr;
};
