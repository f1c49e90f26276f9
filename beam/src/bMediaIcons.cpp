#include "bMediaIcons.h"

#include "bAssetManager.h"
#include "bIcon.h"
#include "bIconManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bWorkerThread.h"
#include "clPicture.h"
#include "roImageOperations.h"
#include "roSnapshotMaker.h"
#include "zAutoCritical.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zList.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

const char* const kDefaultSceneUniqueID = "one_quad";
constexpr int kRenderNoFrameYet = -2001;
constexpr long long kSpinnerStep = 33333;     // µs between spinner frames
constexpr long long kPendingLimit = 15000000; // µs an icon may stay pending
constexpr int kSpinnerFrame = 32;             // pixels a side
constexpr int kSpinnerColumns = 6;
constexpr int kSpinnerFrames = 24;
constexpr int kSpinnerStripSide = 192;
constexpr int kSpinnerRowBytes = 768;

void dirty_function(void* service, int assetID) {
    bMediaIcons::build_icon(static_cast<bMediaIcons*>(service), assetID, true);
}

void async_function(void* service, int assetID) {
    bMediaIcons::build_icon(static_cast<bMediaIcons*>(service), assetID, false);
}

bool contains(const std::vector<int>& list, int id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

void erase(std::vector<int>& list, int id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

} // namespace

struct bMediaIcons::_pending {
    std::vector<int> list;
    std::map<int, long long> since;
    std::vector<int> stopMarks;
};

bMediaIcons::bMediaIcons()
    : fAudioPicture(new clPicture), fMissingPicture(new clPicture), fPending(new _pending),
      fLock(zCritical::Factory('m')), fImages(roImageOperations::Factory()) {}

bMediaIcons::~bMediaIcons() {
    // A handler left holding a freed observer reads it when it goes.
    RemoveFromOwner();
    if (fAssets) {
        fAssets->LockWrite();
        fAssets->StopObserving(ObserverID(), -1, kBeDataFlowState);
        fAssets->UnlockWrite();
    }
    delete fManager;
    delete fCache;
    delete fMaker;
    delete fAudioPicture;
    delete fMissingPicture;
    delete fLock;
    delete fImages;
    delete fPending;
}

int bMediaIcons::LoadAudioIcon(const char* path) {
    return fAudioPicture->ReadFromFile(path);
}

int bMediaIcons::LoadMissingIcon(const char* path) {
    return fMissingPicture->ReadFromFile(path);
}

int bMediaIcons::Initalize(roBufferGroup& group, bTheaterShow& iconShow, bTheaterShow& mainShow,
                           bAssetManager& assets, roSceneList& scenes, const zList<zString>& channelImages) {
    fIconShow = &iconShow;
    fMainShow = &mainShow;
    fAssets = &assets;
    assets.LockWrite();
    assets.Observe(ObserverID(), -1, kBeDataFlowState);
    assets.UnlockWrite();
    // Without the channels' placeholder pictures only templates lose their
    // stand-ins: every other icon is still made.
    const int status = assets.SetUpChannelImages(channelImages);
    fMaker = new roSnapshotMaker(group, scenes, assets.FindAssetForUniqueID(kDefaultSceneUniqueID));
    fCache = new bIconCache;
    fManager = new bIconManager(assets, iconShow, *fMaker, *fCache, fAudioPicture, fMissingPicture);
    return status;
}

int bMediaIcons::DefaultSceneID() const {
    return fMaker ? fMaker->DefaultSceneID() : 0;
}

int bMediaIcons::IconHeight() {
    return roSnapshotMaker::IconHeight() / 2;
}

int bMediaIcons::IconWidth() {
    if (fDocument)
        return static_cast<int>(std::trunc(IconHeight() * static_cast<double>(fDocument->IconAspectRatio())));
    return roSnapshotMaker::IconWidth() / 2;
}

// ---------------------------------------------------------------------------
// Icons for drawing

int bMediaIcons::GetIconFor(int assetID, bIcon** icon, bool quick) {
    if (!icon) return -22;
    *icon = nullptr;
    if (!fManager) return 0;
    bIcon* got = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    const int status = fManager->GetIconFor(assetID, &got, &kind, quick ? kBeIconQuick : kBeIconBuild, false);
    if (got && kind != kBeReturnedNotBuilt) {
        if (!IsPending(assetID)) {
            *icon = got;
            return status;
        }
        bIcon* copy = nullptr;
        const int made = create_pending(got, &copy);
        got->Release();
        if (made != 0) return made;
        *icon = copy;
        return 0;
    }
    if (fWorker) fWorker->QueueWork(async_function, this, assetID, false);
    *icon = got;
    return 0;
}

int bMediaIcons::create_pending(bIcon* icon, bIcon** pending) {
    *pending = nullptr;
    auto* copy = new clPicture;
    int status = -1;
    clPicture* source = icon->LockPicture();
    unsigned* from = nullptr;
    unsigned fromRow = 0;
    int width = 0, height = 0;
    if (source && source->GetPixelSize(&width, &height) == 0 && width > 0 && height > 0 &&
        source->LockPixels(&from, &fromRow) == 0) {
        unsigned* to = nullptr;
        unsigned toRow = 0;
        if (from && copy->Create(width, height, 0, nullptr, 1.0f) == 0 &&
            copy->LockPixels(&to, &toRow) == 0 && to) {
            const size_t bytes = std::min<size_t>(fromRow, toRow);
            for (int y = 0; y < height; ++y)
                std::memcpy(reinterpret_cast<unsigned char*>(to) + static_cast<size_t>(y) * toRow,
                            reinterpret_cast<const unsigned char*>(from) + static_cast<size_t>(y) * fromRow,
                            bytes);
            if (fSpinner && fSpinner->GetData() &&
                fSpinner->GetSize() >= static_cast<unsigned>(kSpinnerRowBytes * kSpinnerStripSide) &&
                width >= kSpinnerFrame && height >= kSpinnerFrame) {
                const int frame = fTickCount % kSpinnerFrames;
                const int left = kSpinnerFrame * (frame % kSpinnerColumns);
                const int top = kSpinnerFrame * (frame / kSpinnerColumns);
                const int x = (width - kSpinnerFrame) / 2;
                const int y = (height - kSpinnerFrame) / 2;
                fImages->SimpleBlit(fSpinner->GetData(), kSpinnerRowBytes, kSpinnerStripSide,
                                    kSpinnerStripSide,
                                    zRect(left, top, left + kSpinnerFrame - 1, top + kSpinnerFrame - 1), to,
                                    static_cast<int>(toRow), width, height,
                                    zRect(x, y, x + kSpinnerFrame - 1, y + kSpinnerFrame - 1));
            }
            copy->UnlockPixels();
            status = 0;
        }
        source->UnlockPixels();
    }
    icon->UnlockPicture();
    if (status != 0) {
        delete copy;
        return status;
    }
    *pending = new bIcon(copy);
    return 0;
}

// ---------------------------------------------------------------------------
// Building

int bMediaIcons::DirtyIcon(int assetID) {
    if (!fManager || assetID == 0 || !fWorker) return -1;
    fWorker->QueueWork(dirty_function, this, assetID, false);
    return 0;
}

void bMediaIcons::DirtyAllShotIconsReferencingAsset(int assetID) {
    if (!fMainShow) return;
    zList<int> shots;
    bShotUtils::GetShotsReferencingChannelAsset(*fMainShow, assetID, shots);
    rebuild_icons_in_list(shots);
}

void bMediaIcons::rebuild_icons_in_list(const zList<int>& assetIDs) {
    for (int id : assetIDs) {
        {
            zAutoCritical lock(fLock);
            erase(fPending->stopMarks, id);
        }
        DirtyIcon(id);
    }
}

void bMediaIcons::build_icon(bMediaIcons* service, int assetID, bool force) {
    if (assetID == 0 || !service->fManager) return;
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    const int status = service->fManager->GetIconFor(assetID, &icon, &kind, kBeIconBuild, force);
    if (status == kRenderNoFrameYet) service->icon_has_no_frame(assetID, zTime::MicroNow());
    if (icon) icon->Release();
}

void bMediaIcons::icon_has_no_frame(int assetID, long long now) {
    zAutoCritical lock(fLock);
    if (contains(fPending->stopMarks, assetID)) {
        erase(fPending->stopMarks, assetID);
    } else if (!contains(fPending->list, assetID)) {
        fPending->list.push_back(assetID);
        fPending->since[assetID] = now;
    }
}

// ---------------------------------------------------------------------------
// Pending icons

bool bMediaIcons::IsPending(int assetID) {
    zAutoCritical lock(fLock);
    return contains(fPending->list, assetID);
}

bool bMediaIcons::HasStopMark(int assetID) {
    zAutoCritical lock(fLock);
    return contains(fPending->stopMarks, assetID);
}

void bMediaIcons::ResetPendingList() {
    zAutoCritical lock(fLock);
    fPending->list.clear();
}

void bMediaIcons::TicklePendingIcons() {
    TicklePendingIcons(zTime::MicroNow());
}

void bMediaIcons::TicklePendingIcons(long long now) {
    std::vector<int> redraw;
    {
        zAutoCritical lock(fLock);
        if (fPending->list.empty() || now - fLastTick <= kSpinnerStep) return;
        fLastTick = now;
        ++fTickCount;
        redraw = fPending->list;
        for (int id : redraw) {
            auto since = fPending->since.find(id);
            if (since != fPending->since.end() && since->second != 0 && now - since->second > kPendingLimit) {
                fPending->since.erase(since);
                erase(fPending->list, id);
            }
        }
    }
    // The asset table's lock is not taken under ours.
    if (fAssets)
        for (int id : redraw)
            fAssets->TouchAssetForRedraw(id);
}

void bMediaIcons::HandleMessage(unsigned int, zRecord* message, zRecord* changed, zRecord* old) {
    if (!message || !changed || !changed->ExistsID(kBeDataFlowState) || !fAssets) return;
    const int assetID = message->RecordID();
    zRecord asset;
    if (assetID == 0 || fAssets->GetAssetInformation(assetID, asset) != 0) return;
    zList<int> ids;
    ids.Append(assetID);
    if (fMainShow) bShotUtils::GetShotsReferencingChannelAsset(*fMainShow, assetID, ids);

    const int state = changed->AsInt32(kBeDataFlowState, 0);
    if (state == 1) {
        if (old && old->AsInt32(kBeDataFlowState, 0) == 0) rebuild_icons_in_list(ids);
    } else if (state == 0) {
        for (int id : ids) {
            {
                zAutoCritical lock(fLock);
                if (contains(fPending->list, id)) {
                    erase(fPending->list, id);
                    fPending->since.erase(id);
                } else if (!contains(fPending->stopMarks, id)) {
                    fPending->stopMarks.push_back(id);
                }
            }
            DirtyIcon(id);
        }
    }
}
