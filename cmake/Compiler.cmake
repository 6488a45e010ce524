set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG -D_FORTIFY_SOURCE=2 -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-Wl,--gc-sections")

# Paths inside the tree are hashed relative to it, and the objects name them relative to it too, so
# that every clone of a commit, in whatever folder, reuses the same cached objects.
find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    ${CCACHE})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

add_compile_options(-Wall -Wextra -Werror -fstack-protector-strong
  # Designated initializers leave out the fields that keep their defaults.
  -Wno-missing-field-initializers
  # g++ 12 sees an overlap in std::string's own concatenation (GCC bug 105329).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
add_compile_definitions(_GLIBCXX_ASSERTIONS)

if(ORVANA_SANITIZE)
  add_compile_options(-fsanitize=${ORVANA_SANITIZE} -fno-sanitize-recover=all
    -fno-omit-frame-pointer
    # Asio uses fences, which the thread sanitizer cannot follow.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_link_options(-fsanitize=${ORVANA_SANITIZE})
endif()
