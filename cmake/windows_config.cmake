# Writes the configuration file the Windows program ships: config_def.json
# with every key of its "win" section also set in "common", where the
# Linux values of the same keys would otherwise hide them (a lookup reads
# "common" first).
#
#   cmake -DINPUT=config_def.json -DOUTPUT=out/config_def.json -P windows_config.cmake
file(READ "${INPUT}" json)
string(JSON count ERROR_VARIABLE no_win LENGTH "${json}" win)
if(no_win)
  set(count 0)
endif()
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON key MEMBER "${json}" win ${index})
    string(JSON type TYPE "${json}" win "${key}")
    string(JSON value GET "${json}" win "${key}")
    # GET gives strings bare and booleans as ON/OFF; SET takes JSON text.
    if(type STREQUAL "STRING")
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      set(value "\"${value}\"")
    elseif(type STREQUAL "BOOLEAN")
      if(value)
        set(value true)
      else()
        set(value false)
      endif()
    elseif(type STREQUAL "NULL")
      set(value null)
    endif()
    string(JSON json SET "${json}" common "${key}" "${value}")
  endforeach()
endif()
file(WRITE "${OUTPUT}.new" "${json}\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
