# Every value that is fixed for a build, in one place. The defaults point at the operator
# service substitute (peers/operator) on loopback, so a fresh checkout builds, tests and
# demonstrates with no configuration. A deployer passes their own values with -D.
# All of them are compiled into one generated header, BuildSettings.h, and also written as
# settings.json beside it for the substitutes and tools that run on the host.

set(MARLO_PAGE_BASE_URL     "http://localhost:18080/"           CACHE STRING "Operator page base address (absolute http address ending in /)")
set(MARLO_ADVERT_URL        "http://localhost:18080/advert"     CACHE STRING "Advert address opened by the login window")
set(MARLO_CHAT_URL          "http://localhost:18080/chat"       CACHE STRING "Customer-service chat address")
set(MARLO_STAT_URL          "http://localhost:18080/statclient" CACHE STRING "Statistics address (path /statclient)")
set(MARLO_DNS_PRIMARY       "223.5.5.5"                         CACHE STRING "Primary DNS server set on every interface")
set(MARLO_DNS_SECONDARY     "119.29.29.29"                      CACHE STRING "Secondary DNS server set on every interface")
set(MARLO_PRIMARY_API_BASE  "https://localhost:18443"           CACHE STRING "Web API base for accessToken, checklogin, logout, vtype, dock")
set(MARLO_SECONDARY_API_BASE "https://localhost:18444"          CACHE STRING "Web API base for qnttl")
set(MARLO_SIGN_KEY          "Qn7dK2pLx9RtB4mZ"                  CACHE STRING "Key sign of the account methods (16 letters or digits)")
set(MARLO_VTYPE_SIGN_PREFIX "qnv"                               CACHE STRING "Affix sign of vtype: prefix (3 letters)")
set(MARLO_VTYPE_SIGN_SUFFIX "zx"                                CACHE STRING "Affix sign of vtype: suffix (2 letters)")
set(MARLO_DOCK_SIGN_PREFIX  "dk"                                CACHE STRING "Affix sign of dock: prefix (2 letters)")
set(MARLO_DOCK_SIGN_SUFFIX  "a1b2"                              CACHE STRING "Affix sign of dock: suffix (4 characters)")
set(MARLO_UDP_MASK          "5A3C96E1"                          CACHE STRING "Four-byte mask shared with the dialer, as 8 hex digits")
# The log leaves CR and LF as they are, so the key must not turn any other byte into CR or
# LF (the reader could not tell them from line ends and would lose those characters): of all
# keys, only 07 maps CR and LF onto each other and everything else away from them.
set(MARLO_LOG_KEY           "07"                                CACHE STRING "One-byte key of the plug-in's jslog, as 2 hex digits (07)")
# The client can run the operator page's script in its own script runner instead of the
# browser control (the control cannot load documents under Wine). That path is for the tests and
# the demonstration against a page on this machine: no deployed client runs without the browser.
function(_marlo_is_loopback_url url out)
  set(result FALSE)
  if(url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)")
    set(authority "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^.*@" "" hostport "${authority}")
    string(REGEX REPLACE ":[0-9]*$" "" host "${hostport}")
    string(TOLOWER "${host}" host)
    if(host STREQUAL "localhost" OR
       host MATCHES "^127\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])$")
      set(result TRUE)
    endif()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
_marlo_is_loopback_url("${MARLO_PAGE_BASE_URL}" _marlo_page_is_loopback)
if(_marlo_page_is_loopback)
  set(_marlo_runner_default ON)
else()
  set(_marlo_runner_default OFF)
endif()
set(MARLO_PAGE_SCRIPT_RUNNER ${_marlo_runner_default} CACHE BOOL "Client runs the page's script in its own runner instead of the browser (only for a page on localhost or 127.x.x.x)")

# Windows path of a PEM file with the CA that signs the API's certificates; empty means the
# Windows root store. The default is the test CA that the operator substitute generates in
# the build tree (Wine sees the build tree under Z:).
string(REPLACE "/" "\\" _marlo_default_ca "Z:${CMAKE_BINARY_DIR}/pki/ca.pem")
set(MARLO_TRUST_STORE       "${_marlo_default_ca}"              CACHE STRING "CA file (Windows path) for the web API; empty: Windows root store")

