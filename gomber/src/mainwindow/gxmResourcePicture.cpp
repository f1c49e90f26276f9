#include "gxmResourcePicture.h"

#include "clPicture.h"
#include "eResourcePictures.h"

gxmResourcePicture::gxmResourcePicture(eResourcePictures* store, const char* name, unsigned kind)
    : fKind(kind), fStore(store), fName(name ? name : "") {
    if (fStore && !fName.empty()) fPicture = fStore->GetByName(name);
}

gxmResourcePicture::gxmResourcePicture(clPicture* own, unsigned kind) : fKind(kind), fPicture(own) {}

gxmResourcePicture::~gxmResourcePicture() {
    if (!fPicture) return;
    if (fName.empty())
        delete fPicture;
    else if (fStore)
        fStore->Return(fPicture);
}
