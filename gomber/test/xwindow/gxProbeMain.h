// What every window probe does around its application: the trace log, the
// bundle's resources, and a SIGTERM that asks the application to quit as a
// user would, so that the tests see the windows close.
#pragma once

class HalvaneApp;

// Makes the application with makeApp once the core is up and runs it until it
// quits. The trace log is HALVANE_TRACE_LOG_NAME, or defaultTraceName.
int RunProbeApp(int argc, char** argv, const char* defaultTraceName, HalvaneApp* (*makeApp)());
