# The browser build: the same game compiled to WebAssembly by emscripten, on the browser backend of
# the platform layer (platform/*web.cpp, platform/web.js). scripts/web.sh configures and builds it:
#
#   emcmake cmake -S . -B build-web -DTESSARY_ZLIB_DIR=<zlib's C sources> -DTESSARY_DATA_DIR=build
#
# and `cmake --build build-web` leaves the served folder in build-web/web: play.html, play.css,
# play.js, tessary.js and tessary.wasm. Files whose names begin with web are the browser's: its real
# window (platform/web*.cpp), its entry and its upload; the desktop's SDL backend, entry and upload
# thread are left out.
set(TESSARY_ZLIB_DIR "" CACHE PATH "folder of zlib's C sources (the browser has no zlib of its own)")
set(TESSARY_DATA_DIR "" CACHE PATH "folder holding font.dat and skysphere.bmp made by the desktop build's tools")
if(NOT EXISTS ${TESSARY_ZLIB_DIR}/deflate.c OR NOT EXISTS ${TESSARY_DATA_DIR}/font.dat)
  message(FATAL_ERROR "the browser build needs -DTESSARY_ZLIB_DIR and -DTESSARY_DATA_DIR (scripts/web.sh gives them)")
endif()

add_compile_options(-Wall -Wextra -Wno-string-concatenation)

set(zlib_names adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil)
set(zlib_srcs)
foreach(n ${zlib_names})
  list(APPEND zlib_srcs ${TESSARY_ZLIB_DIR}/${n}.c)
endforeach()
add_library(tessary_zlib STATIC ${zlib_srcs})
target_include_directories(tessary_zlib SYSTEM PUBLIC ${TESSARY_ZLIB_DIR})
target_compile_options(tessary_zlib PRIVATE -w)

set(web_srcs)
foreach(folder util rules platform gfx text tiles sound net game scores app)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND web_srcs ${srcs})
endforeach()
list(FILTER web_srcs EXCLUDE REGEX "/platform/sdl[^/]*\\.cpp$|/app/entry\\.cpp$|/scores/uploadthread\\.cpp$")

file(GLOB rules_srcs ${CMAKE_SOURCE_DIR}/rules/*.cpp)
set_source_files_properties(${rules_srcs} ${CMAKE_SOURCE_DIR}/scores/cipher.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/mainloop.cpp ${CMAKE_SOURCE_DIR}/app/options.cpp
  PROPERTIES COMPILE_DEFINITIONS TESSARY_VERSION="${PROJECT_VERSION}")

add_executable(tessary ${web_srcs})
target_include_directories(tessary PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tessary PRIVATE tessary_zlib)
set(TESSARY_WEB_OUT ${CMAKE_BINARY_DIR}/web CACHE PATH "the served folder")
set(web_out ${TESSARY_WEB_OUT})
set_target_properties(tessary PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${web_out})
# The game's loops stay as they are: ASYNCIFY lets the wait for the next frame (and every sleep)
# give the browser its turn. The data files are part of the program, found where an installed
# game finds them; the per-user folder is IndexedDB (play.js mounts it before main runs).
target_link_options(tessary PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sDYNAMIC_EXECUTION=0 -sMODULARIZE -sEXPORT_NAME=Tessary
  -sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,callMain]
  -sEXPORTED_FUNCTIONS=[_main,_malloc,_free]
  -lidbfs.js
  --embed-file=${TESSARY_DATA_DIR}/font.dat@/tessary/bin/font.dat
  --embed-file=${TESSARY_DATA_DIR}/skysphere.bmp@/tessary/bin/skysphere.bmp)
set_property(TARGET tessary APPEND PROPERTY LINK_DEPENDS
  ${TESSARY_DATA_DIR}/font.dat ${TESSARY_DATA_DIR}/skysphere.bmp)

# The page and its script and style beside the program.
foreach(f play.html play.css play.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${web_out}/${f} COPYONLY)
endforeach()
