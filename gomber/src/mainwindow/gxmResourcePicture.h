#pragma once

#include <string>

class clPicture;
class eResourcePictures;

// A picture the bins draw: one of the GUI resources by name (handed back to
// their store) or, without a name, one of our own (deleted). The kind tells
// a holder apart from an icon when the grid hands it back as the cookie.
class gxmResourcePicture {
public:
    static constexpr unsigned kKind = 0x72737263; // 'rsrc'
    gxmResourcePicture(eResourcePictures* store, const char* name, unsigned kind = kKind);
    explicit gxmResourcePicture(clPicture* own, unsigned kind = kKind);
    ~gxmResourcePicture();
    gxmResourcePicture(const gxmResourcePicture&) = delete;
    gxmResourcePicture& operator=(const gxmResourcePicture&) = delete;
    clPicture* Picture() const { return fPicture; }
    unsigned Kind() const { return fKind; }

private:
    unsigned fKind;
    eResourcePictures* fStore = nullptr;
    clPicture* fPicture = nullptr;
    std::string fName;
};
