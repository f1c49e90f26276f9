// Reads any bytes as an XML-RPC document through every reader, then sends the
// parsed tree back as structure, array and record parameters, which must
// read back.
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int Depth(const zRecord& record) {
    int deepest = 0;
    for (const zRecord* child : record.ChildList()) {
        const int d = Depth(*child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    zRecord doc;
    const int parsed =
        zXML::ParseBuffer(255, &doc, reinterpret_cast<const char*>(data), static_cast<int>(size));

    const zXMLRPC reader(static_cast<const zRecord&>(doc));
    reader.GetMethod();
    reader.IsFault();
    zString message;
    int code = 0;
    reader.FaultInfo(&message, &code);
    for (int n = -1; n < 4; ++n) {
        zString text;
        int number = 0;
        bool flag = false;
        zRecord structure, list, whole;
        reader.GetStringParam(n, &text);
        reader.GetInt32Param(n, &number);
        reader.GetBoolParam(n, &flag);
        reader.GetStructParam(n, &structure);
        reader.GetStructArrayParam(n, &list);
        reader.GetZRecordParam(n, &whole);
    }
    if (parsed != 0) return 0;

    zRecord call;
    zXMLRPC builder(call);
    builder.SetMethod(zXML::GetText(doc, 0));
    builder.AppendStructParam(doc);
    builder.AppendZRecordParam(doc);
    builder.AppendStructArrayParam(doc);
    builder.SetFault(message.Str(), code);

    zBuffer buffer;
    if (zXML::RecordToBuffer(buffer, call, 3, true, true) != 0) abort();
    zRecord received;
    const int again = zXML::ParseBuffer(255, &received, reinterpret_cast<const char*>(buffer.GetData()), -1);
    // Every record level becomes three levels of structure.
    if (Depth(doc) * 3 + 8 >= zXML::kMaxDepth) return 0;
    if (again != 0) abort();
    zRecord whole;
    if (zXMLRPC(received).GetZRecordParam(1, &whole) != 0) abort();
    zRecord structure;
    if (zXMLRPC(received).GetStructParam(0, &structure) != 0) abort();
    return 0;
}
