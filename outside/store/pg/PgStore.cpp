#include "PgStore.h"
#include "StoreRows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>
#include <variant>

namespace appsrv::pg {
namespace {

// The record of a finished run as a function of the server. Step 8 creates it; step 9 puts it there
// again, for a store that step 8 gave an earlier body. Both install this text: a function has one
// body, the latest.
const char* const kFinishRunFunction = R"sql(
    -- Records a finished run held by p_worker; false when the worker no longer holds it. A failed attempt
    -- with a retry moment goes back to "due" unless its job was cancelled. A run on demand (negative
    -- index) neither plans the next run nor ends the job.
    -- An insert of the missed runs, the messages or the short messages runs only when there are some:
    -- starting one costs the server about as much as running it.
    CREATE OR REPLACE FUNCTION kvx_finish_run(
        p_request_no TEXT, p_run_index BIGINT, p_worker TEXT, p_ok BOOLEAN, p_missed BOOLEAN,
        p_finished_at DOUBLE PRECISION, p_report_file TEXT, p_error_text TEXT, p_print_file TEXT,
        p_print_queue TEXT, p_print_job BIGINT, p_print_error TEXT, p_retry_at DOUBLE PRECISION,
        p_missed_index BIGINT[], p_missed_due DOUBLE PRECISION[], p_missed_priority INTEGER[],
        p_message_recipient TEXT[], p_message_subject TEXT[], p_message_body TEXT[],
        p_sms_recipient TEXT[], p_sms_address TEXT[], p_sms_body TEXT[],
        p_next_index BIGINT, p_next_due DOUBLE PRECISION, p_next_priority INTEGER, p_suspend BOOLEAN)
    RETURNS BOOLEAN LANGUAGE plpgsql AS $$
    DECLARE
        v_cancelled INTEGER;
        v_periodic INTEGER;
    BEGIN
        IF p_retry_at IS NOT NULL AND NOT p_ok THEN
            -- The job's row is locked first: a cancel waits for this record.
            SELECT j.cancelled INTO v_cancelled FROM jobs j WHERE j.request_no = p_request_no FOR UPDATE;
            IF COALESCE(v_cancelled, 0) = 0 THEN
                UPDATE runs r SET status = 'due', claimed_by = '', lease_until = NULL, finished_at = p_finished_at,
                                  error_text = p_error_text, retry_at = p_retry_at
                WHERE r.request_no = p_request_no AND r.run_index = p_run_index AND r.status = 'running'
                      AND r.claimed_by = p_worker;
                RETURN FOUND;
            END IF;
        END IF;
        UPDATE runs r SET status = CASE WHEN p_missed THEN 'missed' WHEN p_ok THEN 'done' ELSE 'failed' END,
                          finished_at = p_finished_at, report_file = p_report_file, error_text = p_error_text,
                          print_file = p_print_file, print_queue = p_print_queue, print_job = p_print_job,
                          print_error = p_print_error, lease_until = NULL, retry_at = NULL
        WHERE r.request_no = p_request_no AND r.run_index = p_run_index AND r.status = 'running'
              AND r.claimed_by = p_worker;
        IF NOT FOUND THEN
            RETURN FALSE;
        END IF;
        IF GREATEST(cardinality(p_missed_index), cardinality(p_missed_due),
                    cardinality(p_missed_priority)) > 0 THEN
            INSERT INTO runs (request_no, run_index, due_at, priority, status, finished_at, error_text)
            SELECT p_request_no, m.i, m.d, m.p, 'missed', p_finished_at, p_error_text
            FROM unnest(p_missed_index, p_missed_due, p_missed_priority) WITH ORDINALITY AS m(i, d, p, n)
            ORDER BY m.n ON CONFLICT DO NOTHING;
        END IF;
        IF GREATEST(cardinality(p_message_recipient), cardinality(p_message_subject),
                    cardinality(p_message_body)) > 0 THEN
            INSERT INTO messages (recipient, request_no, run_index, subject, body, created_at)
            SELECT m.r, p_request_no, p_run_index, m.s, m.b, p_finished_at
            FROM unnest(p_message_recipient, p_message_subject, p_message_body) WITH ORDINALITY AS m(r, s, b, n)
            ORDER BY m.n ON CONFLICT DO NOTHING;
        END IF;
        IF GREATEST(cardinality(p_sms_recipient), cardinality(p_sms_address),
                    cardinality(p_sms_body)) > 0 THEN
            INSERT INTO sms_outbox (recipient, address, request_no, run_index, body, created_at)
            SELECT m.r, m.a, p_request_no, p_run_index, m.b, p_finished_at
            FROM unnest(p_sms_recipient, p_sms_address, p_sms_body) WITH ORDINALITY AS m(r, a, b, n)
            ORDER BY m.n ON CONFLICT DO NOTHING;
        END IF;
        IF p_run_index < 0 THEN
            RETURN TRUE;
        END IF;
        -- The job's row is locked for the rest of the transaction: a cancel waits for this record.
        SELECT j.cancelled, j.periodic INTO v_cancelled, v_periodic FROM jobs j
        WHERE j.request_no = p_request_no FOR UPDATE;
        IF COALESCE(v_cancelled, 0) <> 0 THEN
            UPDATE jobs j SET next_run = NULL WHERE j.request_no = p_request_no;
        ELSIF p_next_index IS NOT NULL THEN
            INSERT INTO runs (request_no, run_index, due_at, priority, status)
            VALUES (p_request_no, p_next_index, p_next_due, p_next_priority, 'due') ON CONFLICT DO NOTHING;
            UPDATE jobs j SET next_index = p_next_index, next_run = p_next_due WHERE j.request_no = p_request_no;
            IF p_suspend THEN
                UPDATE jobs j SET state = 'suspended', state_at = p_finished_at
                WHERE j.request_no = p_request_no AND j.state <> 'suspended';
            END IF;
        ELSE
            -- The job is over: a single run's outcome is the job's; a periodic job is done once its cycle
            -- has ended, whatever single runs did.
            UPDATE jobs j SET next_run = NULL,
                              status = CASE WHEN p_ok OR COALESCE(v_periodic, 0) <> 0 THEN 'done' ELSE 'failed' END,
                              status_at = p_finished_at,
                              error_text = CASE WHEN COALESCE(v_periodic, 0) <> 0 THEN '' ELSE p_error_text END
            WHERE j.request_no = p_request_no;
        END IF;
        RETURN TRUE;
    END
    $$;
    )sql";

// The migrations, in order: migration i brings the schema from version i to version i + 1. They create
// what the SQLite store's migrations of the same number create.
const std::string kMigrations[] = {
    R"sql(
    CREATE TABLE schemes (
        creator     TEXT NOT NULL,
        programme   TEXT NOT NULL,
        name        TEXT NOT NULL,
        create_date TEXT NOT NULL,
        scondition  TEXT NOT NULL,
        vcondition  TEXT NOT NULL,
        updated_at  DOUBLE PRECISION NOT NULL,
        PRIMARY KEY (creator, programme, name)
    );
    CREATE TABLE request_counters (
        day  TEXT PRIMARY KEY,
        last BIGINT NOT NULL
    );
    CREATE TABLE jobs (
        request_no     TEXT PRIMARY KEY,
        origin         TEXT NOT NULL,
        status         TEXT NOT NULL,
        program_id     TEXT NOT NULL,
        company_id     TEXT NOT NULL,
        user_id        TEXT NOT NULL,
        db_name        TEXT NOT NULL,
        server_prog_id TEXT NOT NULL,
        report_kind    TEXT NOT NULL,
        env_count      INTEGER NOT NULL,
        cond_count     INTEGER NOT NULL,
        composed_at    DOUBLE PRECISION NOT NULL,
        gen_mode       INTEGER NOT NULL,
        run_at         DOUBLE PRECISION NOT NULL,
        notify         INTEGER NOT NULL,
        periodic       INTEGER NOT NULL,
        cycle_kind     INTEGER,
        run_time       TEXT NOT NULL DEFAULT '',
        start_date     TEXT NOT NULL DEFAULT '',
        end_date       TEXT NOT NULL DEFAULT '',
        range_kind     INTEGER,
        repeat_count   INTEGER,
        computer       TEXT NOT NULL DEFAULT '',
        received_at    DOUBLE PRECISION NOT NULL,
        status_at      DOUBLE PRECISION NOT NULL,
        error_text     TEXT NOT NULL DEFAULT '',
        params         TEXT NOT NULL
    );
    CREATE INDEX jobs_by_status ON jobs (status, run_at);
    CREATE TABLE rights (
        db_name           TEXT NOT NULL,
        user_id           TEXT NOT NULL,
        program_id        TEXT NOT NULL,
        rights            TEXT NOT NULL,
        text2             TEXT NOT NULL DEFAULT '',
        text3             TEXT NOT NULL DEFAULT '',
        base_limit_prefix TEXT NOT NULL DEFAULT '',
        base_limit_items  TEXT NOT NULL DEFAULT '',
        PRIMARY KEY (db_name, user_id, program_id)
    );
    )sql",
    R"sql(
    CREATE TABLE settings (
        name  TEXT PRIMARY KEY,
        value TEXT NOT NULL
    );
    )sql",
    R"sql(
    ALTER TABLE jobs ADD COLUMN planned INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE jobs ADD COLUMN next_index BIGINT NOT NULL DEFAULT 0;
    ALTER TABLE jobs ADD COLUMN next_run DOUBLE PRECISION;
    ALTER TABLE jobs ADD COLUMN cancelled INTEGER NOT NULL DEFAULT 0;
    CREATE INDEX jobs_unplanned ON jobs (planned, status, received_at);
    CREATE TABLE runs (
        request_no  TEXT NOT NULL REFERENCES jobs (request_no),
        run_index   BIGINT NOT NULL,
        due_at      DOUBLE PRECISION NOT NULL,
        priority    INTEGER NOT NULL DEFAULT 1,
        status      TEXT NOT NULL,
        claimed_by  TEXT NOT NULL DEFAULT '',
        lease_until DOUBLE PRECISION,
        started_at  DOUBLE PRECISION,
        finished_at DOUBLE PRECISION,
        report_file TEXT NOT NULL DEFAULT '',
        error_text  TEXT NOT NULL DEFAULT '',
        attempts    INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (request_no, run_index)
    );
    CREATE INDEX runs_due ON runs (status, priority, due_at, request_no, run_index);
    CREATE TABLE messages (
        id         BIGSERIAL PRIMARY KEY,
        recipient  TEXT NOT NULL,
        request_no TEXT NOT NULL,
        run_index  BIGINT NOT NULL,
        kind       TEXT NOT NULL DEFAULT 'message',
        subject    TEXT NOT NULL,
        body       TEXT NOT NULL,
        created_at DOUBLE PRECISION NOT NULL,
        read_at    DOUBLE PRECISION,
        UNIQUE (request_no, run_index, recipient, kind)
    );
    CREATE INDEX messages_by_recipient ON messages (recipient, created_at);
    CREATE TABLE sms_outbox (
        id         BIGSERIAL PRIMARY KEY,
        recipient  TEXT NOT NULL,
        address    TEXT NOT NULL,
        request_no TEXT NOT NULL,
        run_index  BIGINT NOT NULL,
        kind       TEXT NOT NULL DEFAULT 'sms',
        body       TEXT NOT NULL,
        created_at DOUBLE PRECISION NOT NULL,
        sent_at    DOUBLE PRECISION,
        UNIQUE (request_no, run_index, recipient, kind)
    );
    )sql",
    R"sql(
    ALTER TABLE jobs ADD COLUMN state TEXT NOT NULL DEFAULT 'active';
    ALTER TABLE jobs ADD COLUMN state_at DOUBLE PRECISION;
    )sql",
    R"sql(
    ALTER TABLE runs ADD COLUMN print_file TEXT NOT NULL DEFAULT '';
    ALTER TABLE runs ADD COLUMN print_queue TEXT NOT NULL DEFAULT '';
    ALTER TABLE runs ADD COLUMN print_job BIGINT NOT NULL DEFAULT 0;
    ALTER TABLE runs ADD COLUMN print_error TEXT NOT NULL DEFAULT '';
    )sql",
    R"sql(
    ALTER TABLE runs ADD COLUMN retry_at DOUBLE PRECISION;
    )sql",
    // Version 7: a user's own jobs, listed newest first.
    R"sql(
    CREATE INDEX jobs_of_user ON jobs (user_id, received_at);
    )sql",
    // Version 8: a worker's record of a run and its claim of the next as functions of the server, so that
    // each is one statement: the rules of the shared record and claim (SqlStore.cpp), to which the shared
    // store tests hold both stores. The index of due runs takes the claim's order whole (request numbers
    // by their bytes), so that a claim reads its first rows instead of sorting every due run.
    R"sql(
    DROP INDEX IF EXISTS runs_due;
    CREATE INDEX runs_due ON runs (status, priority, due_at, request_no COLLATE "C", run_index);
    -- Claims up to p_max runs for p_worker: runs whose claim ran out and due runs (a failed attempt once
    -- its retry moment has come) of active jobs, in claim order, passing over rows another transaction
    -- holds; answers each claimed run as it is now, with its job. Its query keeps one plan: the walks of
    -- the index in claim order suit every moment and limit, and planning it afresh at each call would
    -- cost more than running it.
    CREATE FUNCTION kvx_claim_runs(p_now DOUBLE PRECISION, p_worker TEXT, p_lease_until DOUBLE PRECISION,
                                   p_max INTEGER)
    RETURNS TABLE (run runs, job jobs) LANGUAGE plpgsql SET plan_cache_mode = force_generic_plan AS $$
    DECLARE
        k RECORD;
    BEGIN
        FOR k IN
            SELECT c.request_no, c.run_index FROM (
                SELECT * FROM (
                    SELECT r.request_no, r.run_index, r.priority, r.due_at
                    FROM runs r JOIN jobs j ON j.request_no = r.request_no
                    WHERE r.status = 'running' AND r.lease_until < p_now AND j.state = 'active'
                    ORDER BY r.priority, r.due_at, r.request_no COLLATE "C", r.run_index LIMIT p_max
                    FOR UPDATE OF r SKIP LOCKED) expired
                UNION ALL
                SELECT * FROM (
                    SELECT r.request_no, r.run_index, r.priority, r.due_at
                    FROM runs r JOIN jobs j ON j.request_no = r.request_no
                    WHERE r.status = 'due' AND r.due_at <= p_now AND (r.retry_at IS NULL OR r.retry_at <= p_now)
                          AND j.state = 'active'
                    ORDER BY r.priority, r.due_at, r.request_no COLLATE "C", r.run_index LIMIT p_max
                    FOR UPDATE OF r SKIP LOCKED) due) c
            ORDER BY c.priority, c.due_at, c.request_no COLLATE "C", c.run_index LIMIT p_max
        LOOP
            UPDATE runs u SET status = 'running', claimed_by = p_worker, lease_until = p_lease_until,
                              started_at = p_now, attempts = u.attempts + 1
            WHERE u.request_no = k.request_no AND u.run_index = k.run_index RETURNING u.* INTO run;
            SELECT j.* INTO job FROM jobs j WHERE j.request_no = k.request_no;
            RETURN NEXT;
        END LOOP;
    END
    $$;

)sql" + std::string(kFinishRunFunction) +
        R"sql(
    -- Records a finished run and, when it was recorded, claims up to p_max runs: one row per claim, or a
    -- single row without a run.
    CREATE FUNCTION kvx_finish_and_claim(
        p_request_no TEXT, p_run_index BIGINT, p_worker TEXT, p_ok BOOLEAN, p_missed BOOLEAN,
        p_finished_at DOUBLE PRECISION, p_report_file TEXT, p_error_text TEXT, p_print_file TEXT,
        p_print_queue TEXT, p_print_job BIGINT, p_print_error TEXT, p_retry_at DOUBLE PRECISION,
        p_missed_index BIGINT[], p_missed_due DOUBLE PRECISION[], p_missed_priority INTEGER[],
        p_message_recipient TEXT[], p_message_subject TEXT[], p_message_body TEXT[],
        p_sms_recipient TEXT[], p_sms_address TEXT[], p_sms_body TEXT[],
        p_next_index BIGINT, p_next_due DOUBLE PRECISION, p_next_priority INTEGER, p_suspend BOOLEAN,
        p_now DOUBLE PRECISION, p_lease_until DOUBLE PRECISION, p_max INTEGER)
    RETURNS TABLE (recorded BOOLEAN, run runs, job jobs) LANGUAGE plpgsql AS $$
    BEGIN
        recorded := kvx_finish_run(p_request_no, p_run_index, p_worker, p_ok, p_missed, p_finished_at,
            p_report_file, p_error_text, p_print_file, p_print_queue, p_print_job, p_print_error, p_retry_at,
            p_missed_index, p_missed_due, p_missed_priority, p_message_recipient, p_message_subject,
            p_message_body, p_sms_recipient, p_sms_address, p_sms_body, p_next_index, p_next_due,
            p_next_priority, p_suspend);
        IF recorded AND p_max > 0 THEN
            RETURN QUERY SELECT TRUE, c.run, c.job FROM kvx_claim_runs(p_now, p_worker, p_lease_until, p_max) c;
            IF FOUND THEN
                RETURN;
            END IF;
        END IF;
        RETURN NEXT;
    END
    $$;
    )sql",
    // Version 9: a run's record and claim at less work of the server. A claim looks for runs whose claim
    // ran out among the runs held now only, by the moment their lease ends, instead of walking every row
    // version a run ever had while it was held; a record adds no missed runs, messages or short messages
    // when there are none, rather than running an insert of nothing.
    R"sql(
    CREATE INDEX IF NOT EXISTS runs_leased ON runs (lease_until) WHERE status = 'running';
)sql" + std::string(kFinishRunFunction),
    // Version 10: the retention sweep reads the runs that are over by the moment they finished, oldest
    // first, from an index in its own order; and a claim locks only the runs it claims. Before, each of
    // its two walks locked up to p_max rows and the claim kept the first p_max of both: the others stayed
    // locked until its transaction ended, and every other server's claim passed over them meanwhile.
    R"sql(
    CREATE INDEX IF NOT EXISTS runs_finished
        ON runs (COALESCE(finished_at, due_at), request_no COLLATE "C", run_index)
        WHERE status NOT IN ('due', 'running');
    -- The candidates are chosen in claim order without a lock; each is then locked by itself, passing
    -- over one another transaction holds, and claimed when it is still claimable. A choice leaves out the
    -- candidates of the choices before; they are made until p_max runs are claimed or none is left.
    CREATE OR REPLACE FUNCTION kvx_claim_runs(p_now DOUBLE PRECISION, p_worker TEXT,
                                              p_lease_until DOUBLE PRECISION, p_max INTEGER)
    RETURNS TABLE (run runs, job jobs) LANGUAGE plpgsql SET plan_cache_mode = force_generic_plan AS $$
    DECLARE
        k RECORD;
        v_left INTEGER := p_max;
        v_chosen INTEGER;
        v_seen_no TEXT[] := '{}';
        v_seen_index BIGINT[] := '{}';
    BEGIN
        WHILE v_left > 0 LOOP
            v_chosen := 0;
            FOR k IN
                SELECT c.request_no, c.run_index FROM (
                    SELECT * FROM (
                        SELECT r.request_no, r.run_index, r.priority, r.due_at
                        FROM runs r JOIN jobs j ON j.request_no = r.request_no
                        WHERE r.status = 'running' AND r.lease_until < p_now AND j.state = 'active'
                              AND NOT EXISTS (SELECT 1 FROM unnest(v_seen_no, v_seen_index) p(n, i)
                                              WHERE p.n = r.request_no AND p.i = r.run_index)
                        ORDER BY r.priority, r.due_at, r.request_no COLLATE "C", r.run_index LIMIT v_left) expired
                    UNION ALL
                    SELECT * FROM (
                        SELECT r.request_no, r.run_index, r.priority, r.due_at
                        FROM runs r JOIN jobs j ON j.request_no = r.request_no
                        WHERE r.status = 'due' AND r.due_at <= p_now AND (r.retry_at IS NULL OR r.retry_at <= p_now)
                              AND j.state = 'active'
                              AND NOT EXISTS (SELECT 1 FROM unnest(v_seen_no, v_seen_index) p(n, i)
                                              WHERE p.n = r.request_no AND p.i = r.run_index)
                        ORDER BY r.priority, r.due_at, r.request_no COLLATE "C", r.run_index LIMIT v_left) due) c
                ORDER BY c.priority, c.due_at, c.request_no COLLATE "C", c.run_index LIMIT v_left
            LOOP
                v_chosen := v_chosen + 1;
                v_seen_no := v_seen_no || k.request_no;
                v_seen_index := v_seen_index || k.run_index;
                -- Read afresh under the lock: another claim may have taken the run since it was chosen.
                PERFORM 1 FROM runs x JOIN jobs j ON j.request_no = x.request_no
                WHERE x.request_no = k.request_no AND x.run_index = k.run_index AND j.state = 'active'
                      AND ((x.status = 'running' AND x.lease_until < p_now)
                           OR (x.status = 'due' AND x.due_at <= p_now AND (x.retry_at IS NULL OR x.retry_at <= p_now)))
                FOR UPDATE OF x SKIP LOCKED;
                IF FOUND THEN
                    UPDATE runs u SET status = 'running', claimed_by = p_worker, lease_until = p_lease_until,
                                      started_at = p_now, attempts = u.attempts + 1
                    WHERE u.request_no = k.request_no AND u.run_index = k.run_index RETURNING u.* INTO run;
                    SELECT j.* INTO job FROM jobs j WHERE j.request_no = k.request_no;
                    RETURN NEXT;
                    v_left := v_left - 1;
                END IF;
            END LOOP;
            EXIT WHEN v_chosen = 0;
        END LOOP;
    END
    $$;
    )sql",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

