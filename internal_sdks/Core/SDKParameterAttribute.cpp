#include "SDKParameterAttribute.h"

int SDKParameterAttribute::ReadDescription(const zRecord& record) {
    if (!record.ExistsName("name")) return -1;
    fName = record.AsCString("name", "");
    SDKCore::ReadTitles(record, fTitles);
    return 0;
}

const char* SDKParameterAttribute::GetTitle(const char* language) {
    if (const char* title = SDKCore::FindTitle(fTitles, language)) return title;
    fMessage = "SDKParameterAttribute::GetTitle> Missing Title";
    return fMessage.Str();
}

void SDKParameterAttribute::Copy(const SDKParameterAttribute& other) {
    fName = other.fName;
    fTitles = other.fTitles;
    fMessage = other.fMessage;
}
