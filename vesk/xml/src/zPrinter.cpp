#include "zPrinter.h"

#include "zBuffer.h"
#include "zString.h"
#include "zXML.h"

int zPrinter::Print(const zRecord& record, zString& out) {
    zBuffer buffer;
    // Written aside first: a failed write must not cost the caller the text it held.
    const int result = zXML::RecordToBuffer(buffer, record, zXML::kAttributes | zXML::kText | zXML::kIndent);
    if (result != 0) return result;
    out = zString(reinterpret_cast<const char*>(buffer.GetData()), static_cast<unsigned>(buffer.GetSize()));
    return 0;
}
