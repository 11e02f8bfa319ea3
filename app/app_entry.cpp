// The application library's C entry point (placeholder until the engine lands).
extern "C" __attribute__((visibility("default"))) int lumavex_app_abi() { return 1; }