// Any number that stands for the schema's migration among the advisory locks of the database.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7418210301)";

// One row of a result from a column offset on, for the shared row layout.
struct PgRow {
    const TPgResult& R;
    int Row;
    int At = 0;
    std::string Text(int c) const { return R.Text(Row, At + c); }
    double Double(int c) const {
        return R.IsNull(Row, At + c) ? 0 : std::strtod(R.Text(Row, At + c).c_str(), nullptr);
    }
    int64_t Int(int c) const { return R.Integer(Row, At + c); }
    bool IsNull(int c) const { return R.IsNull(Row, At + c); }
    std::optional<int> OptInt(int c) const {
        if (IsNull(c)) return std::nullopt;
        return static_cast<int>(Int(c));
    }
};

// A moment or other real number as a text that reads back to the same double.
std::string Real(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}
Param Int(int64_t n) {
    return std::to_string(n);
}

// The rows of a result, for the shared writes and reads.
class PgRows final : public ISqlRows {
public:
    explicit PgRows(TPgResult r) : FResult(std::move(r)) {}
    bool Next() override { return ++FRow < FResult.Rows(); }
    std::string Text(int c) const override { return Row().Text(c); }
    double Double(int c) const override { return Row().Double(c); }
    int64_t Int(int c) const override { return Row().Int(c); }
    bool IsNull(int c) const override { return Row().IsNull(c); }

private:
    PgRow Row() const { return PgRow{FResult, FRow}; }
    TPgResult FResult;
    int FRow = -1;
};

