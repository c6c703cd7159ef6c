# -DLKS_SANITIZE=ON: every target built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any report ends the process; the reports of every process (tests, the helper programs they
# start, the build-time generators) are written below <build>/sanitizer-reports, which
# scripts/test.sh checks after the run. Leaks inside Qt and the system libraries are suppressed
# by cmake/sanitizers/lsan.supp.
option(LKS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# -DLKS_FUZZ=ON (clang, with LKS_SANITIZE): the code is instrumented for libFuzzer and fuzz/
# builds libFuzzer programs (scripts/fuzz.sh).
option(LKS_FUZZ "Build the libFuzzer programs (clang)" OFF)

set(LKS_SANITIZER_REPORT_DIR ${CMAKE_BINARY_DIR}/sanitizer-reports)
set(LKS_SANITIZER_ENV "")
if(LKS_SANITIZE)
  set(_lks_san -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${_lks_san} -fno-omit-frame-pointer)
  if(LKS_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  add_link_options(${_lks_san})
  file(MAKE_DIRECTORY ${LKS_SANITIZER_REPORT_DIR})
  # intercept_tls_get_addr=0: the runtime of GCC 12 takes a thread's dynamic TLS block for an
  # old glibc's, now and then, when the block happens to sit at a certain page offset; the leak
  # check's tracer then reads a bad range and dies at exit ("Tracer caught signal 11"), after
  # the test itself passed. Blocks of libraries loaded later (libcurl, libzip) are then not
  # scanned for pointers.
  set(LKS_SANITIZER_ENV
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=1:intercept_tls_get_addr=0:log_path=${LKS_SANITIZER_REPORT_DIR}/asan"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=${LKS_SANITIZER_REPORT_DIR}/ubsan")
endif()

