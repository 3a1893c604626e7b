# Writes the udev rule and the AppStream metainfo from config.xml, so that every vendor and
# product id of every connection mode of every mouse is in both, and a model added to the
# catalogue needs no second edit.
#   cmake -DCONFIG=<config.xml> -DRULES=<out.rules> -DMETAINFO_IN=<template>
#         -DMETAINFO=<out.metainfo.xml> -P generate.cmake
foreach(var CONFIG RULES METAINFO_IN METAINFO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate.cmake: ${var} is not set")
  endif()
endforeach()

file(READ ${CONFIG} config)
# Comments may hold anything, even an old <mode>.
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" config "${config}")

if(NOT config MATCHES "<software[^>]*[ \t\r\n]version=[\"']([0-9]+(\\.[0-9]+)*)[\"']")
  message(FATAL_ERROR "${CONFIG}: no software version")
endif()
set(version ${CMAKE_MATCH_1})

# The <mode> tags inside each <mouse> element: another device kind is not ours to open.
set(modes "")
set(rest "${config}")
while(rest MATCHES "<mouse[ \t\r\n/>]")
  string(FIND "${rest}" "${CMAKE_MATCH_0}" start)
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "</mouse>" end)
  if(end EQUAL -1)
    string(LENGTH "${rest}" end)
  endif()
  string(SUBSTRING "${rest}" 0 ${end} mouse)
  string(REGEX MATCHALL "<mode[ \t\r\n][^>]*>" found "${mouse}")
  list(APPEND modes ${found})
  # Past the name, so the same element is never found twice.
  if(end LESS 6)
    set(end 6)
  endif()
  string(SUBSTRING "${rest}" ${end} -1 rest)
endwhile()
set(pairs "")
foreach(mode IN LISTS modes)
  foreach(attr vid pid)
    if(NOT mode MATCHES "[ \t\r\n]${attr}[ \t\r\n]*=[ \t\r\n]*[\"']([0-9A-Fa-f]+)[\"']")
      message(FATAL_ERROR "${CONFIG}: a mode without a hexadecimal ${attr}: ${mode}")
    endif()
    set(value ${CMAKE_MATCH_1})
    string(LENGTH "${value}" length)
    if(length GREATER 4)
      message(FATAL_ERROR "${CONFIG}: ${attr} ${value} has more than four hex digits")
    endif()
    while(length LESS 4)
      string(PREPEND value "0")
      math(EXPR length "${length} + 1")
    endwhile()
    string(TOLOWER "${value}" ${attr})
  endforeach()
  list(APPEND pairs "${vid}:${pid}")
endforeach()
list(REMOVE_DUPLICATES pairs)
list(SORT pairs)
if(NOT pairs)
  message(FATAL_ERROR "${CONFIG}: no mouse with a mode")
endif()

set(rules "# Generated from config.xml when quorvex is built; edit config.xml, not this file.\n")
string(APPEND rules
  "# The user at the seat may read and write the hidraw nodes of Quorvex mice and receivers:\n"
  "# logind grants access to nodes tagged uaccess (73-seat-late.rules applies the tag, so this\n"
  "# file sorts before it). No node is opened to everybody.\n")
set(modaliases "")
foreach(pair IN LISTS pairs)
  string(REPLACE ":" ";" ids "${pair}")
  list(GET ids 0 vid)
  list(GET ids 1 pid)
  string(APPEND rules
    "SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", ATTRS{idVendor}==\"${vid}\", "
    "ATTRS{idProduct}==\"${pid}\", TAG+=\"uaccess\"\n")
  # The kernel's USB modalias writes the ids in upper case.
  string(TOUPPER "${vid}" uvid)
  string(TOUPPER "${pid}" upid)
  string(APPEND modaliases "    <modalias>usb:v${uvid}p${upid}d*</modalias>\n")
endforeach()

file(READ ${METAINFO_IN} metainfo)
# The newest release of the metainfo is the version the program prints.
if(NOT metainfo MATCHES "<release[ \t\r\n][^>]*version=\"([^\"]*)\"")
  message(FATAL_ERROR "${METAINFO_IN}: no <release>")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR
    "${METAINFO_IN}: the newest <release> is ${CMAKE_MATCH_1}, config.xml says ${version}; "
    "add a <release version=\"${version}\" date=\"...\"> with its notes")
endif()
string(STRIP "${modaliases}" modaliases)
string(REPLACE "@QV_MODALIASES@" "${modaliases}" metainfo "${metainfo}")

# Written beside and renamed, so a reader never sees half a file.
file(WRITE ${RULES}.tmp "${rules}")
file(RENAME ${RULES}.tmp ${RULES})
file(WRITE ${METAINFO}.tmp "${metainfo}")
file(RENAME ${METAINFO}.tmp ${METAINFO})
