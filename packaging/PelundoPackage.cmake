# The Debian package: cpack -G DEB in the build folder (or the target pelundo_deb) makes
# pelundo_<version>_amd64.deb from what `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelundo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first Debian revision of that version: a package apart from the source, with its own changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "Corlith Tech")
set(CPACK_PACKAGE_CONTACT "Pelundo maintainers <pelundo@corlith.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean background from a series of frames")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Pelundo builds a clean background image from a series of frames: it samples\n\
a camera at a fixed interval, or reads image and video files, and takes per\n\
pixel and per colour channel the median (or the average) of the frames, so\n\
whatever moved through the scene disappears.\n\
.\n\
The package holds the window (pelundo), the command line (pelundo-bgs, which\n\
also runs under mpirun or srun) and the Python module pelundo for numpy and\n\
Dask.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so that the install rules see the prefix the package has (/usr).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELUNDO_HOMEPAGE})
# Libraries the binaries link, from dpkg-shlibdeps; what is loaded at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The Python module is built for one interpreter version (its file name says which).
string(REPLACE "." ";" python_parts "${PELUNDO_PYTHON_VERSION}")
list(GET python_parts 1 python_minor)
math(EXPR python_next "${python_minor} + 1")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "python3 (>= ${PELUNDO_PYTHON_VERSION}), python3 (<< 3.${python_next}), python3-numpy, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, gstreamer1.0-plugins-good, python3-dask, python3-distributed")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openmpi-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's copyright file and changelog, in the package's doc folder.
set(PELUNDO_DEB_DOC ${CMAKE_CURRENT_BINARY_DIR}/deb-doc)
string(TIMESTAMP PELUNDO_COPYRIGHT_YEAR "%Y" UTC)
string(TIMESTAMP PELUNDO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/copyright.in ${PELUNDO_DEB_DOC}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/changelog.in ${PELUNDO_DEB_DOC}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PELUNDO_DEB_DOC}/changelog.Debian.gz
  COMMAND gzip -9nkf ${PELUNDO_DEB_DOC}/changelog.Debian
  DEPENDS ${PELUNDO_DEB_DOC}/changelog.Debian VERBATIM)
add_custom_target(pelundo_deb_doc ALL DEPENDS ${PELUNDO_DEB_DOC}/changelog.Debian.gz)
install(FILES ${PELUNDO_DEB_DOC}/copyright ${PELUNDO_DEB_DOC}/changelog.Debian.gz DESTINATION ${PELUNDO_INSTALL_DOCDIR})

include(CPack)

# cmake --build build --target pelundo_deb: the package, in the build folder.
add_custom_target(pelundo_deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${CMAKE_BINARY_DIR}/package --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} USES_TERMINAL VERBATIM)
