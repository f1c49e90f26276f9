#include "orimSampleGridSource.h"

#include "clPicture.h"
#include "ePurse.h"
#include "eResources.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <cstdio>

namespace {
constexpr unsigned kSample = z4CC("samp");
constexpr unsigned kMarkPixel = 0xFFFF0000u;

// Reads the resource picture and marks it with a small red square; null
// when it cannot be read.
clPicture* load_marked(ePurse& purse, const char* name) {
    zString path;
    if (!purse.resources || purse.resources->GetResourcePath(name, path) != 0) return nullptr;
    clPicture* picture = new clPicture;
    if (picture->ReadFromFile(path.Str()) != 0) {
        delete picture;
        return nullptr;
    }
    unsigned* pixels = nullptr;
    unsigned rowBytes = 0;
    int width = 0, height = 0;
    if (picture->LockPixels(&pixels, &rowBytes) == 0) {
        picture->GetPixelSize(&width, &height);
        // Only the part of the square that lies inside the picture.
        for (int y = 5; y <= 9 && y < height; ++y) {
            unsigned* row =
                reinterpret_cast<unsigned*>(reinterpret_cast<unsigned char*>(pixels) + size_t(y) * rowBytes);
            for (int x = 5; x <= 9 && x < width; ++x)
                row[x] = kMarkPixel;
        }
        picture->UnlockPixels();
    }
    return picture;
}
} // namespace

orimSampleGridSource::orimSampleGridSource(ePurse& purse, int observerID, const zRecord& notification)
    : fPurse(purse), fRows(new zRecord), fObserverID(observerID), fNotification(new zRecord(notification)) {
    fPictures[0] = load_marked(purse, "eMate.png");
    fPictures[1] = load_marked(purse, "mp100.png");
    Select_DeselectAll();
}

orimSampleGridSource::~orimSampleGridSource() {
    for (clPicture*& picture : fPictures) {
        delete picture;
        picture = nullptr;
    }
    delete fRows;
    delete fNotification;
}

void orimSampleGridSource::MakeEmpty() {
    zRecord* empty = new zRecord;
    delete fRows;
    fRows = empty;
}

void orimSampleGridSource::AddFile(const char* path) {
    zRecord* row = new zRecord;
    row->SetCString(kName, path ? path : "");
    fRows->AddChild(row);
}

bool orimSampleGridSource::AcceptDrag(zRecord* drag) {
    return drag && (drag->AsUInt32(kDragContent, 0) & kDragHasFiles) != 0;
}

int orimSampleGridSource::RowCount() {
    return fRows->ChildCount();
}

zRecord* orimSampleGridSource::row_at(int row) const {
    if (row < 0 || row >= fRows->ChildCount()) return nullptr;
    return fRows->Child(unsigned(row));
}

int orimSampleGridSource::Cursor_Set(int row, int col) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= fColumnCount) {
        fCursorValid = false;
        return -1;
    }
    fCursorRow = row;
    fCursorCol = col;
    fCursorValid = true;
    return 0;
}

int orimSampleGridSource::Cursor_Get(int& row, int& col) {
    row = fCursorRow;
    col = fCursorCol;
    return fCursorValid ? 0 : -1;
}

int orimSampleGridSource::Cursor_Next(unsigned order) {
    return Do_CursorNext(order, fCursorRow, fCursorCol, RowCount(), fColumnCount);
}

const char* orimSampleGridSource::Cursor_GetString(unsigned dataID, const char*) {
    if (dataID == kSample) return "sample_text";
    if (!fCursorValid) return "<invalid>";
    if (fCursorCol == 1) {
        zRecord* row = row_at(fCursorRow);
        fBuffer = row ? row->AsCString(kName, "---") : "---";
        return fBuffer.Str();
    }
    char text[48];
    std::snprintf(text, sizeof text, "I:%ld,%ld", long(fCursorRow), long(fCursorCol));
    fBuffer = text;
    return fBuffer.Str();
}

clPicture* orimSampleGridSource::Cursor_GetPictureBegin(unsigned dataID, clPicture*, void** token) {
    if (token) *token = nullptr;
    if (dataID == kSample) return fPictures[0];
    if (!fCursorValid) return nullptr;
    return fPictures[fCursorRow % kPictureCount];
}

void orimSampleGridSource::post_change() {
    zObserverHandler::PostNotification(fObserverID, new zRecord(*fNotification), 0);
}

void orimSampleGridSource::Select_DeselectAll() {
    for (int i = 0; i < fRows->ChildCount(); ++i)
        fRows->Child(unsigned(i))->SetBool(kSelected, false);
    post_change();
}

void orimSampleGridSource::Select_Row(int row, bool on) {
    if (zRecord* r = row_at(row)) r->SetBool(kSelected, on);
    post_change();
}

bool orimSampleGridSource::Select_IsRow(int row) {
    zRecord* r = row_at(row);
    return r && r->AsBool(kSelected, false);
}
