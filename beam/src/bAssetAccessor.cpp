#include "bAssetAccessor.h"

#include "bShowKeys.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "zRecord.h"

#include <cstring>

namespace {
constexpr const char* kPlaylistShotType = "playlist_shot";
}

const char* bAssetAccessorRO::Type() const {
    return fRecord ? fRecord->AsCString(kBeType, nullptr) : nullptr;
}

const char* bAssetAccessorRO::Name() const {
    return fRecord ? fRecord->AsCString(kRoName, nullptr) : nullptr;
}

be_media_type bAssetAccessorRO::MediaType() const {
    return static_cast<be_media_type>(fRecord ? fRecord->AsInt32(kBeMediaType, 0) : 0);
}

const char* bAssetAccessorRO::UniqueID() const {
    return fRecord ? fRecord->AsCString(kRoUniqueID, nullptr) : nullptr;
}

const char* bAssetAccessorRO::URL() const {
    return fRecord ? fRecord->AsCString(kBeURL, nullptr) : nullptr;
}

int bAssetAccessorRO::ShotID() const {
    return fRecord ? fRecord->AsInt32(kBeShotID, 0) : 0;
}

int bAssetAccessorRO::CreatedForLayer() const {
    return fRecord ? fRecord->AsInt32(kBeCreatedForLayer, -1) : -1;
}

const char* bAssetAccessorRO::CreatedForPlaylist() const {
    return fRecord ? fRecord->AsCString(kBeCreatedForPlaylist, "") : "";
}

unsigned bAssetAccessorRO::IsShotInPlaylist() const {
    if (!fRecord) return 0;
    const unsigned stored = fRecord->AsUInt32(kBeShotInPlaylist, 0);
    if (stored < 2) return stored;
    return *CreatedForPlaylist() ? 1 : 0;
}

bool bAssetAccessorRO::IsPlaylistShot() const {
    const char* type = Type();
    return type && std::strcmp(type, kPlaylistShotType) == 0;
}

bool bAssetAccessorRO::IsSpecialBlankShot() const {
    return fRecord && fRecord->AsBool(kBeBlankShot, false);
}

bool bAssetAccessorRO::DontSaveToDisk() const {
    return fRecord && fRecord->AsBool(kBeDontSave, false);
}

bool bAssetAccessorRO::IsUnLinked() const {
    return fRecord && fRecord->AsBool(kBeIsUnlinked, false);
}

int bAssetAccessorRO::DataFlowState() const {
    return fRecord ? fRecord->AsInt32(kBeDataFlowState, 0) : 0;
}

int bAssetAccessorRO::InputCount() const {
    return fRecord ? fRecord->AsInt32(kBeInputCount, 0) : 0;
}

int bAssetAccessorRO::VeilTrackCount() const {
    return fRecord ? fRecord->AsInt32(kBeVeilTrackCount, 0) : 0;
}

int bAssetAccessorRO::StillImageTrackCount() const {
    return fRecord ? fRecord->AsInt32(kMoStillImageTracks, 0) : 0;
}

int bAssetAccessorRO::AlphaChannelTrackCount() const {
    return fRecord ? fRecord->AsInt32(kBeAlphaTrackCount, 0) : 0;
}

int bAssetAccessorRO::AudioTrackCount() const {
    return fRecord ? fRecord->AsInt32(kMoAudioTracks, 0) : 0;
}

int bAssetAccessorRO::VideoTrackCount() const {
    return fRecord ? fRecord->AsInt32(kMoVideoTracks, 0) : 0;
}

bool bAssetAccessorRO::IsAudioOnly() const {
    return VideoTrackCount() == 0 && VeilTrackCount() == 0 && StillImageTrackCount() == 0 &&
           AlphaChannelTrackCount() == 0 && AudioTrackCount() != 0;
}

bool bAssetAccessorRO::IsGlimmerpost() const {
    const char* guid = fRecord ? fRecord->AsCString(kBeSourceGUIDName, nullptr) : nullptr;
    return guid && std::strcmp(guid, kBeGlimmerpostSourceGUID) == 0;
}

int bAssetAccessor::SetType(const char* type) {
    if (!fWritable) return -1;
    fWritable->SetCString(kBeType, type);
    return 0;
}

int bAssetAccessor::SetName(const char* name) {
    if (!fWritable) return -1;
    fWritable->SetCString(kRoName, name);
    return 0;
}

int bAssetAccessor::SetMediaType(be_media_type type) {
    if (!fWritable) return -1;
    fWritable->SetInt32(kBeMediaType, type);
    return 0;
}

int bAssetAccessor::SetUniqueID(const char* id) {
    if (!fWritable) return -1;
    fWritable->SetCString(kRoUniqueID, id);
    return 0;
}

int bAssetAccessor::SetURL(const char* url) {
    if (!fWritable) return -1;
    fWritable->SetCString(kBeURL, url);
    return 0;
}

int bAssetAccessor::SetShotID(int id) {
    if (!fWritable) return -1;
    fWritable->SetInt32(kBeShotID, id);
    return 0;
}

int bAssetAccessor::SetCreatedForLayer(int layer) {
    if (!fWritable) return -1;
    fWritable->SetInt32(kBeCreatedForLayer, layer);
    return 0;
}

int bAssetAccessor::SetCreatedForPlaylist(const char* playlist) {
    if (!fWritable) return -1;
    fWritable->SetCString(kBeCreatedForPlaylist, playlist ? playlist : "");
    return 0;
}

int bAssetAccessor::SetShotInPlaylist(unsigned inPlaylist) {
    if (!fWritable) return -1;
    fWritable->SetUInt32(kBeShotInPlaylist, inPlaylist);
    return 0;
}

int bAssetAccessor::SetSpecialBlankShot(bool blank) {
    if (!fWritable) return -1;
    fWritable->SetBool(kBeBlankShot, blank);
    return 0;
}

int bAssetAccessor::SetDontSaveToDisk(bool dontSave) {
    if (!fWritable) return -1;
    fWritable->SetBool(kBeDontSave, dontSave);
    return 0;
}

int bAssetAccessor::SetUnLinked(bool unlinked) {
    if (!fWritable) return -1;
    fWritable->SetBool(kBeIsUnlinked, unlinked);
    return 0;
}

int bAssetAccessor::SetDataFlowState(int state) {
    if (!fWritable) return -1;
    fWritable->SetInt32(kBeDataFlowState, state);
    return 0;
}

int bAssetAccessor::SetDeviceAspectRatio(float ratio) {
    if (!fWritable) return -1;
    fWritable->SetFloat(kRoDeviceAspectRatio, ratio);
    return 0;
}

int bAssetAccessor::SetLazyLoadTracks(int count) {
    if (!fWritable) return -1;
    fWritable->SetInt32(kBeLazyTracks, count);
    return 0;
}

unsigned bAssetAccessor::IsShotInPlaylist() {
    if (!fWritable) return 0;
    const unsigned stored = fWritable->AsUInt32(kBeShotInPlaylist, 0);
    if (stored < 2) return stored;
    const unsigned answer = bAssetAccessorRO::IsShotInPlaylist();
    fWritable->SetUInt32(kBeShotInPlaylist, answer);
    return answer;
}

int bAssetAccessor::RemoveState() {
    if (!fWritable) return -1;
    for (unsigned id : {kBeIconChanged, kBeIsUnlinked, kBeShotID, kBeDataFlowState, kRoDeviceAspectRatio})
        fWritable->RemoveID(id);
    return 0;
}
