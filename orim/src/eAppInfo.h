#pragma once

#include "zRefCount.h"

class zRecord;

// A reference-counted holder of the application information record, which
// the application fills (its "name", product names, company and the rest).
class eAppInfo : public zRefCount {
public:
    eAppInfo();
    ~eAppInfo() override;

    zRecord& Record() { return *fRecord; }
    const zRecord& Record() const { return *fRecord; }

private:
    zRecord* fRecord;
};
