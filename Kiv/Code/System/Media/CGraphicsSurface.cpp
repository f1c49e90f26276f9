#include "Media/CGraphicsSurface.h"

namespace Orvelle::Kiv {

CGraphicsSurface::CGraphicsSurface(uint32_t typeId) : CPoolObject(typeId) {}

void CGraphicsSurface::SetLocked(unsigned char* address, int bytes, int rowBytes) {
    length.store(bytes, std::memory_order_relaxed);
    stride.store(rowBytes, std::memory_order_relaxed);
    data.store(address, std::memory_order_release);
}

void CGraphicsSurface::SetUnlocked() {
    data.store(nullptr, std::memory_order_release);
}

} // namespace Orvelle::Kiv
