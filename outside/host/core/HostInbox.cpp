/*
 * Turns the application server's answer to UnreadMessages into checked messages, prints them, and
 * tells the server which ones were shown. ShowInbox drives the path: TInbox::Unread fetches the
 * raw Variant and hands it to ReadInboxRows, each message is written with InboxLines and the
 * stream is flushed, and only then is MarkRead called with the ids that were written.
 */
#include "HostInbox.h"
#include "HostJobs.h"

#include "ValueText.h"
#include "core/DateTime.h"

#include <ostream>

namespace kvx::host {

std::vector<TInboxMessage> ReadInboxRows(const rt::Variant& rows) {
    // A scalar, Empty or multi-dimensional answer is refused here; a one-dimensional array with no
    // elements gives an empty list.
    if (!rows.IsArray() || rows.DimCount() != 1)
        throw InboxError("the server's answer is no list of messages: " + FormatValue(rows));
    std::vector<TInboxMessage> out;
    for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) {
        const rt::Variant& row = rows[i];
        // The message's 1-based place in the answer, whatever the array's low bound: with low
        // bound 0, i = 2 is reported as message 3.
        const int at = i - rows.LowBound() + 1;
        if (!row.IsArray() || row.DimCount() != 1 || row.ElementCount() != 6)
            throw InboxError("message " + std::to_string(at) +
                             " of the server's answer is not [id, moment, request, run, subject, body]");
        const int lo = row.LowBound();
        const rt::Variant& moment = row[lo + 1];
        // Every field's kind is checked before any is converted, so a bad row raises before a
        // partial message is built.
        if (!IsWholeValue(row[lo]) || !IsWholeValue(row[lo + 3]) || !row[lo + 2].IsText() ||
            !row[lo + 4].IsText() || !row[lo + 5].IsText() || !IsMomentValue(moment))
            throw InboxError("message " + std::to_string(at) +
                             " of the server's answer has a field of the wrong kind");
        TInboxMessage m;
        // Id and run index arrive as whole numbers of any numeric kind and are read through
        // AsDouble, then truncated to int64_t.
        m.Id = static_cast<int64_t>(row[lo].AsDouble());
        m.Moment = rt::TDateTime(moment.AsDouble());
        m.RequestNo = row[lo + 2].AsString();
        m.RunIndex = static_cast<int64_t>(row[lo + 3].AsDouble());
        m.Subject = row[lo + 4].AsString();
        m.Body = row[lo + 5].AsString();
        out.push_back(std::move(m));
    }
    return out;
}

std::string InboxLines(const TInboxMessage& m) {
    return "message " + rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", m.Moment) + " " + m.RequestNo + " run " +
           RunNumberText(m.RunIndex) + " " + QuoteText(m.Subject) + "\n  " + QuoteText(m.Body) + "\n";
}

std::vector<TInboxMessage> TInbox::Unread(const std::string& user) {
    return ReadInboxRows(FServer.Call("UnreadMessages", {rt::Variant(user)}));
}

int TInbox::MarkRead(const std::string& user, const std::vector<int64_t>& ids) {
    std::vector<rt::Variant> items;
    for (const int64_t id : ids) items.emplace_back(static_cast<long long>(id));
    const rt::Variant marked = FServer.Call("MarkMessagesRead", {rt::Variant(user), rt::VarArrayOf(items)});
    if (!IsWholeValue(marked)) throw InboxError("the server's answer to MarkMessagesRead is no number");
    return static_cast<int>(marked.AsDouble());
}

void ShowInbox(const std::string& user, std::ostream& out) {
    TInbox inbox;
    const std::vector<TInboxMessage> messages = inbox.Unread(user);
    out << "messages " << QuoteText(user) << " -> " << messages.size() << '\n';
    std::vector<int64_t> ids;
    for (const TInboxMessage& m : messages) {
        out << InboxLines(m);
        ids.push_back(m.Id);
    }
    out.flush();
    // When nothing was shown, MarkMessagesRead is not called; the count it returns is not used.
    if (!ids.empty()) inbox.MarkRead(user, ids);
}

} // namespace kvx::host
