// JSON text of any shape: parsing never crashes, and what a parsed record
// writes back is JSON that parses again.
#include "bJSON.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zRecord record;
    if (!bJSON::RecordFromUTF8(record, text.c_str())) return 0;
    zString written;
    bJSON::RecordToJSON(written, record);
    zRecord again;
    if (!bJSON::RecordFromUTF8(again, written.Str())) std::abort();
    zString decoded, encoded;
    bJSON::Decode(decoded, bJSON::Encode(encoded, text.c_str()));
    return 0;
}
