#include "BufferedStream.h"

namespace Orvelle::Kiv {

BufferedStream BufferedStream::Create(const Stream& inner, int bufferSize, int bufferCount) {
    return BufferedStream(new CBufferedStream(static_cast<CStream*>(inner), bufferSize, bufferCount));
}

} // namespace Orvelle::Kiv
