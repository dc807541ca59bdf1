# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS): the
# installer stays executable, and nothing is writable but by its owner.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  foreach(file ${package} ${package}.sha256)
    if(NOT EXISTS ${file})
      continue()
    endif()
    set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(file MATCHES "\\.sh$")
      list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    file(CHMOD ${file} PERMISSIONS ${mode})
  endforeach()
endforeach()
