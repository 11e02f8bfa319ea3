# The analyser's FFT is measured against FFTW's (Debian's libfftw3-dev), found
# with pkg-config. Without it that one comparison is left out.
pkg_check_modules(FFTW3 QUIET IMPORTED_TARGET fftw3)
if(FFTW3_FOUND)
  target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::FFTW3)
  target_compile_definitions(${BENCH_TARGET} PRIVATE LUMAVEX_HAVE_FFTW3=1)
else()
  message(STATUS "FFTW not found (libfftw3-dev): ${BENCH_TARGET} runs without the FFTW comparison")
endif()
