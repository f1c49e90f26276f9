#pragma once
// What the descriptive metadata framework sets share: each lists its items
// (label, kind, whether a new set holds it) in registration order, and these
// helpers register the labels with a primer, build the items of a new set and
// make the empty item for a tag met while reading.
#include "Media/Mxf/MxfTypes.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMxfMetadataItem;
class CMxfMetadataSet;
class CMxfPrimer;

enum class MxfFrameworkItemKind { String, Byte, Boolean, UInt16, Int64, Rational, Timestamp, UUID };

struct MxfFrameworkItem {
    const MxfUL* label;
    MxfFrameworkItemKind kind;
    bool inNewSet;
};

// Registers the labels in order; the first failure is returned, else the
// last registration's result.
int MxfRegisterFrameworkLabels(CMxfPrimer* primer, const MxfFrameworkItem* items, int count);
// Appends an empty (zero, false, empty text) item for every label marked
// inNewSet, under the tag the primer holds for it.
int MxfAddNewSetItems(CMxfMetadataSet* set, CMxfPrimer* primer, const MxfFrameworkItem* items, int count);
// The empty item of the kind of the first label the tag's label matches
// (0xFF bytes of a listed label match any byte); null when none matches.
CMxfMetadataItem* MxfCreateFrameworkItem(CMxfPrimer* primer, uint16_t tag, const MxfFrameworkItem* items,
                                         int count);
// The same match, answering the index of the listed item, -1 for none.
int MxfFindFrameworkItem(CMxfPrimer* primer, uint16_t tag, const MxfFrameworkItem* items, int count);

} // namespace Orvelle::Kiv
