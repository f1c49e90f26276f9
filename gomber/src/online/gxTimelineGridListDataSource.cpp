#include "gxTimelineGridListDataSource.h"

#include "Social_Network/SocialTimelineAggregator.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "zRecord.h"

void gxTimelineGridListDataSource::LockRead() {
    fLock.lock();
    ++fNesting;
}

void gxTimelineGridListDataSource::UnlockRead() {
    --fNesting;
    fLock.unlock();
}

void gxTimelineGridListDataSource::LockWrite() {
    fLock.lock();
    ++fNesting;
}

void gxTimelineGridListDataSource::UnlockWrite() {
    --fNesting;
    fLock.unlock();
}

bool gxTimelineGridListDataSource::Select_IsRow(int row) {
    const zRecord* entry = row_at(row);
    return entry && entry->AsBool(SocialTimelineAggregator::kDisplayed, false);
}

bool gxTimelineGridListDataSource::Cursor_GetCheckbox(unsigned, bool def) {
    const zRecord* entry = cursor_row();
    return entry ? entry->AsBool(SocialTimelineAggregator::kSelected, def) : def;
}

const char* gxTimelineGridListDataSource::PictureName(int row, unsigned dataID) {
    const zRecord* entry = row_at(row);
    if (!entry) return "";
    if (dataID == SocialTimelineAggregator::kDeleting)
        return entry->AsBool(SocialTimelineAggregator::kDeleting, false) ||
                       (fPressedRow == row && fPressedColumn == 5)
                   ? "Delete-down.png"
                   : "Delete.png";
    if (dataID == SocialTimelineAggregator::kSelected)
        return entry->AsBool(SocialTimelineAggregator::kSelected, false) ? "Check-on.png" : "Check-off.png";
    if (dataID == SocialTimelineAggregator::kLive)
        return entry->AsBool(SocialTimelineAggregator::kLive, false) ? "Live.png" : "Live-none.png";
    return "";
}

clPicture* gxTimelineGridListDataSource::Cursor_GetPictureBegin(unsigned dataID, clPicture*, void** token) {
    if (token) *token = nullptr;
    int row = -1, col = -1;
    Cursor_Get(row, col);
    const char* name = PictureName(row, dataID);
    eResourcePictures* pictures = fPurse ? fPurse->ResourcePictures() : nullptr;
    if (!*name || !pictures) return nullptr;
    clPicture* picture = pictures->GetByName(name);
    if (token) *token = picture;
    return picture;
}

void gxTimelineGridListDataSource::Cursor_GetPictureEnd(void* token) {
    eResourcePictures* pictures = fPurse ? fPurse->ResourcePictures() : nullptr;
    if (token && pictures) pictures->Return(static_cast<clPicture*>(token));
}
