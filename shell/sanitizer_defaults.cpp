// Leak-check suppressions for the sanitizer build of the executable: allocations that the
// system's font and JavaScript libraries keep until the process ends are not reported.
// The application's own allocations are still checked.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n";
}
