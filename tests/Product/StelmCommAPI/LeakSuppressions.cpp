// The SQLite ODBC driver leaks a little on every connection; that is not
// ours. Its frames are found only with the full unwinder (the driver is built
// without frame pointers).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsqlite3odbc.so\n";
}

extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
