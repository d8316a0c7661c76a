/* A tiny library for the loader tests: exports PluginInit, and PluginExit
   only when built with WITH_EXIT. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int PluginInit(void) { return 42; }

#ifdef WITH_EXIT
EXPORT int PluginExit(void) { return 7; }
#endif
