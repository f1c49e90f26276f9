#pragma once

// Memory-check marks the main program calls around its run. The system keeps
// no allocation ledger of its own (use a leak checker on the process), so
// these do nothing.
extern "C" {
void zMemCheck_Mark();
void zMemCheck_CheckNow();
void zMemCheck_ReportOnExit(bool report);
void zMemCheck_ReportFromMark(bool report);
void zMemCheck_SetCallback(void (*callback)(long, bool, long));
}
