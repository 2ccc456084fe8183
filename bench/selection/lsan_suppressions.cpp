// Fontconfig keeps its caches for the life of the process; the simulated pad draws the dialog's
// texts through it, and the leak check at exit would count those caches.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
