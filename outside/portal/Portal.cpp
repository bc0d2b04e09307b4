/*
 * Keeps a SQLite database and answers XML requests from it. The constructor opens the file, or a
 * private in-memory database when no file is given, and runs SchemaSql before any request is
 * answered. Answer accepts only PortalUsersMethod: it reads the organisation from the Request,
 * checks it against ORGANIZATIONS and lists that organisation's USERS as Record elements. The
 * connection is opened without SQLite's own locking, so FLock serializes every use of FDb in
 * RunScript and Answer.
 */
#include "Portal.h"

#include "support/PortalAnswer.h"
#include "support/XmlDoc.h"

#include <stdexcept>
#include <vector>

namespace kvx::portal {

extern const char* const SchemaSql;

namespace {

// Owns one prepared statement and finalizes it when Answer leaves its scope, early refusals
// included; finalizing a null handle does nothing.
struct Statement {
    sqlite3_stmt* S = nullptr;
    ~Statement() { sqlite3_finalize(S); }
};

} // namespace

Portal::Portal(const std::string& DbFile) {
    const std::string name = DbFile.empty() ? ":memory:" : DbFile;
    if (sqlite3_open_v2(name.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that carries the message, and that handle is
        // closed here because the destructor does not run when the constructor throws; a null
        // handle means SQLite could not allocate one.
        const std::string why = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        throw std::runtime_error(name + ": " + why);
    }
    // A locked database is retried for up to 5000 ms before a statement fails as busy.
    sqlite3_busy_timeout(FDb, 5000);
    RunScript(SchemaSql);
}

Portal::~Portal() {
    sqlite3_close(FDb);
}

void Portal::RunScript(const std::string& Sql) {
    std::lock_guard<std::mutex> lock(FLock);
    char* error = nullptr;
    // The script may hold several statements; the message comes from exec's own text, else from
    // the connection.
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : sqlite3_errmsg(FDb);
        sqlite3_free(error);
        throw std::runtime_error(why);
    }
}

// Failures come back as a Response whose Status has code 1 and a Description, not as exceptions.
std::string Portal::Answer(std::string_view Method, std::string_view Body) {
    const TXMLDocument answer =
        LoadXMLText("<?xml version=\"1.0\" encoding=\"" + FEncoding + "\"?><Response/>");
    pugi::xml_node response = answer->document_element();
    pugi::xml_node status = response.append_child("Status");
    // Writes the refusal onto the one Status element and serializes the document as built so far,
    // so a refused answer has no Content.
    auto refuse = [&](const std::string& why) {
        SetAttr(status, "code", "1");
        SetAttr(status, "Description", why);
        return XMLBytes(*answer);
    };
    if (Method != PortalUsersMethod) return refuse("unknown method: " + std::string(Method));
    std::string why;
    const TXMLDocument request = LoadXMLBytes(Body, &why);
    const pugi::xml_node root = request->document_element();
    // A body that does not parse leaves the request without a document element, and why holds the
    // parser's reason.
    if (!root) return refuse("the request does not parse: " + why);
    if (std::string_view(root.name()) != "Request") return refuse("the request is no Request element");
    const std::string organisation = GetAttr(root.select_node("Access/Organization").node(), "name");

    std::vector<std::pair<std::string, std::string>> users;
    {
        // The lock covers only the two queries; the XML is built after release from the copied
        // rows.
        std::lock_guard<std::mutex> lock(FLock);
        Statement known;
        sqlite3_prepare_v2(FDb, "SELECT 1 FROM ORGANIZATIONS WHERE ORG_ID = ?1", -1, &known.S, nullptr);
        sqlite3_bind_text(known.S, 1, organisation.data(), static_cast<int>(organisation.size()),
                          SQLITE_TRANSIENT);
        // An unknown organisation is refused, but a known one with no users passes and gets an
        // empty Content.
        if (sqlite3_step(known.S) != SQLITE_ROW) return refuse("unknown organisation: " + organisation);
        Statement list;
        sqlite3_prepare_v2(FDb, "SELECT USER_ID, USER_NAME FROM USERS WHERE ORG_ID = ?1 ORDER BY USER_ID", -1,
                           &list.S, nullptr);
        sqlite3_bind_text(list.S, 1, organisation.data(), static_cast<int>(organisation.size()),
                          SQLITE_TRANSIENT);
        while (sqlite3_step(list.S) == SQLITE_ROW) {
            auto text = [&](int column) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(list.S, column));
                // A NULL column becomes empty text.
                return std::string(p ? p : "");
            };
            users.emplace_back(text(0), text(1));
        }
    }
    SetAttr(status, "code", "0");
    pugi::xml_node content = response.append_child("Content");
    // Each row becomes one Record with two Fields: the row ("u1", "Admin") gives Field name="Id"
    // value="u1", then Field name="Name" value="Admin".
    for (const auto& [id, name] : users) {
        pugi::xml_node record = content.append_child("Record");
        pugi::xml_node idField = record.append_child("Field");
        SetAttr(idField, "name", "Id");
        SetAttr(idField, "value", id);
        pugi::xml_node nameField = record.append_child("Field");
        SetAttr(nameField, "name", "Name");
        SetAttr(nameField, "value", name);
    }
    return XMLBytes(*answer);
}

} // namespace kvx::portal
