-- The portal's own users: organisations and their users. Created when the database is opened.
CREATE TABLE IF NOT EXISTS ORGANIZATIONS (
    ORG_ID   TEXT PRIMARY KEY,           -- the organisation's name in a request (the company id)
    ORG_NAME TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS USERS (
    ORG_ID    TEXT NOT NULL REFERENCES ORGANIZATIONS (ORG_ID),
    USER_ID   TEXT NOT NULL,
    USER_NAME TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ORG_ID, USER_ID)
);
