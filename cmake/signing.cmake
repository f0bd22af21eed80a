# Authenticode signing of the Windows programs, DLLs, installer and its
# uninstaller (packaging/windows/sign.sh), configured here and checked
# before anything is built, each failure one line:
#   QUILLON_SIGN_KEY              the private key: a PEM file, or a pkcs11:
#                                 URI of a key in a token
#   QUILLON_SIGN_CERT             its certificate chain (PEM), the signer's
#                                 first: valid now, for code signing, an RSA
#                                 key's (an EC key signs differently each
#                                 time, which no rebuild could repeat)
#   QUILLON_SIGN_PKCS11_MODULE    the token's PKCS#11 module, for a pkcs11: key
#   QUILLON_SIGN_PASSPHRASE_FILE  the file that holds the key's passphrase
#                                 (or the token's PIN), if it has one
#   QUILLON_SIGN_TIMESTAMP_URL    an RFC 3161 time-stamping server, whose
#                                 time-stamp each signed file gets
# The settings go to sign.sh in the file signing-settings, a line each.
set(QUILLON_SIGN_KEY "" CACHE STRING "Authenticode signing key: a PEM file or a pkcs11: URI; empty: nothing is signed")
set(QUILLON_SIGN_CERT "" CACHE FILEPATH "certificate chain of QUILLON_SIGN_KEY (PEM)")
set(QUILLON_SIGN_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the token that holds QUILLON_SIGN_KEY")
set(QUILLON_SIGN_PASSPHRASE_FILE "" CACHE FILEPATH "file that holds the passphrase of QUILLON_SIGN_KEY (or the token's PIN)")
set(QUILLON_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server for the signatures")
set(QUILLON_SIGN_SETTINGS "")
if(NOT QUILLON_SIGN_KEY)
	return()
endif()

# One line that says why (a NOTICE, which CMake prints as it is), and the
# configure step fails.
function(signing_refused text)
	message(NOTICE "cannot sign: ${text}")
	message(FATAL_ERROR "the Windows packages cannot be signed as configured")
endfunction()

find_program(OSSLSIGNCODE osslsigncode)
find_program(OPENSSL_PROGRAM openssl)
if(NOT OSSLSIGNCODE OR NOT OPENSSL_PROGRAM)
	signing_refused("signing needs osslsigncode and openssl (apt install osslsigncode openssl)")
endif()
if(QUILLON_SIGN_KEY MATCHES "^pkcs11:")
	if(NOT QUILLON_SIGN_PKCS11_MODULE OR NOT EXISTS "${QUILLON_SIGN_PKCS11_MODULE}")
		signing_refused("the key ${QUILLON_SIGN_KEY} is in a token: QUILLON_SIGN_PKCS11_MODULE names no PKCS#11 module ('${QUILLON_SIGN_PKCS11_MODULE}')")
	endif()
elseif(NOT EXISTS "${QUILLON_SIGN_KEY}")
	signing_refused("no such key file: ${QUILLON_SIGN_KEY}")
endif()
if(NOT QUILLON_SIGN_CERT OR NOT EXISTS "${QUILLON_SIGN_CERT}")
	signing_refused("no certificate file for the key ('${QUILLON_SIGN_CERT}'): give QUILLON_SIGN_CERT")
endif()
if(QUILLON_SIGN_PASSPHRASE_FILE AND NOT EXISTS "${QUILLON_SIGN_PASSPHRASE_FILE}")
	signing_refused("no such passphrase file: ${QUILLON_SIGN_PASSPHRASE_FILE}")
endif()

# The signer's certificate, the chain's first: now within its validity, for
# code signing, and of an RSA key.
execute_process(COMMAND "${OPENSSL_PROGRAM}" verify -partial_chain -CAfile "${QUILLON_SIGN_CERT}" "${QUILLON_SIGN_CERT}"
	RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT valid EQUAL 0)
	string(REGEX MATCH "error [0-9]+ at [0-9]+ depth lookup: ([^\n]*)" found "${said}")
	set(why "${CMAKE_MATCH_1}")
	if(NOT why)
		string(REGEX REPLACE "\n.*" "" why "${said}")
	endif()
	signing_refused("the certificate ${QUILLON_SIGN_CERT} is not valid now: ${why}")
endif()
execute_process(COMMAND "${OPENSSL_PROGRAM}" x509 -in "${QUILLON_SIGN_CERT}" -noout -text
	RESULT_VARIABLE read OUTPUT_VARIABLE text ERROR_VARIABLE text)
if(NOT read EQUAL 0)
	signing_refused("cannot read the certificate ${QUILLON_SIGN_CERT}")
endif()
if(NOT text MATCHES "Extended Key Usage:[ \t]*(critical)?[ \t]*\n[^\n]*Code Signing")
	signing_refused("the certificate ${QUILLON_SIGN_CERT} is not for code signing (its extended key usage lacks it)")
endif()
if(NOT text MATCHES "Public Key Algorithm: rsaEncryption")
	signing_refused("the certificate ${QUILLON_SIGN_CERT} is not an RSA key's: an EC key signs differently each time, so no rebuild would give the same bytes; sign with an RSA key")
endif()

set(QUILLON_SIGN_SETTINGS ${PROJECT_BINARY_DIR}/signing-settings)
foreach(value IN ITEMS "${QUILLON_SIGN_KEY}" "${QUILLON_SIGN_CERT}" "${QUILLON_SIGN_PKCS11_MODULE}"
		"${QUILLON_SIGN_PASSPHRASE_FILE}" "${QUILLON_SIGN_TIMESTAMP_URL}")
	if(value MATCHES "\n")
		signing_refused("a signing setting holds a line end")
	endif()
endforeach()
file(WRITE ${QUILLON_SIGN_SETTINGS} "${QUILLON_SIGN_KEY}\n${QUILLON_SIGN_CERT}\n${QUILLON_SIGN_PKCS11_MODULE}\n"
	"${QUILLON_SIGN_PASSPHRASE_FILE}\n${QUILLON_SIGN_TIMESTAMP_URL}\n")
