#include "Media/CGraphicsSurfaceDataReference.h"

#include "Media/CGraphicsSurface.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CGraphicsSurfaceDataReference::CGraphicsSurfaceDataReference(CGraphicsSurface* surface)
    : CPixelDataReference(FourCharCode("gsdr")), surface(AddReference(surface)) {}

CGraphicsSurfaceDataReference::~CGraphicsSurfaceDataReference() {
    ReleaseReference(surface);
}

bool CGraphicsSurfaceDataReference::IsType(uint32_t type) {
    return type == FourCharCode("gsdr") || CPixelDataReference::IsType(type);
}

int CGraphicsSurfaceDataReference::Lock() {
    CPixelDataReference::Lock();
    if (surface == nullptr) return RESULT_NULL_POINTER;
    return surface->Lock();
}

void CGraphicsSurfaceDataReference::Unlock() {
    if (surface != nullptr) surface->Unlock();
    CPixelDataReference::Unlock();
}

int CGraphicsSurfaceDataReference::GetLength() const {
    return surface != nullptr ? surface->GetLength() : 0;
}

unsigned char* CGraphicsSurfaceDataReference::GetData() const {
    if (!IsLocked() || surface == nullptr) return nullptr;
    return surface->GetData();
}

int CGraphicsSurfaceDataReference::GetStride() const {
    return surface != nullptr ? surface->GetStride() : 0;
}

CGraphicsSurface* CGraphicsSurfaceDataReference::GetSurface() const {
    return AddReference(surface);
}

} // namespace Orvelle::Kiv
