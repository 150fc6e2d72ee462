// The sanitizers' settings, built into every program of a build with BRIVNA_SANITIZE, so
// that a program reports alike whoever starts it and from wherever: the whole-program
// tests also start the program as another user, in folders of their own, where no file
// of the build may be readable. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS set by hand
// still override them one by one.

extern "C" {

// A report (an address fault, undefined behaviour, a leak at the end) ends the program
// with this code, which none of its own endings gives (it ends with 0 or 1), so that a
// test waiting for its end sees the report as a failure.
const char* __asan_default_options() { return "exitcode=86"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Memory that a library outside the program keeps to the program's end and never frees.
const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
}
