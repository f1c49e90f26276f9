#pragma once

#include <memory>

#include "clPictureProvider.h"

class clPathPictureProvider;
class eResources;

// Pictures looked up by name under the resources folder (and any folder
// added), through a path picture provider made on first use. A name is a
// resource name of "resources.xml" or a picture's file name.
class eResourcePictures : public clPictureProvider {
public:
    explicit eResourcePictures(eResources* resources);
    ~eResourcePictures() override;
    eResourcePictures(const eResourcePictures&) = delete;
    eResourcePictures& operator=(const eResourcePictures&) = delete;

    clPicture* GetByName(const char* name) override;
    clPicture* GetByURL(const char* url) override;
    void Return(clPicture* picture) override;
    void AddPath(const char* folder);

private:
    // Null while the resources base path is unknown.
    clPathPictureProvider* provider();

    eResources* fResources;
    std::unique_ptr<clPathPictureProvider> fProvider;
};
