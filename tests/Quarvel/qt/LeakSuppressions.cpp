// fontconfig keeps its caches until the process ends; that is not ours. Its
// frames are found only with the full unwinder.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
