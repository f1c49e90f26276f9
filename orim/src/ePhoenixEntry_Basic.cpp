#include "ePhoenixEntry_Basic.h"

eSash* ePhoenixEntry_Basic::MakeSash(ePurse* purse, eSashData* data, int sashID, const zRecord& element) {
    return fSashFactory ? fSashFactory(purse, data, sashID, element) : nullptr;
}

eView* ePhoenixEntry_Basic::MakeView(ePurse* purse, const char* tag, const zRecord& element) {
    return fViewFactory ? fViewFactory(purse, tag, element) : nullptr;
}
