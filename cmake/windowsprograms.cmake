# Every .exe of the build, the tests' own included, carries the application
# manifest (port/win32/program/): UTF-8 as the process's code page, so that
# the A functions open, create and list names of any script, and paths beyond
# MAX_PATH where the system allows them. The suite's programs also print on
# the console in UTF-8 for their run (utf8console.cpp, added by suite_program).
set(programdir ${PROJECT_SOURCE_DIR}/port/win32/program)

function(suite_add_manifests directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${programdir}/manifest.rc)
      set_source_files_properties(${programdir}/manifest.rc DIRECTORY ${directory}
                                  PROPERTIES OBJECT_DEPENDS ${programdir}/manifest.xml)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    suite_add_manifests(${subdirectory})
  endforeach()
endfunction()
suite_add_manifests(${PROJECT_SOURCE_DIR})
