// The system's font configuration library keeps a cache for the life of the process and never
// frees it; under the leak checker that would fail every test that draws text. On a real X display
// the platform plugin's D-Bus connection leaves a buffer of the D-Bus library behind the same way.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
