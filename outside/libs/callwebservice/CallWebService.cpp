/*
 * Posts one request body over HTTP with libcurl and copies the answer of a 2xx status into a
 * result file opened before the transfer starts. CallWebServiceFx checks its arguments and opens
 * the file, then Call buffers the answer in memory under a size cap and writes it only after the
 * transport and the status have passed. The file descriptor is closed by CallWebServiceFx on every
 * path after a successful open. Each failure goes through Fail, which stores a reason in a
 * per-thread string that CallWebServiceLastError hands back. Limits and deadlines are read from
 * the environment on each call.
 */
#include "CallWebService.h"

#include <curl/curl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#define CWS_EXPORT __attribute__((visibility("default")))

namespace {

// thread_local, so each thread reads the reason of its own last call; CallWebServiceFx clears it
// first, leaving it empty after a success.
thread_local std::string LastError;

// Decimal only: unset, empty, trailing characters, overflow (errno set by strtol) or a value
// outside low..high all give the fallback, e.g. "5000ms" stops at 'm' and yields the fallback.
long EnvNumber(const char* name, long fallback, long low, long high) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high) return fallback;
    return value;
}

// Stores the reason and passes the code through, so a caller can write return Fail(...).
int Fail(int code, std::string why) {
    LastError = std::move(why);
    return code;
}

// Cap is the largest body in bytes; TooLarge tells an abort by OnData apart from other transfer
// errors.
struct Answer {
    std::string Body;
    size_t Cap = 0;
    bool TooLarge = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    const size_t length = size * count;
    // Compared against the room left instead of adding to Body.size(), so the sum cannot overflow;
    // Body never grows past Cap, so the subtraction stays non-negative. With a Cap of 0 any
    // non-empty chunk is refused.
    if (length > answer->Cap - answer->Body.size()) {
        answer->TooLarge = true;
        return 0; // stops the transfer
    }
    answer->Body.append(data, length);
    return length;
}

// The result file, opened for writing without following a link and emptied; -1 when it is not a regular
// file of ours.
int OpenResultFile(const char* name) {
    // O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // FIFO at that name, which fstat then refuses; there is no O_TRUNC here.
    const int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail(CWS_RESULT_FILE, std::string("cannot open the result file: ") + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // Emptying only after the type and owner checks means a refused file is never truncated.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || ftruncate(fd, 0) != 0) {
        close(fd);
        Fail(CWS_RESULT_FILE, "the result file is no regular file of this user");
        return -1;
    }
    return fd;
}

// write may take fewer bytes than asked, so it loops on the rest; EINTR retries, and a zero-byte
// write counts as failure so the loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The method ends up inside a quoted header value, so control bytes, DEL and the double quote are
// refused; bytes from 0x80 up pass, which lets UTF-8 through.
bool IsHeaderSafe(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F || *p == '"') return false;
    return true;
}

// Owns the easy handle and the header list; the destructor frees both on every return from Call.
// Handle stays null when curl_easy_init fails.
struct Easy {
    CURL* Handle = curl_easy_init();
    curl_slist* Headers = nullptr;
    ~Easy() {
        curl_slist_free_all(Headers);
        if (Handle) curl_easy_cleanup(Handle);
    }
};

int Call(const char* address, const char* method, const char* request, int fd) {
    static std::once_flag initialised;
    // curl_global_init must not run concurrently with itself, so call_once runs it once across all
    // threads.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Easy easy;
    if (!easy.Handle) return Fail(CWS_TRANSPORT, "curl_easy_init failed");
    CURL* h = easy.Handle;
    Answer answer;
    // The default is 16L << 20 = 16777216 bytes; 0 is accepted and refuses any non-empty answer.
    answer.Cap = static_cast<size_t>(EnvNumber("KVX_WEBSERVICE_MAX_ANSWER", 16L << 20, 0, LONG_MAX));
    const long connectMs = EnvNumber("KVX_WEBSERVICE_CONNECT_TIMEOUT_MS", 5000, 1, 600000);
    const long totalMs = EnvNumber("KVX_WEBSERVICE_TIMEOUT_MS", 30000, 1, 3600000);

    easy.Headers = curl_slist_append(easy.Headers, "Content-Type: text/xml; charset=utf-8");
    easy.Headers = curl_slist_append(easy.Headers, ("SOAPAction: \"" + std::string(method) + "\"").c_str());
    // A header with no value removes the Expect header curl would add for larger POST bodies, so
    // the body is sent without waiting for a 100 Continue.
    easy.Headers = curl_slist_append(easy.Headers, "Expect:");
    char curlError[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, address);
    // Only http and https are allowed and redirects are not followed, so a 3xx answer fails on its
    // status below.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.Headers);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps the pointer rather than a copy; request outlives the synchronous
    // curl_easy_perform below.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(std::strlen(request)));
    // Lets curl refuse early when the server announces a larger length; OnData catches answers
    // whose length is not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(answer.Cap));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);

    const CURLcode rc = curl_easy_perform(h);
    // Checked before rc, because an abort by OnData surfaces as a write error rather than
    // CURLE_FILESIZE_EXCEEDED.
    if (answer.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return Fail(CWS_TOO_LARGE, "the answer is larger than " + std::to_string(answer.Cap) + " bytes");
    if (rc != CURLE_OK)
        return Fail(CWS_TRANSPORT,
                    std::string(curl_easy_strerror(rc)) + (*curlError ? ": " : "") + curlError);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A 204 passes and writes an empty file; 1xx, 3xx, 4xx and 5xx fail, and the file stays empty
    // from OpenResultFile.
    if (status < 200 || status > 299) return Fail(CWS_HTTP_STATUS, "HTTP status " + std::to_string(status));
    if (!WriteAll(fd, answer.Body)) {
        const std::string why = std::strerror(errno);
        if (ftruncate(fd, 0) != 0) { /* the caller finds a short file that does not parse */
        }
        return Fail(CWS_RESULT_FILE, "cannot write the result file: " + why);
    }
    return CWS_OK;
}

} // namespace

extern "C" CWS_EXPORT int CallWebServiceFx(const char* address, const char* method, const char* request,
                                           const char* resultFile) {
    LastError.clear();
    if (!address || !method || !request || !resultFile) return Fail(CWS_BAD_ARGUMENT, "a null argument");
    if (!*method || !IsHeaderSafe(method))
        return Fail(CWS_BAD_ARGUMENT, "the method name is not fit for a header");
    const int fd = OpenResultFile(resultFile);
    // OpenResultFile has already stored the reason.
    if (fd < 0) return CWS_RESULT_FILE;
    int rc = CWS_OK;
    try {
        rc = Call(address, method, request, fd);
    } catch (const std::exception& e) { // out of memory while the answer grows
        rc = Fail(CWS_TRANSPORT, e.what());
        if (ftruncate(fd, 0) != 0) {
        }
    }
    close(fd);
    return rc;
}

// The pointer stays valid until this thread's next call changes LastError.
extern "C" CWS_EXPORT const char* CallWebServiceLastError(void) {
    return LastError.c_str();
}
