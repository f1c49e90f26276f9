#include "CByteOrderConverter.h"

namespace Orvelle::Kiv {

// Constant-initialised, so they are ready before any other static initialiser runs.
constinit CByteOrderConverter CByteOrderConverter::BigEndian(CBinary::BigEndian);
constinit CByteOrderConverter CByteOrderConverter::LittleEndian(CBinary::LittleEndian);

} // namespace Orvelle::Kiv
