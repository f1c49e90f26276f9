#pragma once

#include "zListQuickSort.h"

class zRecord;

// Orders records by one variable (records lacking it last), ties by address,
// so every pair of distinct records has a definite order.
class zRecordSortByVarID : public zListQuickSort<zRecord*> {
public:
    zRecordSortByVarID(zList<zRecord*>& list, unsigned int id) : zListQuickSort<zRecord*>(list), fId(id) {}
    int compare(zRecord* a, zRecord* b) override;

private:
    unsigned int fId;
};
