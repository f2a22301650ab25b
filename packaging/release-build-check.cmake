# Read by cpack before it packs anything (CPACK_PROJECT_CONFIG_FILE): the package is what users
# install, so it is made of a release build only. A debug or test build opens the developer window
# and talks to the development server; a sanitized or unoptimised one is not hardened.
#
# The package checks of the tests look into scratch packages of the test build and say so with
# -D CPACK_TARVO_INSPECTION_ONLY=ON; nothing else should.
if(CPACK_TARVO_INSPECTION_ONLY)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/release-build.cmake)
# A multi-configuration build names its configuration to cpack (-C); a single one was configured with it.
if(CPACK_BUILD_CONFIG)
  set(_tarvo_build_type "${CPACK_BUILD_CONFIG}")
else()
  set(_tarvo_build_type "${CPACK_TARVO_BUILD_TYPE}")
endif()
tarvo_release_build_problems(_tarvo_problems "${CPACK_TARVO_RELEASE_MODE}" "${CPACK_TARVO_SANITIZE}" "${_tarvo_build_type}")
if(_tarvo_problems)
  message(FATAL_ERROR "Tarvo Studio is packaged from a release build only:${_tarvo_problems}\n"
                      "Configure a build folder of its own for the package, for example\n"
                      "  cmake -S <source> -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_RELEASE_MODE=release "
                      "-DTARVO_BUILD_TESTS=OFF -DTARVO_SERVER_TYPE=2 -DTARVO_PACKAGE_SIGNING_KEY=<maker's public key>\n"
                      "and build its package target (README, packaging).")
endif()

# Allowed, but worth a line: a package for the development server, or one that refuses every
# downloaded update of itself.
if(NOT CPACK_TARVO_SERVER_TYPE MATCHES "^\\+?0*[12]$")
  message(WARNING "TARVO_SERVER_TYPE is \"${CPACK_TARVO_SERVER_TYPE}\": this package talks to the development server")
endif()
if(CPACK_TARVO_PLACEHOLDER_SIGNING_KEY)
  message(WARNING "TARVO_PACKAGE_SIGNING_KEY is the placeholder: this package refuses every update of itself")
endif()
