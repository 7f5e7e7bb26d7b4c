# Makes TARGET a folder holding a link to every entry of SOURCE (but the
# sources of archives made at build time) and a copy of EXTRA, so the
# program finds one package beside itself. Run at every build; cheap.
file(MAKE_DIRECTORY ${TARGET})
file(GLOB entries RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "kern-res")
    continue()
  endif()
  if(NOT EXISTS ${TARGET}/${entry})
    file(CREATE_LINK ${SOURCE}/${entry} ${TARGET}/${entry} SYMBOLIC)
  endif()
endforeach()
file(COPY ${EXTRA} DESTINATION ${TARGET})
