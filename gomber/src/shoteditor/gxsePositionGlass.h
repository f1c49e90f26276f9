#pragma once

#include "gxseShotGlass.h"

class bAssetFilter;
class zRecord;

// The position and crop tabs: transparency, visibility, placement against
// the canvas edges, flip, aspect handling, scale to fit, tiling, border and
// the zoom of virtual-set shots, and the four crop amounts as fields and
// sliders, all on channel A of the selected layer. Changes are recorded in
// the editor's undo list.
class gxsePositionGlass : public gxseShotGlass {
public:
    static constexpr const char* kBorderNoneCmd = "cmd_gxse_border_none";
    static constexpr const char* kBorderBaseCmd = "cmd_gxse_border_popup_";

    explicit gxsePositionGlass(gxseInstanceData& data);
    ~gxsePositionGlass() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned, zRecord*, zRecord*, zRecord*) override { return false; }
    void DataToScreen() override;
    void ScreenToData() override;

    // The position code of a placement command's two letters (vertical edge
    // T or B, horizontal R or L, anything else centred); -1 for another command.
    static int PlacementCode(const char* command);
    // The rotation's y after a flip about the vertical axis.
    static float FlippedRotation(float y);
    // A typed crop value kept one pixel short of its opposite side.
    static int PinnedCrop(int value, int opposite, int size);
    // The field value a crop slider shows.
    static int SliderCrop(float slider, float opposite, int size);
    // The virtual-set zoom's share of the template's end values.
    static float ZoomShare(float slider) { return ((slider * 3.0f + 1.0f) - 1.0f) * 0.5f; }

    const zRecord& BorderMenu() const { return *fBorderMenu; }
    // The border menu from the border assets (kept until the tab is set up again).
    void BuildBorderMenu(const int* borderAssets, int count);
    // The criteria of border assets: "border_media_base_criteria" of the criteria resource, else
    // the border media type.
    static void BorderCriteria(class gxActions* actions, zRecord& criteria);

    // View messages.
    void TransparencyMessage(unsigned what);
    void TileChanged();
    void VirtualSetMessage(unsigned what);
    void CropFieldTyped(int side);
    void CropSliderMessage(int side, unsigned what);

protected:
    // The advanced preference that allows mattes.
    virtual bool mattes_enabled();
    virtual void mattes_alert();

private:
    bool media_size(bShot::Channel& channel, int& width, int& height);
    bool vectors(bShot::Layer& layer, bShot::Channel& channel, struct so_vectors& out);
    bool align(bShot::Channel& channel, int& width, int& height, float& aspect);
    void set_border(int asset);
    void place(int code);
    void show_crop();
    void store_crop();
    void sync_crop_sliders();
    void apply_zoom(float slider);
    int crop_size(int side, bShot::Channel& channel);

    int fTransparency = 0, fTile = 0, fRespect = 0, fVisible = 0, fGroup = 0, fVirtualSet = 0, fBorder = 0;
    int fCropText[4] = {};
    int fCropSlider[4] = {};
    int fSyncing = 0;
    zRecord* fBorderMenu;
    bAssetFilter* fBorderFilter = nullptr;
};
