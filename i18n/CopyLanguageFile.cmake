# Copies one shipped language file beside the executables; the default file arrives read-only.
# cmake -DSOURCE=<file> -DDESTINATION=<folder> -P CopyLanguageFile.cmake
get_filename_component(name "${SOURCE}" NAME)
file(MAKE_DIRECTORY "${DESTINATION}")
# The old copy may be read-only: remove it (a folder permission) rather than write over it.
file(REMOVE "${DESTINATION}/${name}")
if(name MATCHES "\\.Default$")
  set(permissions OWNER_READ GROUP_READ WORLD_READ)
else()
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
file(COPY_FILE "${SOURCE}" "${DESTINATION}/${name}")
file(TOUCH_NOCREATE "${DESTINATION}/${name}") # newer than its inputs, so the build sees it done
file(CHMOD "${DESTINATION}/${name}" PERMISSIONS ${permissions})
