#pragma once

enum be_media_type : int;
class bAssetFilter;
class bAssetManager;
class zRecord;
class zString;
struct ePurse;

// Free functions over an asset manager: adding assets of each kind, reading
// the asset lists shipped as XML resources, the standard filters, and
// settings passed to the renderers of live sources. None keeps state; the
// manager does its own locking. Out asset ids may be null.
namespace bAssetUtils {

// Adds a media file as a public asset named by the name, else the path's
// leaf; a public asset with that URL already there is given back instead.
// A failure is shown as an alert when a window context is given, unless an
// error list is given or errors are collected: then the list (when given,
// with collectErrors and a window context) gets {"file name", "error value"}.
// 0, or the manager's code.
int AddFileAsset(bAssetManager* manager, const char* path, ePurse* windowContext, int* assetID,
                 const char* name, bool collectErrors, zRecord* errors);

int AddSpecialTransitionAsset(bAssetManager* manager, const char* uniqueID, const char* name,
                              zRecord* factoryInfo, int* assetID);
// A remote-screen source of the companion program at the host.
int AddRPCAsset(bAssetManager* manager, const char* host, zRecord* factoryInfo, int* assetID, int quality,
                int fps);
// 0 with the asset's URL when it is a companion-program source, else -1.
int GetRPCAsset(bAssetManager* manager, int assetID, zString& url);

// Fills a title record: media type, type "veil", the unique id or, without
// one, "veil_title_" and the current time in microseconds.
void create_empty_veil_asset_record(zRecord& record, be_media_type type, const char* uniqueID);
// An empty title named so, holding one empty "veil_graphic" element.
int AddEmptyVeilAsset(bAssetManager* manager, const char* name, zRecord* factoryInfo, int* assetID);

// A private file asset whose unique id is its name, or the one given; its
// renderers are made on first use when lazyCount is not 0. -1 when the URL,
// the name or the unique id is missing.
int AddPrivateFileAsset(bAssetManager* manager, const char* url, const char* name, int* assetID,
                        int lazyCount);
int AddPrivateFileAsset(bAssetManager* manager, const char* url, const char* name, const char* uniqueID,
                        int* assetID, int lazyCount);

// Adds the "scene", "veil_graphic", "matte" and "border" elements of an
// asset list file as assets (private ones when asked). URLs that name no
// file are looked up below the base directory, when given. -1 when the file
// cannot be read, else 0 (a file that does not parse adds nothing).
int ReadFromDisk(bAssetManager* manager, const char* path, bool isPrivate, const char* baseDirectory);

// Sets (never clears) the flags for a source of pictures or of sound; -1
// when the id names no asset.
int IsCaptureDevice(bAssetManager* manager, int assetID, bool* video, bool* audio);

// The standard filters: a new filter with one reference for the caller, or
// null when its criteria cannot be set.
bAssetFilter* create_filter_for_criteria(bAssetManager* manager, const zRecord& criteria);
bAssetFilter* FilterForCaptureSources(bAssetManager* manager);
bAssetFilter* FilterForLiveAudioSources(bAssetManager* manager);
bAssetFilter* FilterForLiveImageSources(bAssetManager* manager);
bAssetFilter* FilterForFileImageSources(bAssetManager* manager);
bAssetFilter* FilterForAudioFiles(bAssetManager* manager);

// Gives every renderer of a live picture source the quality record.
int ChangeCaptureDevicesQuality(bAssetManager* manager, int assetID, const zRecord& quality);
// Delays the sound of every renderer of the asset that can be delayed.
int SetDelayForAudioAsset(bAssetManager* manager, int assetID, float seconds);
// The companion program's shared settings, for one asset or every public one.
int ChangeGlimmerpostGlobalSettingsForAsset(bAssetManager* manager, int assetID, const zRecord& settings);
int ChangeGlobalGlimmerpostSettings(bAssetManager* manager, const zRecord& settings);

} // namespace bAssetUtils
