/*
 * Turns a finished run's mail notice into an SMTP transfer through libcurl, with retries and a
 * maildir fallback. IsRelayUrl vets a configured address before a TMailRelay is built with it.
 * Deliver renders and checks the message first, then either files it in the maildir (no mail
 * address) or hands it to Send. Send repeats TrySend with a doubling pause, and each TrySend
 * builds and frees its own curl handle. The only state shared between calls is the one-time
 * libcurl initialisation, which both IsRelayUrl and the constructor ensure before any curl call.
 */
#include "MailRelay.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace appsrv {

namespace {

// curl_global_init must run once per process and before any other curl call; call_once keeps
// concurrent first callers from racing on it.
void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The read position into a message that curl pulls in pieces; Text is a reference, so the message
// must outlive the transfer.
struct Upload {
    const std::string& Text;
    size_t Done = 0;
};

// curl's read callback: copies as much of the rest as fits in size*count bytes and returns 0 once
// Done reaches the end, which ends the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, upload->Text.size() - upload->Done);
    std::memcpy(buffer, upload->Text.data() + upload->Done, n);
    upload->Done += n;
    return n;
}

} // namespace

// Checks the form and the host only; whether the relay answers is learnt on the first send.
bool IsRelayUrl(const std::string& url, std::string* why) {
    const auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    std::string rest;
    for (const char* scheme : {"smtp://", "smtps://"})
        if (url.size() > std::strlen(scheme) &&
            std::equal(scheme, scheme + std::strlen(scheme), url.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            rest = url.substr(std::strlen(scheme));
    if (rest.empty()) return fail("the relay \"" + url + "\" is no smtp:// or smtps:// address with a host");
    // Rejects every byte up to the blank, so spaces, tabs and line breaks inside the address fail;
    // bytes above 0x7F pass to curl's parser.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
        return fail("the relay address holds blanks or control characters");
    InitCurl();
    CURLU* parsed = curl_url();
    const CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    char *host = nullptr, *user = nullptr;
    // A host counts only when curl parsed the url and returned a non-empty host part.
    const bool ok =
        rc == CURLUE_OK && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    // The address is logged: a login in it would put the password into the log.
    const bool login = rc == CURLUE_OK && curl_url_get(parsed, CURLUPART_USER, &user, 0) == CURLUE_OK;
    // curl_free accepts the null left by a failed get, so both are freed on every path.
    curl_free(host);
    curl_free(user);
    curl_url_cleanup(parsed);
    if (!ok) return fail("the relay \"" + url + "\" is no smtp:// or smtps:// address with a host");
    // Refused even when only a user name and no password is present.
    if (login)
        return fail("give the relay's login with --smtp-user and --smtp-password-file, not in its address");
    return true;
}

TMailRelay::TMailRelay(MailRelaySettings settings, std::string maildir,
                       std::function<void(const std::string&)> log)
    : FSettings(std::move(settings)), FMaildir(std::move(maildir)), FLog(std::move(log)) {
    InitCurl();
}

// Each attempt gets a fresh easy handle; the recipients list and the handle are freed before
// returning on every path after creation.
std::string TMailRelay::TrySend(const std::string& from, const std::string& to,
                                const std::string& message) const {
    CURL* curl = curl_easy_init();
    if (!curl) return "cannot start a mail transfer";
    char error[CURL_ERROR_SIZE] = {};
    Upload upload{message};
    // The envelope addresses are wrapped in angle brackets as SMTP's MAIL FROM and RCPT TO expect.
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    const std::string sender = "<" + from + ">";
    curl_easy_setopt(curl, CURLOPT_URL, FSettings.Url.c_str());
    // Restricts the handle to the two mail protocols, so the configured url cannot lead curl to
    // another scheme.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS when the relay offers it; a relay on the same host or network often offers none.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    if (!FSettings.User.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, FSettings.User.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, FSettings.Password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Keeps curl from using signals for its timeouts, which matters when mail is sent from several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, FSettings.ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, FSettings.TimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl);
    long answer = 0;
    // The relay's last reply code, 0 when it never answered (for example a refused connection).
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    // The detailed text of the error buffer is preferred to curl's generic wording of the code.
    std::string why = *error ? error : curl_easy_strerror(rc);
    // The relay's code is appended only when the text does not already quote it, e.g. a reply 550
    // whose text has no "550" gets " (the relay answered 550)".
    if (answer > 0 && why.find(std::to_string(answer)) == std::string::npos)
        why += " (the relay answered " + std::to_string(answer) + ")";
    return why;
}

void TMailRelay::Send(const std::string& from, const std::string& to, const std::string& message) const {
    // At least one attempt is made even when Attempts is configured as 0 or negative.
    const int attempts = std::max(1, FSettings.Attempts);
    double pause = FSettings.FirstPauseSeconds;
    std::string why;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        why = TrySend(from, to, message);
        if (why.empty()) return;
        // After the last failed attempt there is neither a log line nor a pause; the failure goes
        // to the exception instead.
        if (attempt == attempts) break;
        if (FLog)
            FLog("the relay " + FSettings.Url + " did not take the mail to " + to + " (attempt " +
                 std::to_string(attempt) + " of " + std::to_string(attempts) + "): " + why);
        // With the defaults (3 attempts, 5 seconds) the pauses are 5 s before the second and 10 s
        // before the third attempt; a negative setting waits 0.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, pause)));
        pause *= 2;
    }
    throw ENoticeError("the relay " + FSettings.Url + " did not take the mail after " +
                       std::to_string(attempts) + " attempt(s): " + why);
}

// RenderMail runs before any transfer, so a malformed notice raises before the relay or the
// maildir is touched.
void TMailRelay::Deliver(const TRunOutcome& outcome, const TNotice& notice) const {
    const std::string message = RenderMail(outcome, notice); // checks the notice
    // A list entry without a mail address carries the user id as its address; only the maildir's
    // gateway can resolve it.
    if (!IsMailAddress(notice.Address)) {
        DeliverMail(FMaildir, outcome, notice);
        return;
    }
    try {
        Send(NoticeSender(), notice.Address, message);
    } catch (const ENoticeError& e) {
        // Without a maildir the relay's own error is passed on unchanged.
        if (FMaildir.empty()) throw;
        // A maildir write that fails here raises its own error instead of the relay's.
        DeliverMail(FMaildir, outcome, notice);
        throw ENoticeError(e.Message() + "; the mail is kept in " + FMaildir);
    }
}

} // namespace appsrv
