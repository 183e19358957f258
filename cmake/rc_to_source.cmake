# Embeds a resource script in a C++ source as one string, for the module's start-up code.
# Usage: cmake -DRC=kelp.rc -DOUT=kelp_rc.cpp -DNAME=kKelpResourceScript -P rc_to_source.cmake
file(READ "${RC}" text)
if(text MATCHES "\\)KELPRC\"")
  message(FATAL_ERROR "${RC} holds the string delimiter )KELPRC\"")
endif()
file(WRITE "${OUT}.tmp" "// Generated from ${RC}.\nextern const char ${NAME}[];\nconst char ${NAME}[] = R\"KELPRC(${text})KELPRC\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
