#include "bFilterCriteriaAccessor.h"

#include "bAssetAccessor.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "zRecord.h"

int bFilterCriteriaAccessor::SetNameConstraint(const char* text) {
    if (!fRecord) return -1;
    fRecord->SetCString(kRoName, text ? text : "");
    return 0;
}

int bFilterCriteriaAccessor::SetCreatedForLayer(int layer) {
    if (!fRecord) return -1;
    fRecord->SetInt32(kBeCreatedForLayer, layer);
    return 0;
}

int bFilterCriteriaAccessor::SetCreatedForPlaylist(const char* playlist) {
    if (!fRecord) return -1;
    fRecord->SetCString(kBeCreatedForPlaylist, playlist ? playlist : "");
    return 0;
}

int bFilterCriteriaAccessor::SetShotInPlaylist(bool inPlaylist) {
    if (!fRecord) return -1;
    fRecord->SetUInt32(kBeShotInPlaylist, inPlaylist ? 1u : 0u);
    return 0;
}

int bFilterCriteriaAccessor::SetMediaTypeConstraint(be_media_type type) {
    if (!fRecord) return -1;
    fRecord->SetInt32(kBeMediaType, static_cast<int>(type));
    return 0;
}

int bFilterCriteriaAccessor::AddCriteria(const zRecord& criteria) {
    if (!fRecord) return -1;
    auto* copy = new zRecord;
    copy->Copy(criteria, true, false);
    fRecord->AddChild(copy);
    return 0;
}

int bFilterCriteriaAccessor::SetOperation(unsigned operation) {
    if (!fRecord) return -1;
    if (operation == kOr) {
        fRecord->SetInt32(kBeFilterOperator, 1);
        return 0;
    }
    if (operation == kAnd) {
        fRecord->SetInt32(kBeFilterOperator, 0);
        return 0;
    }
    return -1;
}

static_assert(bFilterCriteriaAccessor::kOr == z4CC("oror") && bFilterCriteriaAccessor::kAnd == z4CC("and."));
