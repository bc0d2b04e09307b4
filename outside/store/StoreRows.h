#pragma once
// The stores' row layout, shared by the SQLite and the PostgreSQL store: the column lists of jobs and
// runs, and how a row of them is read into a record. Row is the store's reader of one result row, from a
// column offset on: Text(c), Double(c) (0 for NULL), Int(c), IsNull(c), OptInt(c).
#include "Store.h"

#include <string>
#include <vector>

namespace appsrv::rows {

inline constexpr const char* kJobColumns =
    "request_no, origin, status, program_id, company_id, user_id, db_name, server_prog_id, report_kind, "
    "env_count, cond_count, composed_at, gen_mode, run_at, notify, periodic, cycle_kind, run_time, "
    "start_date, end_date, range_kind, repeat_count, computer, received_at, status_at, error_text, params";
// What a job read adds to the stored columns: its planning state and whether its runs are produced.
inline constexpr const char* kJobPlanColumns = "planned, next_index, next_run, cancelled, state, state_at";
inline constexpr int kJobReadCount = 33;
inline constexpr const char* kRunColumns =
    "request_no, run_index, due_at, priority, status, claimed_by, lease_until, started_at, finished_at, "
    "report_file, error_text, attempts, print_file, print_queue, print_job, print_error, retry_at";
inline constexpr int kRunCount = 17;

// "a, b" -> "p.a, p.b"
std::string Prefixed(const char* prefix, const std::string& columns);
// The job's columns and planning state, as a select list (prefixed when prefix is not empty).
std::string JobReadColumns(const char* prefix = "");

// Indexes that stores made by earlier versions have and no query reads any more; each cost every job
// write a page. Run when a store is opened, after its migrations; a store without them is left as it is.
inline constexpr const char* kDropUnusedIndexes = "DROP INDEX IF EXISTS jobs_by_user";

// Lines kept in one text column, and back.
std::vector<std::string> SplitLines(const std::string& text);
std::string JoinLines(const std::vector<std::string>& lines);

template <class Row> JobRecord ReadJob(const Row& s) {
    JobRecord j;
    j.RequestNo = s.Text(0);
    j.Origin = s.Text(1);
    j.Status = s.Text(2);
    JobSummary& m = j.Summary;
    m.ProgramId = s.Text(3);
    m.CompanyId = s.Text(4);
    m.UserId = s.Text(5);
    m.DbName = s.Text(6);
    m.ServerProgId = s.Text(7);
    m.ReportKind = s.Text(8);
    m.EnvCount = static_cast<int>(s.Int(9));
    m.ConditionCount = static_cast<int>(s.Int(10));
    m.ComposedAt = s.Double(11);
    m.GenMode = static_cast<int>(s.Int(12));
    m.RunAt = s.Double(13);
    m.Notify = s.Int(14) != 0;
    m.Periodic = s.Int(15) != 0;
    m.CycleKind = s.OptInt(16);
    m.RunTime = s.Text(17);
    m.StartDate = s.Text(18);
    m.EndDate = s.Text(19);
    m.RangeKind = s.OptInt(20);
    m.RepeatCount = s.OptInt(21);
    j.Computer = s.Text(22);
    j.ReceivedAt = s.Double(23);
    j.StatusAt = s.Double(24);
    j.ErrorText = s.Text(25);
    j.ParamsText = s.Text(26);
    j.Planned = s.Int(27) != 0;
    j.NextIndex = s.Int(28);
    if (!s.IsNull(29)) j.NextRun = s.Double(29);
    j.Cancelled = s.Int(30) != 0;
    j.State = s.Text(31);
    j.StateAt = s.Double(32);
    return j;
}

template <class Row> RunRecord ReadRun(const Row& s) {
    RunRecord r;
    r.RequestNo = s.Text(0);
    r.RunIndex = s.Int(1);
    r.DueAt = s.Double(2);
    r.Priority = static_cast<int>(s.Int(3));
    r.Status = s.Text(4);
    r.ClaimedBy = s.Text(5);
    r.LeaseUntil = s.Double(6);
    r.StartedAt = s.Double(7);
    r.FinishedAt = s.Double(8);
    r.ReportFile = s.Text(9);
    r.ErrorText = s.Text(10);
    r.Attempts = static_cast<int>(s.Int(11));
    r.Print = {s.Text(12), s.Text(13), s.Int(14), s.Text(15)};
    if (!s.IsNull(16)) r.RetryAt = s.Double(16);
    return r;
}

// A stored notice: recipient, address, subject, body, request, run, created, done, id.
inline constexpr const char* kMessageColumns =
    "recipient, '', subject, body, request_no, run_index, created_at, read_at, id";
inline constexpr const char* kSmsColumns =
    "recipient, address, '', body, request_no, run_index, created_at, sent_at, id";
template <class Row> StoredNotice ReadNotice(const Row& s) {
    StoredNotice n{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Int(5), s.Double(6), {}};
    if (!s.IsNull(7)) n.DoneAt = s.Double(7);
    n.Id = s.Int(8);
    return n;
}

} // namespace appsrv::rows
