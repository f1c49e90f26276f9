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
    clPathPictureProvider* p = provider();
    return p ? p->GetByName(name) : nullptr;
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
