#pragma once

#include "eGridDataSource.h"

// The rows of the asset manager dialog: copies of asset records with the
// dialog's working keys. Rows whose asset is not available are drawn red.
class gxAssetGlassDataSrc : public eRecordDataSource {
public:
    gxAssetGlassDataSrc() { SetColumnCount(1); }
    zColor Cursor_GetColor(unsigned dataID, const zColor& def) override;

    // Whether a row's asset (or its replacement) can be played.
    static bool IsAvailable(const zRecord& row);
};
