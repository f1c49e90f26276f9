#include "eResourcePictures.h"

#include "clPathPictureProvider.h"
#include "eResources.h"

eResourcePictures::eResourcePictures(eResources* resources) : fResources(resources) {}

eResourcePictures::~eResourcePictures() = default;

clPathPictureProvider* eResourcePictures::provider() {
    if (!fProvider && fResources && fResources->ResourcesBasePath())
        fProvider.reset(new clPathPictureProvider(fResources->ResourcesBasePath()));
    return fProvider.get();
}

clPicture* eResourcePictures::GetByName(const char* name) {
    // The path provider knows files, not names: a name is mapped through
    // "resources.xml" (names without an entry stay as they are) and the file
    // is looked up in the resources folder, then in the folders added.
    if (!name || !*name) return nullptr;
    clPathPictureProvider* p = provider();
    if (!p) return nullptr;
    const char* file = fResources->file_name_for_resource(name);
    return p->GetByURL(file && *file ? file : name);
}

clPicture* eResourcePictures::GetByURL(const char* url) {
    clPathPictureProvider* p = provider();
    return p ? p->GetByURL(url) : nullptr;
}

void eResourcePictures::Return(clPicture* picture) {
    if (clPathPictureProvider* p = provider()) p->Return(picture);
}

void eResourcePictures::AddPath(const char* folder) {
    if (clPathPictureProvider* p = provider()) p->AddPath(folder);
}
