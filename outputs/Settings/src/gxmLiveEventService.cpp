#include "gxmLiveEventService.h"

#include "gxVidmoorAPIStructure.h"
#include "zRecord.h"
#include "zString.h"

void gxmLiveEventService::DescribeEvent(const zRecord& event, zString& id, zString& title, zString& status) {
    zRecord copy(event);
    gxVidmoorEventRec_v3 rec(&copy);
    id = rec.EventID() ? rec.EventID() : "";
    title = rec.Title() ? rec.Title() : "";
    status = rec.EventStatus() ? rec.EventStatus() : "";
}
