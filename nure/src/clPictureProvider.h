#pragma once

class clPicture;

// Turns the names that titles and templates give their pictures into loaded
// pictures. A picture handed out stays the provider's; give it back with
// Return when done.
class clPictureProvider {
public:
    virtual ~clPictureProvider() = default;
    virtual clPicture* GetByName(const char* name) = 0;
    virtual clPicture* GetByURL(const char* name) = 0;
    virtual void Return(clPicture* picture) = 0;
};
