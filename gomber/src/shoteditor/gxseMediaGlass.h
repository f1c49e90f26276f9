#pragma once

#include "gxseShotGlass.h"

class bAssetDataSource;
class bAssetFilter;
class eGridFlow_pi;
class gxSourcesManager;

// The media tab: the document's assets in three segments (live sources,
// files, titles); the asset chosen in the grid plays in channel A of the
// selected layer at once. A title template chosen for a layer that shows a
// title keeps the texts typed into it.
class gxseMediaGlass : public gxseShotGlass {
public:
    enum Segment { kLive, kFile, kText };

    explicit gxseMediaGlass(gxseInstanceData& data);
    ~gxseMediaGlass() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    void Prefs_Changed(zRecord& prefs) override;
    void GetWindowInformation(zRecord& info) override;
    void SetWindowInformation(const zRecord& info) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void DataToScreen() override;
    void ScreenToData() override {}

    int CurrentSegment() const { return fSegment; }
    bAssetDataSource* Source() const { return fSource; }
    // The segment of the selected channel's asset.
    void SetSegmentFromAsset();
    // Puts the grid's asset into the channel (the operator chose it).
    void RefreshSelected();
    // The criteria of a segment's assets.
    static void SegmentCriteria(int segment, zRecord& criteria);
    // The add button's menu for the current segment; the live segment's rebuilds the source list.
    void BuildAddMenu(zRecord& menu);
    // Pops the add menu up on the add button.
    void PopUpAddMenu();
    // The rows of the live-source menu as last built, each with the source's unique id ('runi').
    const zRecord& SourceList() const { return fSourceList; }
    // The application's sources manager unless one is given here (null: the application's again).
    void SetSourcesManager(gxSourcesManager* sources) { fSourcesOverride = sources; }
    gxSourcesManager* Sources();

private:
    void change_asset();
    // Adds an asset for the source of that unique id, shown in the grid at once.
    void add_source_asset(const char* uniqueID);
    void show_segment();
    int carry_title(int chosen, bShot::Channel& channel);
    void ghosting();

    int fSegment = kLive;
    bAssetFilter* fFilter = nullptr;
    bAssetDataSource* fSource = nullptr;
    eGridFlow_pi* fGrid = nullptr;
    int fSegmentViews[3] = {};
    zRecord fSourceList;
    gxSourcesManager* fSourcesOverride = nullptr;
};
