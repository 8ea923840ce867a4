# Installs the build in BUILD_DIR into a fresh prefix under the temporary
# directory and fails unless exactly the two programs land in its sbin.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(base "$ENV{TMPDIR}")
else()
  set(base "/tmp")
endif()
string(RANDOM LENGTH 12 suffix)
set(prefix "${base}/qor-install-${suffix}")

# cmake --install writes its manifest into the build tree: it is put back
# as it was afterwards.
set(manifest "${BUILD_DIR}/install_manifest.txt")
if(EXISTS "${manifest}")
  file(READ "${manifest}" kept)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(DEFINED kept)
  file(WRITE "${manifest}" "${kept}")
else()
  file(REMOVE "${manifest}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
file(REMOVE_RECURSE "${prefix}")

if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()
if(NOT installed STREQUAL "sbin/qorflash;sbin/qorview")
  message(FATAL_ERROR "installed [${installed}], expected [sbin/qorflash;sbin/qorview]")
endif()
