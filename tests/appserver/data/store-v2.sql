-- A store of schema version 2, as the server wrote it before production: a scheme, two waiting jobs
-- of Request (queued, scheduled) and a registered request. Its job arrays are placeholders: opening
-- the file must migrate it, not read them.
CREATE TABLE schemes (
    creator     TEXT NOT NULL,
    programme   TEXT NOT NULL,
    name        TEXT NOT NULL,
    create_date TEXT NOT NULL,
    scondition  TEXT NOT NULL,
    vcondition  TEXT NOT NULL,
    updated_at  REAL NOT NULL,
    PRIMARY KEY (creator, programme, name)
) WITHOUT ROWID;

CREATE TABLE request_counters (
    day  TEXT PRIMARY KEY,
    last INTEGER NOT NULL
) WITHOUT ROWID;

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
    composed_at    REAL NOT NULL,
    gen_mode       INTEGER NOT NULL,
    run_at         REAL NOT NULL,
    notify         INTEGER NOT NULL,
    periodic       INTEGER NOT NULL,
    cycle_kind     INTEGER,
    run_time       TEXT NOT NULL DEFAULT '',
    start_date     TEXT NOT NULL DEFAULT '',
    end_date       TEXT NOT NULL DEFAULT '',
    range_kind     INTEGER,
    repeat_count   INTEGER,
    computer       TEXT NOT NULL DEFAULT '',
    received_at    REAL NOT NULL,
    status_at      REAL NOT NULL,
    error_text     TEXT NOT NULL DEFAULT '',
    params         TEXT NOT NULL
);
CREATE INDEX jobs_by_status ON jobs (status, run_at);
CREATE INDEX jobs_by_user ON jobs (user_id, program_id);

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
) WITHOUT ROWID;
CREATE TABLE settings (
    name  TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
INSERT INTO schemes VALUES ('796', 'KTVR08', '甲', '20261211', 'sp01.text;', 'sp01' || char(3) || 'A0001', 1.0);
INSERT INTO request_counters VALUES ('20261211', 3);
INSERT INTO jobs (request_no, origin, status, program_id, company_id, user_id, db_name, server_prog_id,
    report_kind, env_count, cond_count, composed_at, gen_mode, run_at, notify, periodic, received_at,
    status_at, params) VALUES
 ('20261211000001', 'Request', 'queued', 'KTVR08', 'C1', '796', 'DS', 'KTVR08S.Class1', 'R', 14, 8,
  46367.4, 0, 46367.4, 0, 0, 46367.41, 46367.41, '[]'),
 ('20261211000002', 'Request', 'scheduled', 'KTVR08', 'C1', '796', 'DS', 'KTVR08S.Class1', 'R', 14, 8,
  46367.4, 2, 46368.5, 0, 0, 46367.42, 46367.42, '[]'),
 ('20261211000003', 'Request1', 'registered', 'KTVR08', 'C1', '796', 'DS', 'KTVR08S.Class1', 'R', 14, 8,
  46367.4, 1, 46367.4, 0, 0, 46367.43, 46367.43, '[]');
PRAGMA user_version = 2;