// The shared statements on one connection: ?n placeholders become $n, values are sent as texts. The
// statements sent without waiting for their answer go to the server together with the next statement
// or the end of the write (Flush), in one round trip; so do the opening of the transaction and, where a
// write ends with a query (QueryLast), its end.
class PgSession final : public ISqlSession {
public:
    explicit PgSession(TPgConnection& c) : FConn(c) {}
    std::unique_ptr<ISqlRows> Query(const std::string& sql, const SqlParams& params) override {
        return std::make_unique<PgRows>(Exec(sql, params, false));
    }
    std::unique_ptr<ISqlRows> QueryLast(const std::string& sql, const SqlParams& params) override {
        return std::make_unique<PgRows>(Exec(sql, params, true));
    }
    int64_t Run(const std::string& sql, const SqlParams& params) override {
        return Exec(sql, params, false).Affected();
    }
    void Send(const std::string& sql, const SqlParams& params) override {
        NotEnded();
        FHeld.push_back(Statement(sql, params));
    }
    // Statements that go first with the next batch (the transaction's opening); dropping a write's
    // statements keeps them.
    void Open(std::initializer_list<const char*> opening) {
        for (const char* sql : opening) FOpening.push_back({sql, {}});
    }
    // Starts the next write: end, when not empty, is sent with the write's last statement (QueryLast).
    void StartWrite(std::initializer_list<const char*> end) {
        FEnd.clear();
        for (const char* sql : end) FEnd.push_back({sql, {}});
        FEndSent = FEnded = false;
    }
    // Whether the write's end went to the server with its last statement; and whether it was answered.
    bool EndSent() const { return FEndSent; }
    bool Ended() const { return FEnded; }
    // Sends what is waiting (the opening, the statements held back) and then the given statements.
    void Flush(std::initializer_list<const char*> then) {
        std::vector<TPgConnection::Statement> batch = Waiting();
        for (const char* sql : then) batch.push_back({sql, {}});
        if (!batch.empty()) FConn.ExecBatch(batch);
    }
    // Forgets the statements held back (the write they belong to failed).
    void Drop() { FHeld.clear(); }

private:
    static TPgConnection::Statement Statement(const std::string& sql, const SqlParams& params) {
        TPgConnection::Statement st{sql, {}};
        for (size_t i = 0; i + 1 < st.Sql.size(); ++i)
            if (st.Sql[i] == '?' && st.Sql[i + 1] >= '0' && st.Sql[i + 1] <= '9') st.Sql[i] = '$';
        st.Params.reserve(params.size());
        for (const SqlValue& p : params) {
            if (const auto* n = std::get_if<int64_t>(&p))
                st.Params.push_back(Int(*n));
            else if (const auto* d = std::get_if<double>(&p))
                st.Params.push_back(Real(*d));
            else if (const auto* t = std::get_if<std::string>(&p))
                st.Params.push_back(*t);
            else
                st.Params.push_back(std::nullopt);
        }
        return st;
    }
    void NotEnded() const {
        if (FEnded || FEndSent) throw EStoreError("A statement after the last one of a write");
    }
    std::vector<TPgConnection::Statement> Waiting() {
        std::vector<TPgConnection::Statement> batch;
        batch.swap(FOpening);
        batch.insert(batch.end(), std::make_move_iterator(FHeld.begin()),
                     std::make_move_iterator(FHeld.end()));
        FHeld.clear();
        return batch;
    }
    TPgResult Exec(const std::string& sql, const SqlParams& params, bool last) {
        NotEnded();
        std::vector<TPgConnection::Statement> batch = Waiting();
        batch.push_back(Statement(sql, params));
        const size_t answer = batch.size() - 1;
        const bool ends = last && !FEnd.empty();
        if (ends) batch.insert(batch.end(), FEnd.begin(), FEnd.end());
        FEndSent = ends;
        TPgResult result = FConn.ExecBatch(batch, answer);
        FEnded = ends;
        return result;
    }
    TPgConnection& FConn;
    std::vector<TPgConnection::Statement> FOpening, FHeld, FEnd;
    bool FEndSent = false, FEnded = false;
};

