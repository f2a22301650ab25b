# Which builds the package is made of, in one place: read when the build folder is configured
# (cpack.cmake, so the package target of any other build refuses at once, before compiling
# anything) and by cpack before it packs (release-build-check.cmake).
#
# tarvo_release_build_problems(<out> <release mode> <sanitize> [<build type>]) sets <out> to the
# reasons such a build is not packed, one "\n  ..." line each, or to the empty text for a release
# build. Without a build type (a multi-configuration build names its configuration to cpack only)
# the build type is not judged.
function(tarvo_release_build_problems out mode sanitize)
  set(_problems "")
  if(NOT mode STREQUAL "release")
    string(APPEND _problems "\n  TARVO_RELEASE_MODE is \"${mode}\", not \"release\"")
  endif()
  if(ARGC GREATER 3 AND NOT ARGV3 MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    string(APPEND _problems "\n  the build type is \"${ARGV3}\", not Release, RelWithDebInfo or MinSizeRel")
  endif()
  if(sanitize)
    string(APPEND _problems "\n  TARVO_SANITIZE is on")
  endif()
  set(${out} "${_problems}" PARENT_SCOPE)
endfunction()
