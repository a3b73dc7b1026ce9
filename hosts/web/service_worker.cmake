# Writes the service worker from its template: the list of files it keeps
# and a version made from their content and the page's (index.html, which
# the worker keeps as ./).
#   cmake -DSITE=dir -DFILES=a,b,c -DTEMPLATE=in -DOUTPUT=out -P service_worker.cmake
string(REPLACE "," ";" files "${FILES}")
set(digests "")
set(list "")
foreach(f index.html ${files})
  file(SHA256 ${SITE}/${f} digest)
  string(APPEND digests "${f} ${digest}\n")
  if(NOT f STREQUAL "index.html")
    string(APPEND list "  '${f}',\n")
  endif()
endforeach()
file(READ ${TEMPLATE} template)
string(SHA256 version "${digests}${template}")
string(SUBSTRING ${version} 0 16 VERSION)
set(FILES_LIST "${list}")
string(CONFIGURE "${template}" worker @ONLY)
file(WRITE ${OUTPUT} "${worker}")
