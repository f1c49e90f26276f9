#include "ePurse.h"

#include "eResourcePictures.h"

void ePurse::AddPathToResourcePictures(const char* folder) {
    if (resourcePictures) resourcePictures->AddPath(folder);
}
