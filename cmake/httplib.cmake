# cpp-httplib, found once for every directory that uses it (PkgConfig::HTTPLIB).
# Debian's build turns on the library's TLS support in its pkg-config flags, so
# the header's inline code calls OpenSSL, yet it lists OpenSSL only for static
# links (Requires.private): a program that includes it links OpenSSL itself.
macro(rt_find_httplib)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
    if(HTTPLIB_CFLAGS MATCHES "CPPHTTPLIB_OPENSSL_SUPPORT")
      find_package(OpenSSL REQUIRED)
      set_property(TARGET PkgConfig::HTTPLIB APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                   ${OPENSSL_SSL_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY})
    endif()
  endif()
endmacro()
