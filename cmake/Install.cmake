# The install: every module side by side in lib/lumaset (the plug-ins find
# the library beside themselves), the tools in bin (they look in
# ../lib/lumaset), the headers a host needs in include/lumaset, and the docs.
include(GNUInstallDirs)
set(LUMASET_INSTALL_MODULE_DIR "lib/lumaset")

set(_modules Lumacore Lumaface Lumalang Lumares)
foreach(id IN LISTS LUMASET_TABLE_IDS)
  list(APPEND _modules ${LUMASET_TABLE_MODULE_${id}})
endforeach()
foreach(module IN LISTS _modules)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION "${LUMASET_INSTALL_MODULE_DIR}")
  endif()
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/modules/Lumalang/Lumawords.xml" DESTINATION "${LUMASET_INSTALL_MODULE_DIR}")
install(TARGETS lumaset-render lumaset-demo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The host headers, flattened into one folder: their includes name the
# source tree's folders, which an install does not have.
set(_headers
  plugin/HostInterfaces.h
  plugin/CustomUI.h
  plugin/PluginEntry.h
  library/core/LumaInterfaces.h
  platform/WinTypes.h)
foreach(header IN LISTS _headers)
  file(READ "${PROJECT_SOURCE_DIR}/${header}" _text)
  foreach(other IN LISTS _headers)
    get_filename_component(_name "${other}" NAME)
    string(REPLACE "#include \"${other}\"" "#include \"${_name}\"" _text "${_text}")
  endforeach()
  get_filename_component(_name "${header}" NAME)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/include/lumaset/${_name}" CONTENT "${_text}" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/include/lumaset/${_name}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/lumaset")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${header}")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/docs/plugin-interface.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
