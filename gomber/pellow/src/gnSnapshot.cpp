#include "gnSnapshot.h"

int gnSnapshot::Open() {
    return fOpenCount++ == 0 ? do_open() : 0;
}

void gnSnapshot::Close() {
    if (fOpenCount <= 0) return;
    if (--fOpenCount == 0) do_close();
}
