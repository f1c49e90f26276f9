#include "gxAssetGlassDataSrc.h"

#include "bShowKeys.h"
#include "zRecord.h"

#include <cstring>

namespace {

constexpr unsigned kNewURL = z4CC("gxNU");
constexpr int kNoData = 2 | 8;

} // namespace

bool gxAssetGlassDataSrc::IsAvailable(const zRecord& row) {
    if (row.AsBool("assigned_to_valid_media", false)) return true;
    if (row.AsBool("check_assigned_media", false)) return false;
    if (row.AsInt32(kBeIsUnlinked, 0) != 0) return false;
    if (row.AsInt32(kBeDataFlowState, 0) & kNoData) return false;
    return std::strcmp(row.AsCString(kNewURL, ""), row.AsCString(kBeURL, "")) == 0;
}

zColor gxAssetGlassDataSrc::Cursor_GetColor(unsigned dataID, const zColor& def) {
    int row = 0, col = 0;
    if (Cursor_Get(row, col) == 0 && row >= 0 && row < Rows().ChildCount() && !IsAvailable(*Rows().Child(row)))
        return zColor(200, 0, 0, 255);
    return eRecordDataSource::Cursor_GetColor(dataID, def);
}
