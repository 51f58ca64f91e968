// A plug-in library for the tests; the definitions given when it is built decide what its
// export "init" answers, or whether it has one.
#ifndef FIXTURE_WITHOUT_INIT
extern "C" __attribute__((visibility("default"))) const char* init() {
#ifdef FIXTURE_DECLINES
  return nullptr;
#else
  return FIXTURE_DESCRIPTION;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) const char* describe() {
  return "{\"name\":\"wrong export\"}";
}
#endif
