-- Demo users of the portal for the demo host's company KVX001.
-- Applied on top of the schema by `kvx-portal --db FILE --seed outside/portal/sql/demo.sql`.
INSERT OR REPLACE INTO ORGANIZATIONS VALUES ('KVX001', '凯维机械零件');

INSERT OR REPLACE INTO USERS VALUES
 ('KVX001', 'P0001', '张伟'),
 ('KVX001', 'P0002', '林小红'),
 ('KVX001', 'P0003', '王强'),
 ('KVX001', 'P0004', 'Chen, "Sam" <QA>');
