#include "zRecordSortByVarID.h"

#include <functional>

#include "zRecord.h"

int zRecordSortByVarID::compare(zRecord* a, zRecord* b) {
    const int byValue = a->VariableCompare(*b, fId);
    if (byValue != 0) return byValue;
    if (a == b) return 0;
    return std::less<zRecord*>()(a, b) ? -1 : 1;
}
