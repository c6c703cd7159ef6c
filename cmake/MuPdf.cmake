# MuPDF from Debian's libmupdf-dev: static archives, linked with the libraries its .pc file lists
# as private (plus HarfBuzz, which libmupdf-third needs but the .pc file leaves out).
pkg_check_modules(MUPDF_PC REQUIRED mupdf)
pkg_check_modules(HARFBUZZ REQUIRED harfbuzz)
add_library(lks_mupdf INTERFACE)
target_include_directories(lks_mupdf SYSTEM INTERFACE ${MUPDF_PC_STATIC_INCLUDE_DIRS})
target_link_directories(lks_mupdf INTERFACE ${MUPDF_PC_STATIC_LIBRARY_DIRS})
target_link_libraries(lks_mupdf INTERFACE ${MUPDF_PC_STATIC_LIBRARIES} ${HARFBUZZ_LIBRARIES})
