# Writes a document as text for Windows: CR LF line ends, and a UTF-8 byte
# order mark when it holds more than ASCII, so that any Notepad reads it
# right. With GROFF, INPUT is a man page, rendered as plain text.
# cmake -DINPUT=... -DOUTPUT=... [-DGROFF=...] -P text-doc.cmake
if(GROFF)
	execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C GROFF_NO_SGR=1
		${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${INPUT}
		OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
	if(NOT rc EQUAL 0 OR err)
		message(FATAL_ERROR "groff on ${INPUT} (${rc}): ${err}")
	endif()
else()
	file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(text MATCHES "[^\t\r\n -~]")
	string(ASCII 239 187 191 byte_order_mark)
	string(PREPEND text "${byte_order_mark}")
endif()
file(WRITE ${OUTPUT} "${text}")
