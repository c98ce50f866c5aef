// The system's font configuration library keeps a cache for the life of the process and never
// frees it; under the leak checker that would fail every test that draws text.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
