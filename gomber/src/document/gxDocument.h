#pragma once

#include "bDocument.h"
#include "bMediaIcons.h"
#include "gxMasterLayer.h"

class bAssetFilter;
class bShotTemplateManager;
class gxBasket;
class bPreviewShow;
class eAppInfo;
class gxmState;

// The application's show document: the live show and its assets (from the
// base) with the master layers the operator works with, the preview show and
// every operator setting of the document. Each setting is one record of the
// document table with an id that never changes, so windows observe it; the
// named sections of the saved file are written from and read into those
// records.
//
// Main thread, except the readers (transition, durations, volumes, output
// settings, layers), which the action and worker threads call too. Every
// access takes the table's lock.
class gxDocument : public bDocument, public bIconAspect {
public:
    // The names the saved file gives the document's own keys; every
    // document calls it, once is enough.
    static void RegisterKeyNames();

    // The document refers to the application information (not owned).
    explicit gxDocument(eAppInfo* appInfo);
    ~gxDocument() override;

    // The base's initialisation, then the preview show; the base's status
    // when that fails.
    int Initialize(roBufferGroup* group, roRendererFactory* factory, bAssetManager* assets) override;
    bPreviewShow* PreviewShow() const { return fPreview; }

    // --- Master layers -----------------------------------------------------
    static constexpr int kLayerCount = 5; // 'mst0' to 'mst4' have names
    static int LayerCount() { return kLayerCount; }
    static int DocLayerToTheaterLayer(gx_master_layer id);
    static gx_master_layer TheaterLayerToDocLayer(int layer);
    static int LayerGetIndex(gx_master_layer id, int* index);
    static int LayerByIndex(gx_master_layer* id, int index);

    int GetLayerName(gx_master_layer id, zString& out);
    void SetLayerName(gx_master_layer id, const char* name);
    int LayerByName(gx_master_layer* id, const char* name);
    int GetLayerScale(gx_master_layer id, float* scale);
    void SetLayerScale(gx_master_layer id, float scale);
    int GetLayerVisibility(gx_master_layer id, bool* visible);
    void SetLayerVisibility(gx_master_layer id, bool visible);
    int GetLayerVisibilityID() const { return fLayerVisibleID; }
    static void config_filter_for_layer(bAssetFilter& filter, gx_master_layer id);

    // --- Shots -------------------------------------------------------------
    int ShotOnLayerCount(gx_master_layer id);
    int ShotOnLayerByIndex(int* asset, gx_master_layer id, int index);
    int ShotOnLayerByName(int* asset, gx_master_layer id, const char* name, unsigned flags);
    int ShotByName(int* asset, const char* name, unsigned flags);
    int AddShotWithMedia(gx_master_layer id, const char* path, int* asset);
    int RemoveShotByID(int asset);
    void SetLastClickedShot(int asset);
    int LastClickedShotID() const { return fLastClickedID; }
    void SetShotOnLayer(gx_master_layer id, int asset);
    int GetShotOnLayer(gx_master_layer id, int def);
    int ShotOnLayerID() const { return fShotOnLayerID; }

    // Puts the title previewed on 'mst0' back where its template or position
    // says; a title that is live goes again on its layer.
    void ResetTitlePosiiton(bShotTemplateManager& templates, gxBasket& basket);

    // --- Auto-live, flip-flop and go ------------------------------------------
    bool AutoLive_IsOn() const { return fAutoLiveChecked != fAutoLiveKey; }
    void AutoLive_UserClickedCheckbox(bool on);
    void AutoLive_UserPressedSpecialKey(bool down);
    int AutoLiveID() const { return fAutoLiveID; }
    bool FlipFlop_IsOn() const { return fFlipFlop; }
    void SetFlipFlop(bool on);
    void GoAction_Signal();
    int GoActionID() const { return fGoActionID; }

    // --- Transitions -------------------------------------------------------
    static const long long* DurationArray();
    static int DurationArrayCount() { return 5; }
    static long long DefaultDuration() { return 1000000; }
    static long long DurationForName(const char* name);
    void SetDurationMicro(long long duration);
    long long GetDurationMicro(long long def);
    int DurationID() const { return fDurationID; }
    void SetTransition(const char* uniqueID);
    void GetTransition(zString& out, const char* def);
    int ActiveTransitionIndex();

    // --- Volumes and mutes -------------------------------------------------
    void SetVolume(float volume);
    float GetVolume();
    void SetPreviewVolume(float volume);
    float GetPreviewVolume();
    int VolumeID() const { return fVolumeID; }
    int PreviewVolumeID() const { return fPreviewVolumeID; }
    bool GetMasterMute() const { return fMasterMute; }
    void SetMasterMute(bool on) { fMasterMute = on; }
    bool GetSpeakerMute() const { return fSpeakerMute; }
    void SetSpeakerMute(bool on) { fSpeakerMute = on; }
    bool GetPreviewMute() const { return fPreviewMute; }
    // Binds the view to the main-window state and unpacks the audio flags a
    // saved file packed into it.
    void GetGxmState(gxmState& out);

    // --- Output settings ---------------------------------------------------
    void GetAdvancedOutputSettings(zRecord& out);
    void SetAdvancedOutputSettings(const zRecord& list);
    void SetUserAdvancedOutputSettings(const zRecord& list);
    void GetUserAdvancedOutputSettings(zRecord& out);
    bool HasUserAdvancedOutputSettings();
    int GetAdvancedSettingMaxUniqueID();
    int AdvancedOutputSettingsID() const { return fOutputID; }
    void GetOutputAnnotations(zRecord& out);
    void getPresetNameList(zList<zString>& out);
    // Outputs keep distinct unique ids; those without one, or without a
    // GUID, get one. Whether anything changed.
    static bool ensureOutputSettingsHaveUniqueIDs(zRecord& list);
    static bool IsDynamicOutputType(int type) { return type >= 4 && type <= 6; }

