#include "Media/Subtitle/SubtitleGraphicsDataReference.h"

#include "Media/CGraphicsSurface.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CSubtitleGraphicsDataReference::CSubtitleGraphicsDataReference(CSubtitleGraphicsRenderer* renderer,
                                                               CSubtitleGraphicsCanvas* canvas)
    : CPixelDataReference(FourCharCode("sgdr")), renderer(AddReference(renderer)), canvas(AddReference(canvas)) {}

CSubtitleGraphicsDataReference::~CSubtitleGraphicsDataReference() {
    ReleaseReference(renderer);
    ReleaseReference(canvas);
}

bool CSubtitleGraphicsDataReference::IsType(uint32_t type) {
    return type == FourCharCode("sgdr") || CPixelDataReference::IsType(type);
}

CSubtitleGraphicsCanvas* CSubtitleGraphicsDataReference::GetCanvas() const { return AddReference(canvas); }

int CSubtitleGraphicsDataReference::Render(CMediaSampleDataReference*& out) {
    if (renderer == nullptr || canvas == nullptr) return RESULT_NULL_POINTER;
    renderer->Draw(canvas);
    RObject<CGraphicsSurface> surface = renderer->GetSurface();
    if (surface != nullptr) out = new CGraphicsSurfaceDataReference(surface);
    return 0;
}

int CSubtitleGraphicsDataReference::Lock() {
    if (renderer == nullptr || canvas == nullptr) return RESULT_NULL_POINTER;
    int result = CPixelDataReference::Lock();
    if (result < 0) return result;
    renderer->Draw(canvas);
    RObject<CGraphicsSurface> surface = renderer->GetSurface();
    result = surface != nullptr ? surface->Lock() : RESULT_NULL_POINTER;
    if (result < 0) {
        // A failed lock holds nothing: another thread may lock at once.
        CPixelDataReference::Unlock();
        return result;
    }
    if (held++ == 0) holder.store(std::this_thread::get_id(), std::memory_order_release);
    return 0;
}

void CSubtitleGraphicsDataReference::Unlock() {
    // Callers that unlock after a failed lock give back nothing.
    if (holder.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
    if (--held == 0) holder.store(std::thread::id(), std::memory_order_release);
    if (renderer != nullptr) {
        RObject<CGraphicsSurface> surface = renderer->GetSurface();
        if (surface != nullptr) surface->Unlock();
    }
    CPixelDataReference::Unlock();
}

int CSubtitleGraphicsDataReference::GetLength() const {
    if (renderer == nullptr) return 0;
    RObject<CGraphicsSurface> surface = renderer->GetSurface();
    return surface != nullptr ? surface->GetLength() : 0;
}

unsigned char* CSubtitleGraphicsDataReference::GetData() const {
    if (renderer == nullptr || !IsLocked()) return nullptr;
    RObject<CGraphicsSurface> surface = renderer->GetSurface();
    return surface != nullptr ? surface->GetData() : nullptr;
}

int CSubtitleGraphicsDataReference::GetStride() const {
    if (renderer == nullptr) return 0;
    RObject<CGraphicsSurface> surface = renderer->GetSurface();
    return surface != nullptr ? surface->GetStride() : 0;
}

} // namespace Orvelle::Kiv
