# The address turtle2pdf uses for the service, from quillar's base address.
# Run with cmake -P.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ServiceAddress.cmake)
set(cases
    "http://localhost:8377|localhost:8377"
    "http://127.0.0.2:9000|127.0.0.2:9000"
    "http://pdf.example.org|pdf.example.org:80"
    "http://[::1]:8377|[::1]:8377"
    "https://localhost:8377|"
    "http://localhost:8377/|"
    "http://localhost:8377/convert.cgi|"
    "http://localhost:port|"
    "http://localhost:65536|"
    "http://|")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 base)
  list(GET case 1 expected)
  service_address("${base}" address)
  if(NOT address STREQUAL expected)
    message(SEND_ERROR "${base}: '${address}', expected '${expected}'")
  endif()
endforeach()
