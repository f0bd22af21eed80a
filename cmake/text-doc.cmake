# Writes a document as text for Windows: CR LF line ends, and a UTF-8 byte
# order mark when it holds more than ASCII, so that any Notepad reads it
# right. With GROFF, INPUT is a man page, rendered as plain text. Markdown
# links read as their text; with DROP_SECTION, the Markdown section of that
# heading ("## Building from source", which is about the source tree) is
# left out, up to the next heading of its level.
# cmake -DINPUT=... -DOUTPUT=... [-DGROFF=...] [-DDROP_SECTION=...] -P text-doc.cmake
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
if(NOT GROFF)
	string(REGEX REPLACE "\\[([^]\n]*)\\]\\([^)\n]*\\)" "\\1" text "${text}")
endif()
if(DROP_SECTION)
	string(FIND "${text}" "\n${DROP_SECTION}\n" start)
	if(start EQUAL -1)
		message(FATAL_ERROR "${INPUT} has no section '${DROP_SECTION}'")
	endif()
	string(REGEX MATCH "^#+ " level "${DROP_SECTION}")
	math(EXPR after "${start} + 1")
	string(SUBSTRING "${text}" ${after} -1 rest)
	string(FIND "${rest}" "\n${level}" next)
	string(SUBSTRING "${text}" 0 ${start} head)
	if(next EQUAL -1)
		set(text "${head}\n")
	else()
		string(SUBSTRING "${rest}" ${next} -1 tail)
		set(text "${head}${tail}")
	endif()
endif()
string(REPLACE "\n" "\r\n" text "${text}")
if(text MATCHES "[^\t\r\n -~]")
	string(ASCII 239 187 191 byte_order_mark)
	string(PREPEND text "${byte_order_mark}")
endif()
file(WRITE ${OUTPUT} "${text}")
