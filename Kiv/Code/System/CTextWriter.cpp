#include "CTextWriter.h"

#include "CString.h"

namespace Orvelle::Kiv {

CTextWriter::CTextWriter() : CObject(0), lineEnd(new CString("\r\n")) {}

CTextWriter::~CTextWriter() {
    lineEnd->Release();
}

} // namespace Orvelle::Kiv
