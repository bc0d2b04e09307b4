#pragma once
// The portal web service's answers: the users of an organisation for the method "PORTAL.getAllUser".
// Request and answer formats: src/support/PortalAnswer.h and docs/notification.md.
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <string_view>

namespace kvx::portal {

class Portal {
public:
    // Opens (creating when missing) the database and its tables; an empty name opens one in memory.
    // Raises std::runtime_error when the file cannot be opened.
    explicit Portal(const std::string& DbFile);
    ~Portal();
    Portal(const Portal&) = delete;
    Portal& operator=(const Portal&) = delete;

    // Runs a SQL script (the seed); raises std::runtime_error naming the failing statement.
    void RunScript(const std::string& Sql);
    // The encoding of the answers: "UTF-8" (default) or "GB2312".
    void SetAnswerEncoding(std::string Encoding) { FEncoding = std::move(Encoding); }

    // The answer's bytes to a call of Method with the request bytes Body. Every failure is an answer
    // with Status code "1" and a Description.
    std::string Answer(std::string_view Method, std::string_view Body);

private:
    sqlite3* FDb = nullptr;
    std::mutex FLock;
    std::string FEncoding = "UTF-8";
};

} // namespace kvx::portal
