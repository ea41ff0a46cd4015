# Warnings are set per target and kept clean.
function(varorer_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wformat=2)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
endfunction()

# One library per source folder.
# Every source named must exist: a file renamed or removed without its list
# stops the configuration, instead of dropping its code (or its tests) from
# the build unseen.
function(varorer_existing_sources out)
  set(found)
  set(missing)
  foreach(src ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      list(APPEND found ${src})
    else()
      list(APPEND missing ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing_lines)
    message(FATAL_ERROR "missing source files:\n  ${missing_lines}")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(varorer_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  varorer_existing_sources(sources ${ARG_SOURCES})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  varorer_warnings(${name})
endfunction()
