#pragma once
// CallWebService.so: one web-service call over HTTP for the module's completion notification.
//
// CallWebServiceFx(address, method, request, resultFile)
//   Strings: NUL-terminated UTF-8 (the module's texts are UTF-8; the platform's wide strings are not
//   carried across this boundary). All four must be non-null.
//   The request is sent as the body of an HTTP POST to address (http:// or https:// only, redirects not
//   followed) with "Content-Type: text/xml; charset=utf-8" and the method in the header
//   `SOAPAction: "<method>"`. A method holding a control character or a double quotation mark is refused.
//   The answer of a 2xx status is written to resultFile; for every other outcome the file is left empty.
//   resultFile must be a regular file of the calling user or not exist (then it is created with mode
//   0600); a symbolic link, a device, a pipe or another user's file there is refused and not written.
//   Deadlines: connecting 5 s, the whole call 30 s; answers above 16 MiB are refused. The environment
//   variables KVX_WEBSERVICE_CONNECT_TIMEOUT_MS, KVX_WEBSERVICE_TIMEOUT_MS and
//   KVX_WEBSERVICE_MAX_ANSWER (bytes) change them (tests use them).
//   Returns CWS_OK or one of the failure codes below; the module reads only the result file.
// CallWebServiceLastError()
//   The reason of the last failure of this thread (empty after a success); valid until the next call.
//
// The library links only libcurl; it may be called from any thread.

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CWS_OK = 0,
    CWS_BAD_ARGUMENT = 1, // a null argument, a bad method name
    CWS_RESULT_FILE = 2,  // the result file cannot be opened or written safely
    CWS_TRANSPORT = 3,    // no connection, a deadline passed, an address curl refuses
    CWS_HTTP_STATUS = 4,  // an answer with a status outside 2xx
    CWS_TOO_LARGE = 5,    // the answer is larger than allowed
};

int CallWebServiceFx(const char* address, const char* method, const char* request, const char* resultFile);
const char* CallWebServiceLastError(void);

#ifdef __cplusplus
}
#endif
