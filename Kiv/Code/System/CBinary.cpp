#include "CBinary.h"

#include "Result.h"

namespace Orvelle::Kiv {

int CBinary::ToFieldType(int width, FieldType& type) {
    static const FieldType types[] = {FieldTypeNone, FieldType8, FieldType16, FieldType24, FieldType32};
    if (width < 0 || width > 4) return RESULT_NOT_SUPPORTED;
    type = types[width];
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
