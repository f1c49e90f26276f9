#pragma once
// What the sets share when they build their defaults and find the local tags
// that their header's primer hands out for dynamically tagged items.
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfMetadataSet.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Result.h"

namespace Orvelle::Kiv {

// Appends a new item of class Item under the tag, holding the item's own
// empty or zero value.
template <typename Item> int MxfAppendItem(CMxfMetadataSet* set, uint16_t tag) {
    Item* item = new Item(tag);
    const int result = set->AddItem(item);
    item->Release();
    return result;
}

// The primer's tag for a label: 0, RESULT_NULL_POINTER without a primer, and
// 1 when the primer holds no tag for the label (no such item can be in the
// set: getters report it absent).
inline int MxfFindDynamicTag(CMxfPrimer* primer, const MxfUL& label, uint16_t& tag) {
    if (primer == nullptr) return RESULT_NULL_POINTER;
    uint16_t found = 0;
    const int result = primer->Get(label, found);
    if (result < 0) return result;
    if (found == 0) return 1;
    tag = found;
    return RESULT_OK;
}

// The same for setters, which must not write an item under no tag at all.
inline int MxfFindDynamicTagForSetting(CMxfPrimer* primer, const MxfUL& label, uint16_t& tag) {
    const int result = MxfFindDynamicTag(primer, label, tag);
    return result == 1 ? RESULT_NOT_SUPPORTED : result;
}

// The label the primer gives a tag read from a file; the all-zero label when
// there is no primer or the tag is not in it.
inline MxfUL MxfLabelOfTag(CMxfPrimer* primer, uint16_t tag) {
    MxfUL label;
    if (primer != nullptr) primer->Get(tag, label);
    return label;
}

} // namespace Orvelle::Kiv

// Accessors of dynamically tagged items, defined in a set's source file.
#define MXF_DYNAMIC_GETTER(Class, Name, T, Label, Getter)                                                    \
    int Class::Name(T& value) {                                                                              \
        uint16_t tag = 0;                                                                                    \
        const int found = MxfFindDynamicTag(primer, Label, tag);                                             \
        if (found != RESULT_OK) return found;                                                                \
        return Getter(tag, value);                                                                           \
    }
#define MXF_DYNAMIC_SETTER(Class, Name, T, Label, Setter)                                                    \
    int Class::Name(T value) {                                                                               \
        uint16_t tag = 0;                                                                                    \
        const int found = MxfFindDynamicTagForSetting(primer, Label, tag);                                   \
        if (found < 0) return found;                                                                         \
        return Setter(tag, value);                                                                           \
    }