// Rows the claim or a record goes on to change are locked; a claim passes over rows another daemon
// holds. Texts sort by their bytes, as in the SQLite store, whatever the database's collation.
constexpr SqlDialect kPgDialect{" FOR UPDATE", " FOR UPDATE OF r SKIP LOCKED", " COLLATE \"C\""};

} // namespace

// A connection lent by the pool; given back when the lease ends, unless it broke.
class TPgStore::Lease {
public:
    explicit Lease(TPgStore& store) : FStore(store) {
        std::unique_lock lock(store.FMutex);
        for (;;) {
            store.FReturned.wait(lock, [&] { return !store.FIdle.empty() || store.FOpen < store.FPoolSize; });
            if (store.FIdle.empty()) break;
            FConn = std::move(store.FIdle.back());
            store.FIdle.pop_back();
            // A session the server ended while the connection waited in the pool (a restart) is dropped
            // here, before anything is sent on it.
            if (FConn->Alive()) {
                FReused = true;
                FAnsweredBefore = FConn->Answered();
                FRoundTripsBefore = FConn->RoundTrips();
                return;
            }
            FConn.reset();
            --store.FOpen;
        }
        ++store.FOpen;
        lock.unlock();
        try {
            FConn = std::make_unique<TPgConnection>(store.FConnInfo);
        } catch (...) {
            std::lock_guard again(store.FMutex);
            --store.FOpen;
            store.FReturned.notify_one();
            throw;
        }
    }
    ~Lease() {
        if (FConn) FStore.FRoundTrips += FConn->RoundTrips() - FRoundTripsBefore;
        std::lock_guard lock(FStore.FMutex);
        if (FConn && !FBroken)
            FStore.FIdle.push_back(std::move(FConn));
        else
            --FStore.FOpen;
        FStore.FReturned.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    TPgConnection& operator*() { return *FConn; }

    // After a failure: a connection whose session is gone (or that got no answer at all) is not given
    // back. The answer tells whether the work may simply be done again on a new connection: the
    // connection had waited in the pool and died there (the server restarted, or ended idle sessions),
    // so its first statement got no answer and nothing of the work reached the server.
    bool Failed(const EPgError& e) {
        if (e.SqlState().empty() || !FConn->Usable()) FBroken = true;
        return FBroken && FReused && FConn->Answered() == FAnsweredBefore;
    }

private:
    TPgStore& FStore;
    std::unique_ptr<TPgConnection> FConn;
    bool FBroken = false, FReused = false;
    unsigned long long FAnsweredBefore = 0, FRoundTripsBefore = 0;
};

template <class F> auto TPgStore::With(F&& body) {
    // A pooled connection found dead is replaced once; the bodies given here only read, or write
    // what may be written twice.
    for (int attempt = 1;; ++attempt) {
        try {
            Lease lease(*this);
            try {
                return body(*lease);
            } catch (const EPgError& e) {
                if (lease.Failed(e) && attempt <= static_cast<int>(FPoolSize)) continue;
                throw;
            }
        } catch (const EPgError& e) {
            throw EStoreError(std::string("Database error: ") + e.what());
        }
    }
}

namespace {

// Half the pool commits groups of writes at the same time, the other half is left to the reads.
size_t GroupsUnderWay(size_t poolSize) {
    return std::max<size_t>(1, poolSize / 2);
}

} // namespace

TPgStore::TPgStore(const std::string& conninfo, size_t poolSize, bool create)
    : TSqlStore(kPgDialect, GroupsUnderWay(poolSize)), FConnInfo(conninfo),
      FDescription(WithoutPassword(conninfo)), FPoolSize(poolSize ? poolSize : 1) {
    With([&](TPgConnection& c) {
        Migrate(c, create);
        return 0;
    });
}

TPgStore::~TPgStore() = default;

namespace {

std::exception_ptr StoreError(const EPgError& e) {
    return std::make_exception_ptr(EStoreError(std::string("Database error: ") + e.what()));
}

// A write that met a deadlock or a lost serialisation is run again in a later group, up to three times
// in all: the other transaction has most likely ended by then.
constexpr int kAttempts = 3;

void Retry(TQueuedWrite& w, const EPgError& e) {
    if (e.Retryable() && w.Attempts + 1 < kAttempts) {
        w.Again = true;
        w.Error = nullptr;
    } else {
        w.Again = false;
        w.Error = StoreError(e);
    }
}

} // namespace

bool TPgStore::CommitGroup(const std::vector<TQueuedWrite*>& group) {
    // A pooled connection found dead fails at BEGIN, before any write reached the server: the group goes
    // to another one (every idle connection of the pool may have died with the same restart).
    for (size_t dead = 0;; ++dead) {
        try {
            Lease lease(*this);
            bool committed = false;
            if (CommitGroupOn(lease, group, dead < FPoolSize, committed)) return committed;
        } catch (const EPgError& e) {
            // No connection could be made: none of the writes ran.
            const auto error = StoreError(e);
            for (TQueuedWrite* w : group) w->Error = error;
            return false;
        }
    }
}

bool TPgStore::CommitGroupOn(Lease& lease, const std::vector<TQueuedWrite*>& group, bool mayMoveOn,
                             bool& committed) {
    TPgConnection& c = *lease;
    PgSession session(c);
    // The transaction opens with the first write's first statements, in their round trip.
    session.Open({"BEGIN ISOLATION LEVEL READ COMMITTED", "SAVEPOINT write"});
    std::vector<TQueuedWrite*> held; // writes whose statements stand in the open transaction
    // The transaction is gone (the session broke, or the server refused to undo a savepoint): the writes
    // it held are lost with it and must not be acknowledged; those not run yet go to the next group.
    const auto abandon = [&](const EPgError& e, size_t notRun) {
        lease.Failed(e);
        if (c.Usable()) {
            try {
                c.ExecScript("ROLLBACK");
            } catch (const EPgError&) {
            }
        }
        for (TQueuedWrite* w : held) Retry(*w, e);
        for (size_t j = notRun; j < group.size(); ++j) group[j]->Again = true;
        return true;
    };
    // Each write runs inside the savepoint "write", made before it; its end releases the savepoint and
    // makes the next write's, or commits after the last, in the round trip that sends its last
    // statements (the last write's commit goes with the query it ends with, QueryLast).
    bool open = true;
    for (size_t i = 0; i < group.size(); ++i) {
        TQueuedWrite* w = group[i];
        const bool last = i + 1 == group.size();
        if (last)
            session.StartWrite({"RELEASE write", "COMMIT"});
        else
            session.StartWrite({});
        try {
            (*w->Op)(session);
            if (!session.Ended()) {
                if (last)
                    session.Flush({"RELEASE write", "COMMIT"});
                else
                    session.Flush({"RELEASE write", "SAVEPOINT write"});
            }
            held.push_back(w);
            open = !last;
            continue;
        } catch (const EPgError& e) {
            // The group was committed with the write's last statement; what failed after it is the
            // write's alone.
            if (session.Ended()) {
                w->Error = StoreError(e);
                committed = true;
                return true;
            }
            // A pooled connection found dead with the group's first statements, which carried no commit:
            // nothing of the group reached the server, and another connection may take it whole.
            if (!session.EndSent() && lease.Failed(e) && mayMoveOn) {
                for (size_t j = 0; j <= i; ++j) {
                    group[j]->Error = nullptr;
                    group[j]->Again = false;
                }
                return false;
            }
            Retry(*w, e);
            // The transaction is no longer open: the session broke, or the commit sent with the last
            // write failed.
            if (!c.InTransaction()) {
                session.Drop();
                return abandon(e, i + 1);
            }
        } catch (...) {
            w->Error = std::current_exception();
            if (session.Ended()) {
                committed = true;
                return true;
            }
        }
        session.Drop();
        try {
            // Sent with the opening where the write failed before any statement of the group went out.
            if (last)
                session.Flush({"ROLLBACK TO write", "RELEASE write"});
            else
                session.Flush({"ROLLBACK TO write", "RELEASE write", "SAVEPOINT write"});
        } catch (const EPgError& e) {
            return abandon(e, i + 1);
        }
    }
    if (open) {
        try {
            session.Flush({"COMMIT"});
        } catch (const EPgError& e) {
            return abandon(e, group.size());
        }
    }
    committed = true;
    return true;
}

void TPgStore::Read(const std::function<void(ISqlSession&)>& op) {
    With([&](TPgConnection& c) {
        PgSession session(c);
        op(session);
        return 0;
    });
}

std::string TPgStore::Describe() const {
    return FDescription;
}

std::string WithoutPassword(const std::string& conninfo) {
    std::string s = conninfo;
    const size_t scheme = s.find("://");
    if (scheme != std::string::npos) {
        const size_t at = s.find('@', scheme + 3), colon = s.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            s.replace(colon, at - colon, ":***");
    }
    const size_t key = s.find("password=");
    if (key != std::string::npos) {
        const size_t end = s.find(' ', key);
        s.replace(key, (end == std::string::npos ? s.size() : end) - key, "password=***");
    }
    return s;
}

void TPgStore::Migrate(TPgConnection& c, bool create) {
    c.Transaction([&] {
        c.Exec(kMigrationLock);
        if (!create && c.Exec("SELECT to_regclass('kvx_schema') IS NULL").Text(0, 0) == "t")
            throw EStoreError("There is no store at \"" + FDescription +
                              "\"; create it first (kvx-appserver --db ADDRESS init), or check the address");
        c.ExecScript("CREATE TABLE IF NOT EXISTS kvx_schema (version INTEGER NOT NULL);"
                     "INSERT INTO kvx_schema SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM kvx_schema)");
        int version = static_cast<int>(c.Exec("SELECT version FROM kvx_schema").Integer(0, 0));
        if (version > kSchemaVersion)
            throw EStoreError("The database has schema version " + std::to_string(version) +
                              "; this server knows versions up to " + std::to_string(kSchemaVersion));
        for (; version < kSchemaVersion; ++version) c.ExecScript(kMigrations[version]);
        c.ExecScript(rows::kDropUnusedIndexes);
        c.Exec("UPDATE kvx_schema SET version = $1", {Int(version)});
    });
}

int TPgStore::SchemaVersion() {
    return With([](TPgConnection& c) {
        return static_cast<int>(c.Exec("SELECT version FROM kvx_schema").Integer(0, 0));
    });
}

StoreResult TPgStore::RenameScheme(const SchemeKey& from, const SchemeKey& to, double now) {
    try {
        return TSqlStore::RenameScheme(from, to, now);
    } catch (const EStoreError& e) {
        // Another daemon stored a scheme of the new name between the check and the change.
        if (std::string(e.what()).find("duplicate key") != std::string::npos) return StoreResult::Exists;
        throw;
    }
}

namespace {

// A PostgreSQL array's text form, each item's text quoted: {"a","b \"c\""}.
template <class T, class F> std::string Array(const std::vector<T>& items, F text) {
    std::string out = "{";
    for (const T& item : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (const char ch : text(item)) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    return out + "}";
}

SqlValue Flag(bool b) {
    return int64_t{b ? 1 : 0};
}

// The parameters of kvx_finish_run for a finish, ?1 to ?26.
SqlParams FinishParams(const RunFinish& f) {
    const auto index = [](const PlannedRun& r) { return std::to_string(r.RunIndex); };
    const auto due = [](const PlannedRun& r) { return Real(r.DueAt); };
    const auto priority = [](const PlannedRun& r) { return std::to_string(r.Priority); };
    const auto recipient = [](const StoredNotice& n) { return n.Recipient; };
    const auto subject = [](const StoredNotice& n) { return n.Subject; };
    const auto address = [](const StoredNotice& n) { return n.Address; };
    const auto body = [](const StoredNotice& n) { return n.Body; };
    const std::optional<PlannedRun>& next = f.Next;
    return {f.RequestNo,
            f.RunIndex,
            f.Worker,
            Flag(f.Ok),
            Flag(f.Missed),
            f.FinishedAt,
            f.ReportFile,
            f.ErrorText,
            f.Print.File,
            f.Print.Queue,
            f.Print.JobId,
            f.Print.Error,
            f.RetryAt ? SqlValue(*f.RetryAt) : SqlValue(),
            Array(f.AlsoMissed, index),
            Array(f.AlsoMissed, due),
            Array(f.AlsoMissed, priority),
            Array(f.Messages, recipient),
            Array(f.Messages, subject),
            Array(f.Messages, body),
            Array(f.Sms, recipient),
            Array(f.Sms, address),
            Array(f.Sms, body),
            next ? SqlValue(next->RunIndex) : SqlValue(),
            next ? SqlValue(next->DueAt) : SqlValue(),
            next ? SqlValue(int64_t{next->Priority}) : SqlValue(),
            Flag(f.Suspend)};
}

constexpr const char* kFinishArguments =
    "?1::text, ?2::bigint, ?3::text, ?4::boolean, ?5::boolean, ?6::double precision, ?7::text, ?8::text, "
    "?9::text, ?10::text, ?11::bigint, ?12::text, ?13::double precision, ?14::bigint[], "
    "?15::double precision[], ?16::integer[], ?17::text[], ?18::text[], ?19::text[], ?20::text[], "
    "?21::text[], ?22::text[], ?23::bigint, ?24::double precision, ?25::integer, ?26::boolean";

// The select list of a claim the functions answer as f: its run's columns, then its job's.
std::string ClaimColumns() {
    return rows::Prefixed("(f.run)", rows::kRunColumns) + ", " + rows::JobReadColumns("(f.job)");
}

// The claims one call makes at most (the functions take an integer).
SqlValue Limit(size_t max) {
    return static_cast<int64_t>(std::min<size_t>(max, 1000000));
}

} // namespace

std::vector<RunClaim> TPgStore::ClaimDueRuns(double now, const std::string& worker, double leaseDays,
                                             size_t max) {
    static const std::string sql = "SELECT " + ClaimColumns() +
                                   " FROM kvx_claim_runs(?1::double precision, ?2::text, ?3::double "
                                   "precision, ?4::integer) f";
    std::vector<RunClaim> claims;
    WriteTransaction([&](ISqlSession& s) {
        claims.clear();
        auto r = s.QueryLast(sql, {now, worker, now + leaseDays, Limit(max)});
        while (r->Next())
            claims.push_back({rows::ReadRun(TSqlRowAt{*r}), rows::ReadJob(TSqlRowAt{*r, rows::kRunCount})});
    });
    return claims;
}

namespace {

// Records f and claims up to max runs after it in s; whether f was recorded.
bool FinishAndClaimIn(ISqlSession& s, const RunFinish& f, double now, double leaseDays, size_t max,
                      std::vector<RunClaim>& claims) {
    static const std::string sql = "SELECT f.recorded, " + ClaimColumns() + " FROM kvx_finish_and_claim(" +
                                   kFinishArguments +
                                   ", ?27::double precision, ?28::double precision, ?29::integer) f";
    SqlParams params = FinishParams(f);
    params.insert(params.end(), {now, now + leaseDays, Limit(max)});
    claims.clear();
    bool recorded = false;
    auto r = s.QueryLast(sql, params);
    while (r->Next()) {
        recorded = r->Text(0) == "t";
        if (!r->IsNull(1))
            claims.push_back(
                {rows::ReadRun(TSqlRowAt{*r, 1}), rows::ReadJob(TSqlRowAt{*r, 1 + rows::kRunCount})});
    }
    return recorded;
}

} // namespace

bool TPgStore::FinishRun(const RunFinish& finish) {
    bool recorded = false;
    WriteTransaction([&](ISqlSession& s) {
        std::vector<RunClaim> none;
        recorded = FinishAndClaimIn(s, finish, 0, 0, 0, none);
    });
    return recorded;
}

bool TPgStore::FinishRunAndClaim(const RunFinish& finish, double now, double leaseDays,
                                 std::optional<RunClaim>& next) {
    bool recorded = false;
    next.reset();
    WriteTransaction([&](ISqlSession& s) {
        next.reset();
        std::vector<RunClaim> claims;
        recorded = FinishAndClaimIn(s, finish, now, leaseDays, 1, claims);
        if (!claims.empty()) next = std::move(claims.front());
    });
    return recorded;
}

std::optional<RightsRecord> TPgStore::FindRights(const std::string& dbName, const std::string& userId,
                                                 const std::string& programId) {
    return With([&](TPgConnection& c) -> std::optional<RightsRecord> {
        auto r = c.Exec("SELECT rights, text2, text3, base_limit_prefix, base_limit_items FROM rights "
                        "WHERE db_name IN ($1, '*') AND user_id IN ($2, '*') AND program_id IN ($3, '*') "
                        "ORDER BY (db_name = '*')::int + (user_id = '*')::int + (program_id = '*')::int, "
                        "user_id = '*', program_id = '*' LIMIT 1",
                        {dbName, userId, programId});
        if (r.Rows() == 0) return std::nullopt;
        return RightsRecord{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2), r.Text(0, 3),
                            rows::SplitLines(r.Text(0, 4))};
    });
}

void TPgStore::PutRights(const std::string& dbName, const std::string& userId, const std::string& programId,
                         const RightsRecord& rights) {
    const std::string items = rows::JoinLines(rights.BaseLimitItems);
    WriteTransaction([&](ISqlSession& s) {
        s.Run(
            "INSERT INTO rights (db_name, user_id, program_id, rights, text2, text3, base_limit_prefix, "
            "base_limit_items) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
            "ON CONFLICT (db_name, user_id, program_id) DO UPDATE SET rights = EXCLUDED.rights, "
            "text2 = EXCLUDED.text2, text3 = EXCLUDED.text3, base_limit_prefix = EXCLUDED.base_limit_prefix, "
            "base_limit_items = EXCLUDED.base_limit_items",
            {dbName, userId, programId, rights.Rights, rights.Text2, rights.Text3, rights.BaseLimitPrefix,
             items});
    });
}

std::optional<std::string> TPgStore::FindSetting(const std::string& name) {
    return With([&](TPgConnection& c) -> std::optional<std::string> {
        auto r = c.Exec("SELECT value FROM settings WHERE name = $1", {name});
        if (r.Rows() == 0) return std::nullopt;
        return r.Text(0, 0);
    });
}

void TPgStore::PutSetting(const std::string& name, const std::string& value) {
    WriteTransaction([&](ISqlSession& s) {
        s.Run("INSERT INTO settings (name, value) VALUES (?1, ?2) "
              "ON CONFLICT (name) DO UPDATE SET value = EXCLUDED.value",
              {name, value});
    });
}

} // namespace appsrv::pg
