#include "Media/CGraphicsContextExtension.h"

#include "Media/CGraphicsContext.h"

namespace Orvelle::Kiv {

CGraphicsContextExtension::CGraphicsContextExtension(CGraphicsContext* context)
    : CGraphicsContextExtension(TypeId, context) {}

CGraphicsContextExtension::CGraphicsContextExtension(uint32_t typeId, CGraphicsContext* context)
    : CMediaPropertiesExtension(typeId), context(AddReference(context)) {}

CGraphicsContextExtension::~CGraphicsContextExtension() {
    ReleaseReference(context);
}

CGraphicsContext* CGraphicsContextExtension::GetContext() const {
    return AddReference(context);
}

} // namespace Orvelle::Kiv
