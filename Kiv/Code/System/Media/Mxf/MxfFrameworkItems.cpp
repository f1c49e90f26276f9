#include "Media/Mxf/MxfFrameworkItems.h"

#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

namespace {

CMxfMetadataItem* NewItem(MxfFrameworkItemKind kind, uint16_t tag) {
    switch (kind) {
    case MxfFrameworkItemKind::String:
        return new CMxfStringItem(tag);
    case MxfFrameworkItemKind::Byte:
        return new CMxfByteItem(tag);
    case MxfFrameworkItemKind::Boolean:
        return new CMxfBooleanItem(tag);
    case MxfFrameworkItemKind::UInt16:
        return new CMxfUInt16Item(tag);
    case MxfFrameworkItemKind::Int64:
        return new CMxfInt64Item(tag);
    case MxfFrameworkItemKind::Rational:
        return new CMxfRationalItem(tag);
    case MxfFrameworkItemKind::Timestamp:
        return new CMxfTimestampItem(tag);
    case MxfFrameworkItemKind::UUID:
        return new CMxfUUIDItem(tag);
    }
    return nullptr;
}

} // namespace

int MxfRegisterFrameworkLabels(CMxfPrimer* primer, const MxfFrameworkItem* items, int count) {
    if (primer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = RESULT_OK;
    for (int i = 0; i < count; ++i) {
        result = primer->Add(*items[i].label);
        if (result < 0) return result;
    }
    return result;
}

int MxfAddNewSetItems(CMxfMetadataSet* set, CMxfPrimer* primer, const MxfFrameworkItem* items, int count) {
    for (int i = 0; i < count; ++i) {
        if (!items[i].inNewSet) continue;
        uint16_t tag = 0;
        const int found = MxfFindDynamicTagForSetting(primer, *items[i].label, tag);
        if (found < 0) return found;
        CMxfMetadataItem* item = NewItem(items[i].kind, tag);
        const int added = set->AddItem(item);
        if (item != nullptr) item->Release();
        if (added < 0) return added;
    }
    return RESULT_OK;
}

int MxfFindFrameworkItem(CMxfPrimer* primer, uint16_t tag, const MxfFrameworkItem* items, int count) {
    if (primer == nullptr) return -1;
    MxfUL label;
    if (primer->Get(tag, label) < 0) return -1;
    for (int i = 0; i < count; ++i)
        if (items[i].label->Matches(label)) return i;
    return -1;
}

CMxfMetadataItem* MxfCreateFrameworkItem(CMxfPrimer* primer, uint16_t tag, const MxfFrameworkItem* items,
                                         int count) {
    const int index = MxfFindFrameworkItem(primer, tag, items, count);
    return index < 0 ? nullptr : NewItem(items[index].kind, tag);
}

} // namespace Orvelle::Kiv
