#include "eAppInfo.h"

#include "zRecord.h"

eAppInfo::eAppInfo() : fRecord(new zRecord) {}

eAppInfo::~eAppInfo() {
    delete fRecord;
}
