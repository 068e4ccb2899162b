// A shared library that is not a VST 3 module: it has no GetPluginFactory.
extern "C" __attribute__((visibility("default"))) int notAModule() { return 1; }