    // --- Video-service live event -------------------------------------------
    void GetVidmoorLiveEventID_fromOutputSetting(zString& out);
    void UpdateVidmoorLiveEventIDs(const char* id);
    const char* GetCurrentVidmoorLiveEventID() const { return fLiveEventID.Str(); }
    const char* GetPreviousVidmoorLiveEventID() const { return fPreviousLiveEventID.Str(); }

    // --- Media directories and named sections -----------------------------------
    void GetMediaDirectory(const char* name, zString& out);
    void SetMediaDirectory(const char* name, const char* directory);
    int GetSection(const char* name, zRecord& out);
    void SetSection(const char* name, const zRecord& record);

    // --- Canvas aspect ratio -------------------------------------------------
    unsigned AspectRatioType();
    void SetAspectRatioType(unsigned type);
    void SetCustomAspectRatio(int width, int height);
    bool GetCustomAspectRatio(int* width, int* height);
    bool CalculateWidthHeightForAspectType(int* width, int* height);
    float AspectRatio();
    int AspectRatioID() const { return fAspectID; }
    // Icons are drawn at the canvas aspect ratio.
    float IconAspectRatio() override { return AspectRatio(); }

    // --- Source plug-in settings ---------------------------------------------
    int SetSourceSettings(const char* uid, const zRecord& settings);
    int GetSourceSettings(const char* uid, zRecord& out);
    void RemoveSourceSettings(const char* uid);
    static void GetSourceSettingUidList(zList<zString>& out, const zRecord& settings);

    // --- Social media --------------------------------------------------------
    void GetSocialMediaSettings(zRecord& out);
    void SetSocialMediaSettings(const zRecord& record);
    int SocialMediaSettingID() const { return fSocialID; }

    // --- Hot keys ------------------------------------------------------------
    static void GetValidKeyMap(const char* const** keys, int* count);
    bool MapShotAssetIDToKey(const char* key, int asset);
    bool RemoveShotAssetIDFromKey(const char* key, int asset);
    bool GetShotAssetsIDForKey(const char* key, zList<int>& out);
    bool GetKeysForShotAssetID(int asset, zList<zString>& out);
    void ClearAllShotToKeyMapping();

    // --- Windows kept in memory only -----------------------------------------
    const zRecord& cameraPreviewWindowInfo() const { return *fCameraPreviewInfo; }
    void SetCameraPreviewWindowInfo(const zRecord& record);
    const zRecord& shotEditorWindowInfo() const { return *fShotEditorInfo; }
    void SetShotEditorWindowInfo(const zRecord& record);

    // --- Saved file ------------------------------------------------------------
    static constexpr int kCurrentVersion = 6;
    const char* get_save_document_extension() override;
    int current_version_number() override { return kCurrentVersion; }
    int load_document_data(bTheaterDocument& document) override;
    int save_document_data(bTheaterDocument& document) override;
    bool perform_minor_document_updates(bTheaterDocument& document) override;
    virtual int save_output_settings(bTheaterDocument& document);
    virtual int save_preset_settings(bTheaterDocument& document);

    // The shots live when the loaded file was saved, handed over once.
    void GetShotsLiveAtDocumentSaveAndReset(zRecord& out);
    // Hands the presets the document's outputs use to the user's presets.
    void MergeDocumentPresetsIntoUserExportPresets();
    // Reads a document file only for its source plug-in settings; the
    // open failure or the load's status.
    int LoadSdkSettings(const char* path, zRecord& out);

private:
    zRecord* record(int id); // caller holds the table's lock
    int insert(zRecord* record);
    void set_auto_live_record();
    void buildPresetRecord();
    void removeOrphanAssets();
    void build_shots_live(zRecord& out);
    zRecord* find_key_list(zRecord& map, const char* key, bool create);
    bool unique_id_of_asset(int asset, zString& out);
    int shot_filter_walk(bAssetFilter& filter, int* asset, gx_master_layer id, const char* name,
                         unsigned flags);

    eAppInfo* fAppInfo;
    bPreviewShow* fPreview = nullptr;
    zRecord* fShotsLive = nullptr;
    zRecord* fCameraPreviewInfo;
    zRecord* fShotEditorInfo;
    bool fAutoLiveChecked = false;
    bool fAutoLiveKey = false;
    bool fFlipFlop = false;
    bool fMasterMute = false;
    bool fSpeakerMute = false;
    bool fPreviewMute = false;
    zString fLiveEventID;
    zString fPreviousLiveEventID;

    int fAutoLiveID = 0;
    int fFlipFlopID = 0;
    int fLastClickedID = 0;
    int fShotOnLayerID = 0;
    int fDurationID = 0;
    int fTransitionID = 0;
    int fGoActionID = 0;
    int fStateID = 0;
    int fVolumeID = 0;
    int fPreviewVolumeID = 0;
    int fOutputID = 0;
    int fAnnotationsID = 0;
    int fPresetsID = 0;
    int fVisualStyleID = 0;
    int fSingleOutputID = 0;
    int fMediaDirsID = 0;
    int fLayerNamesID = 0;
    int fLayerScalesID = 0;
    int fLayerVisibleID = 0;
    int fSectionsID = 0;
    int fAspectID = 0;
    int fSourceSettingsID = 0;
    int fSocialID = 0;
    int fKeyMapID = 0;
};
