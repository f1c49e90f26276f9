#pragma once

#include "gxseShotGlass.h"

#include <string>

class roChromaKeyFrame;
class zPoint;
class zUndo;
struct ckParameters;

// The chroma key tab: switches the key on and off for the source in channel
// A of the selected layer and edits that source's key configuration (key
// colour, key cutoff, upper luma clip, black clip), which every shot showing
// the same source shares. The key colour and the source's encoding come from
// a frame the keyer hands back on request; the same request saves the
// keyer's input picture to the Desktop.
class gxseChromaGlass : public gxseShotGlass {
public:
    static constexpr const char* kChromaKeyAsset = "chroma key";
    // Frame request flags, carried back in the reply's 'valu'.
    static constexpr unsigned kSampleColour = 1u << 0, kDetectEncoding = 1u << 1, kPickColour = 1u << 8,
                              kSaveSnapshot = 1u << 9;
    static constexpr unsigned kDefaultsRequest = 255, kPickRequest = 258, kSnapshotRequest = 512;
    static constexpr unsigned kFrameReply = z4CC("fram");
    static constexpr unsigned kScalingAlert = z4CC("chHQ");
    // The dialog check box that stops the scaling warning.
    static constexpr const char* kScalingWarningBox = "WarnWhenChromaButNoHQ";
    // The warning's own window: the program's alerts have no show-again box.
    static constexpr const char* kScalingWarningWindow = "gxse_chroma_warning";
    static constexpr const char* kScalingWarningGui = "gxse_chroma_warning_gui";

    gxseChromaGlass(gxseInstanceData& data, zUndo& undo) : gxseShotGlass(data), fUndo(undo) {}
    ~gxseChromaGlass() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandlesLiveTracking() const override { return fClickPicks; }
    void WindowModalAlert_Response(int what, int button, bool checked) override;
    void WindowModalCustom_Response(int what, const zRecord& answer) override;

    // The key is on for the selected channel.
    bool KeyIsOn();
    // The selected source's configuration record, made when missing; null
    // without a selected source. The caller holds the show's write lock.
    zRecord* Configuration(bool create);
    int ChromaKeyAsset();

    // View messages.
    void BeginTrack();
    void Changed();
    bool LiveTracking(const zRecord* message);

    // Asks the keyer for the next frame of the selected source; nothing while
    // a request is pending.
    void RequestFrame(unsigned flags, const zPoint* point);
    bool FramePending() const { return fPending != nullptr; }
    // The key is keyed from scaled video: switching it on with video scaling
    // off warns, until the user asks not to be told again.
    bool ScalingWarningDue();
    // Shows the warning over the editor, with its do-not-tell-again box.
    void WarnOfScaling();
    // The folder and name a snapshot of that encoding is saved as: the first
    // free "HalvaneRawImage_<n>" of 0 to 99, empty when all are taken.
    static std::string SnapshotPath(const std::string& folder, int encoding);

private:
    void working_parameters(ckParameters& params, bool onlyConfigured);
    void ghosting(bool on);
    void frame_reply(const zRecord& reply);
    void save_snapshot(const roChromaKeyFrame& frame);

    zUndo& fUndo;
    roChromaKeyFrame* fPending = nullptr;
    bool fClickPicks = false;
    bool fAvailable = false;
};
