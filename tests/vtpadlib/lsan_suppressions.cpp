// fontconfig keeps its configuration and font caches for the life of the process; Cairo's text
// drawing loads them on first use. They are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
