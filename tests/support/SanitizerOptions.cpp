// Built into every test program of the sanitized build: an undefined-behaviour report ends the
// program, so a test that meets one fails instead of passing with the report in its output.
#include <cstdlib>

namespace {

constexpr const char kUndefinedBehaviourOptions[] = "halt_on_error=1:print_stacktrace=1";

// Programs a test starts (the application, its helpers) inherit the same rule.
struct InheritedOptions {
    InheritedOptions() { setenv("UBSAN_OPTIONS", kUndefinedBehaviourOptions, 0); }
} inherited;

} // namespace

extern "C" const char* __ubsan_default_options() {
    return kUndefinedBehaviourOptions;
}
