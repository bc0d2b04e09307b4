# Install rules and the Debian packages (cpack -G DEB in the build folder):
#   kvx-common  the runtime libraries and the report's server library, which both sides load;
#   kvx-server  kvx-appserver, kvx-appweb and kvx-portal with their configuration in /etc/kvx, systemd
#               units, the system user kvx and the state folder /var/lib/kvx (maintainer scripts);
#   kvx-client  the host shell, the report module, the outside libraries and the language files.
# Programs and libraries live together in /usr/lib/kvx, as in the build's bin folder: the programs find
# the libraries, and the libraries the modules they load, beside themselves ($ORIGIN), never in the
# build folder. /usr/bin holds links to the programs.

set(KVX_INSTALL_DIR "lib/kvx")
# Installing needs only what it installs, not every test and benchmark built first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# kvx_install(<component> <target>...) - the targets that exist into /usr/lib/kvx.
function(kvx_install component)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            install(TARGETS ${target} RUNTIME DESTINATION ${KVX_INSTALL_DIR} COMPONENT ${component}
                    LIBRARY DESTINATION ${KVX_INSTALL_DIR} COMPONENT ${component})
        endif()
    endforeach()
endfunction()

# kvx_install_program(<component> <program>...) - programs into /usr/lib/kvx with a link in /usr/bin.
function(kvx_install_program component)
    foreach(program IN LISTS ARGN)
        if(TARGET ${program})
            kvx_install(${component} ${program})
            set(link "${CMAKE_BINARY_DIR}/packaging/bin/${program}")
            file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging/bin")
            file(CREATE_LINK "../${KVX_INSTALL_DIR}/${program}" "${link}" SYMBOLIC)
            install(FILES "${link}" DESTINATION bin COMPONENT ${component})
        endif()
    endforeach()
endfunction()

kvx_install(common kvrt kvrt_ui KTVR08S)

kvx_install_program(server kvx-appserver kvx-appweb kvx-portal)
set(KVX_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(KVX_SERVER_CONFIGS appserver.conf appweb.conf)
if(TARGET kvx-portal)
    list(APPEND KVX_SERVER_CONFIGS portal.conf)
endif()
list(TRANSFORM KVX_SERVER_CONFIGS PREPEND "${KVX_PACKAGING_DIR}/etc/" OUTPUT_VARIABLE KVX_SERVER_CONFIG_FILES)
install(FILES ${KVX_SERVER_CONFIG_FILES} DESTINATION /etc/kvx PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
        WORLD_READ COMPONENT server)

# One unit per daemon from the one template, so that they share their settings and hardening.
# kvx_unit(<program> <config> <description> <after> <args> <memory-max> <tasks-max>)
set(KVX_UNITS)
function(kvx_unit program config description after args memory tasks)
    if(NOT TARGET ${program})
        return()
    endif()
    set(KVX_UNIT_MEMORY_MAX ${memory})
    set(KVX_UNIT_TASKS_MAX ${tasks})
    set(KVX_UNIT_PROGRAM ${program})
    set(KVX_UNIT_CONFIG ${config})
    set(KVX_UNIT_DESCRIPTION "${description}")
    set(KVX_UNIT_AFTER "${after}")
    set(KVX_UNIT_ARGS "${args}")
    set(unit "${CMAKE_BINARY_DIR}/packaging/systemd/${program}.service")
    configure_file("${KVX_PACKAGING_DIR}/systemd/kvx-daemon.service.in" "${unit}" @ONLY)
    install(FILES "${unit}" DESTINATION /lib/systemd/system COMPONENT server)
    set(KVX_UNITS ${KVX_UNITS} "${unit}" PARENT_SCOPE)
endfunction()
# The memory and task limits: what the daemon needs at its default bounds, with room (docs/deploy.md).
kvx_unit(kvx-appserver appserver.conf "KVX application server: report jobs and their production" "" serve 2G 512)
kvx_unit(kvx-appweb appweb.conf "KVX application server web side: downloads and web reports"
         kvx-appserver.service "" 512M 64)
kvx_unit(kvx-portal portal.conf "KVX portal web service: recipients of completion notices" "" "" 256M 32)
install(FILES "${PROJECT_SOURCE_DIR}/docs/deploy.md" "${PROJECT_SOURCE_DIR}/docs/deploy-postgresql.md"
        DESTINATION share/doc/kvx-server COMPONENT server)

kvx_install_program(client kvx-host)
kvx_install(client KTVR08C kvrt_qt kvx_host_gui ReportCounterS QueueManagerC Qvlanguage AcResD5 CallWebService
            QVDownLoad)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/install/MultiLanguage" DESTINATION share/kvx COMPONENT client)

# The packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvx)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "KVX developers <kvx@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common server client)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME kvx-common)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kvx-server)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME kvx-client)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "KVX runtime libraries\nThe runtime layer and the report's server library, shared by the client and the application server.")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "KVX application server, web side and portal\nkvx-appserver, kvx-appweb and kvx-portal as systemd services running as the user kvx, configured in /etc/kvx, keeping their data under /var/lib/kvx.")
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "KVX client: host shell, report module and language files\nThe host shell kvx-host, the production-receipt report module KTVR08C.so, the outside libraries it loads and the language files.")
set(CPACK_COMPONENT_SERVER_DEPENDS common)
set(CPACK_COMPONENT_CLIENT_DEPENDS common)

# The Debian packages of the libraries each package's files link (test_package checks that each library
# they need is shipped or comes from a package named here).
# The report library writes PDF through cairo and pango (with a CJK font to embed) and XLSX through
# libxlsxwriter, and shows the database's texts in traditional characters through OpenCC.
set(CPACK_DEBIAN_COMMON_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libsqlite3-0, libcairo2, libglib2.0-0, libpango-1.0-0, libpangocairo-1.0-0, libxlsxwriter4, libopencc1.1, fonts-wqy-microhei")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libcups2, libcurl4, libdate-tz3, libmicrohttpd12, libpq5, libpugixml1v5, libsqlite3-0, libsystemd0, tzdata")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "libcurl4, libdate-tz3, libopencc1.1, libpugixml1v5, libqt6core6, libqt6gui6, libqt6widgets6, libsqlite3-0, libzip4, tzdata")
# The windows show Chinese text.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")

# The server's configuration files are the administrator's: an upgrade keeps their changes.
set(KVX_SERVER_CONFFILES "${KVX_SERVER_CONFIGS}")
list(TRANSFORM KVX_SERVER_CONFFILES PREPEND "/etc/kvx/")
list(JOIN KVX_SERVER_CONFFILES "\n" KVX_SERVER_CONFFILES)
file(WRITE "${CMAKE_BINARY_DIR}/packaging/server/conffiles" "${KVX_SERVER_CONFFILES}\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${CMAKE_BINARY_DIR}/packaging/server/conffiles" "${KVX_PACKAGING_DIR}/debian/server/postinst"
    "${KVX_PACKAGING_DIR}/debian/server/prerm" "${KVX_PACKAGING_DIR}/debian/server/postrm")

include(CPack)
cpack_add_component(common)
cpack_add_component(server DEPENDS common)
cpack_add_component(client DEPENDS common)
