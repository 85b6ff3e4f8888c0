# service_address(BASE OUT): the HOST:PORT that a service base address such
# as http://localhost:8377 names (port 80 when it names none), or "" when
# BASE is not plain http:// with a host and nothing after it.
function(service_address base out)
  set(host "([A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\])")
  if(base MATCHES "^http://${host}(:([0-9]+))?$" AND NOT CMAKE_MATCH_3 GREATER 65535)
    set(port "${CMAKE_MATCH_3}")
    if(port STREQUAL "")
      set(port 80)
    endif()
    set(${out} "${CMAKE_MATCH_1}:${port}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
