# Turns the injected page scripts into C++ string constants.
file(READ ${BRIDGE} bridge)
file(READ ${LINKS} links)
file(WRITE ${OUT} "// Generated from host/page-scripts.\n#pragma once\nnamespace safhar::page_scripts {\n")
file(APPEND ${OUT} "inline constexpr const char* kBridge = R\"SAFHARJS(${bridge})SAFHARJS\";\n")
file(APPEND ${OUT} "inline constexpr const char* kLinkInterception = R\"SAFHARJS(${links})SAFHARJS\";\n")
file(APPEND ${OUT} "}  // namespace safhar::page_scripts\n")
