#include "bOrimUtils.h"

#include "ePurse.h"
#include "eResources.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <memory>

zRecord* bOrimUtils::LoadXMLFileFromResources(ePurse* purse, const char* fileName) {
    if (!purse || !purse->resources || !fileName) return nullptr;
    zString path;
    if (purse->resources->GetResourcePath(fileName, path) != 0) return nullptr;
    auto record = std::make_unique<zRecord>();
    if (zXML::ParseFile(1, record.get(), path.Str()) != 0) return nullptr;
    zXML::RemoveOSSpecificAreas(*record);
    return record.release();
}
