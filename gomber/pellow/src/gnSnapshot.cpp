#include "gnSnapshot.h"

#include "zRecord.h"

namespace {

int inset(const zRecord& fields, const char* name) {
    const int value = fields.AsInt32(name, 0);
    return value < 0 ? 0 : value > 65536 ? 65536 : value;
}

} // namespace

zRect gnSnapshot::CropFromRequest(const zRecord& fields) {
    return zRect(inset(fields, "crop_left"), inset(fields, "crop_top"), inset(fields, "crop_right"),
                 inset(fields, "crop_bottom"));
}

int gnSnapshot::Open() {
    return fOpenCount++ == 0 ? do_open() : 0;
}

void gnSnapshot::Close() {
    if (fOpenCount <= 0) return;
    if (--fOpenCount == 0) do_close();
}
