#pragma once

#include "gxseShotGlass.h"

class zUndo;
struct ckParameters;

// The chroma key tab: switches the key on and off for the source in channel
// A of the selected layer and edits that source's key configuration (key
// cutoff, upper luma clip, black clip), which every shot showing the same
// source shares.
class gxseChromaGlass : public gxseShotGlass {
public:
    static constexpr const char* kChromaKeyAsset = "chroma key";

    gxseChromaGlass(gxseInstanceData& data, zUndo& undo) : gxseShotGlass(data), fUndo(undo) {}

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandlesLiveTracking() const override { return fClickPicks; }

    // The key is on for the selected channel.
    bool KeyIsOn();
    // The selected source's configuration record, made when missing; null
    // without a selected source. The caller holds the show's write lock.
    zRecord* Configuration(bool create);
    int ChromaKeyAsset();

    // View messages.
    void BeginTrack();
    void Changed();

private:
    void working_parameters(ckParameters& params, bool onlyConfigured);
    void ghosting(bool on);

    zUndo& fUndo;
    bool fClickPicks = false;
    bool fAvailable = false;
};