foreach(check
    "MARLO_SIGN_KEY;^[A-Za-z0-9]+$;16"
    "MARLO_VTYPE_SIGN_PREFIX;^[A-Za-z]+$;3"
    "MARLO_VTYPE_SIGN_SUFFIX;^[A-Za-z]+$;2"
    "MARLO_DOCK_SIGN_PREFIX;^[A-Za-z]+$;2"
    "MARLO_DOCK_SIGN_SUFFIX;^[ -~]+$;4"
    "MARLO_UDP_MASK;^[0-9A-Fa-f]+$;8"
    "MARLO_LOG_KEY;^[0-9A-Fa-f]+$;2")
  list(GET check 0 var)
  list(GET check 1 pattern)
  list(GET check 2 length)
  string(LENGTH "${${var}}" actual)
  if(NOT "${${var}}" MATCHES "${pattern}" OR NOT actual EQUAL length)
    message(FATAL_ERROR "${var} must be ${length} characters matching ${pattern}")
  endif()
endforeach()
math(EXPR _marlo_key "0x${MARLO_LOG_KEY}")
math(EXPR _marlo_lf "10 ^ ${_marlo_key}")
math(EXPR _marlo_cr "13 ^ ${_marlo_key}")
if(NOT (_marlo_lf EQUAL 13 AND _marlo_cr EQUAL 10))
  message(FATAL_ERROR "MARLO_LOG_KEY ${MARLO_LOG_KEY} would scramble other bytes into CR or LF; use 07")
endif()
foreach(var MARLO_PAGE_BASE_URL MARLO_ADVERT_URL MARLO_CHAT_URL MARLO_STAT_URL)
  if(NOT "${${var}}" MATCHES "^https?://")
    message(FATAL_ERROR "${var} must be an absolute http address")
  endif()
endforeach()
if(NOT MARLO_PAGE_BASE_URL MATCHES "/$")
  message(FATAL_ERROR "MARLO_PAGE_BASE_URL must end in /")
endif()
foreach(var MARLO_PRIMARY_API_BASE MARLO_SECONDARY_API_BASE)
  if(NOT "${${var}}" MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "${var} must be https:// and a host, without a trailing /")
  endif()
endforeach()

if(MARLO_PAGE_SCRIPT_RUNNER AND NOT _marlo_page_is_loopback)
  message(FATAL_ERROR "MARLO_PAGE_SCRIPT_RUNNER is ON but MARLO_PAGE_BASE_URL (${MARLO_PAGE_BASE_URL}) "
                      "is not on localhost or 127.x.x.x: a deployed client shows its page in the browser; "
                      "pass -DMARLO_PAGE_SCRIPT_RUNNER=OFF")
endif()
# The test CA signs only the substitute's certificates: a plug-in built for real servers with it
# would refuse every one of them.
foreach(var MARLO_PRIMARY_API_BASE MARLO_SECONDARY_API_BASE)
  _marlo_is_loopback_url("${${var}}" _marlo_api_is_loopback)
  if(NOT _marlo_api_is_loopback AND MARLO_TRUST_STORE STREQUAL _marlo_default_ca)
    message(FATAL_ERROR "${var} (${${var}}) is not on localhost but MARLO_TRUST_STORE is still the "
                        "build tree's test CA (${MARLO_TRUST_STORE}); pass -DMARLO_TRUST_STORE= for the "
                        "Windows root store or the path of the CA that signs that server")
  endif()
endforeach()
if(MARLO_PAGE_SCRIPT_RUNNER)
  set(MARLO_PAGE_SCRIPT_RUNNER_VALUE true)
else()
  set(MARLO_PAGE_SCRIPT_RUNNER_VALUE false)
endif()

# Byte lists for the header.
function(_marlo_hex_bytes hex out)
  string(LENGTH "${hex}" n)
  set(bytes "")
  math(EXPR last "${n} - 2")
  foreach(i RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${i} 2 b)
    list(APPEND bytes "0x${b}")
  endforeach()
  list(JOIN bytes ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
_marlo_hex_bytes("${MARLO_UDP_MASK}" MARLO_UDP_MASK_BYTES)
_marlo_hex_bytes("${MARLO_LOG_KEY}" MARLO_LOG_KEY_BYTE)
string(REPLACE "\\" "\\\\" MARLO_TRUST_STORE_C "${MARLO_TRUST_STORE}")

set(MARLO_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in" "${MARLO_GENERATED_DIR}/BuildSettings.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/settings.json.in" "${MARLO_GENERATED_DIR}/settings.json" @ONLY)
