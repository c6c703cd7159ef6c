# MuPDF from Debian's libmupdf-dev: static archives, linked with the libraries its .pc file lists
# as private (plus HarfBuzz, which libmupdf-third needs but the .pc file leaves out).
pkg_check_modules(MUPDF_PC REQUIRED mupdf)
pkg_check_modules(HARFBUZZ REQUIRED harfbuzz)
# The document libraries only MuPDF uses go into the programs themselves where their archives
# are installed: each shared library costs every start of a program its loading.
set(LKS_MUPDF_LIBRARIES ${MUPDF_PC_STATIC_LIBRARIES})
foreach(lib mujs gumbo openjp2 jbig2dec jpeg)
  find_library(LKS_MUPDF_${lib}_ARCHIVE NAMES lib${lib}.a)
  if(LKS_MUPDF_${lib}_ARCHIVE)
    list(TRANSFORM LKS_MUPDF_LIBRARIES REPLACE "^${lib}$" "${LKS_MUPDF_${lib}_ARCHIVE}")
  endif()
endforeach()
add_library(lks_mupdf INTERFACE)
target_include_directories(lks_mupdf SYSTEM INTERFACE ${MUPDF_PC_STATIC_INCLUDE_DIRS})
target_link_directories(lks_mupdf INTERFACE ${MUPDF_PC_STATIC_LIBRARY_DIRS})
target_link_libraries(lks_mupdf INTERFACE ${LKS_MUPDF_LIBRARIES} ${HARFBUZZ_LIBRARIES})
