# In a sanitized build every program carries the suppressions of tests/sanitizers: reports of faults
# inside system libraries, which would otherwise fail a test on the program's exit status.
if(ORVANA_SANITIZE)
  set(sanitizers ${PROJECT_SOURCE_DIR}/tests/sanitizers)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${sanitizers}/leaks.supp ${sanitizers}/races.supp)
  file(READ ${sanitizers}/leaks.supp leaks)
  file(READ ${sanitizers}/races.supp races)
  configure_file(${sanitizers}/defaults.cc.in sanitizer_defaults.cc @ONLY)
  add_library(sanitizer_defaults OBJECT ${PROJECT_BINARY_DIR}/sanitizer_defaults.cc)
  link_libraries(sanitizer_defaults)
endif()
