#pragma once
// The words the application server answers a session in, one table per language. The client names its
// user-interface code page when it opens the session; a session that names none is answered as it
// always was: the connection's refusals in English, the module's reasons in simplified Chinese.
#include "support/TextLanguage.h"

#include <optional>

namespace appsrv {

struct TServerWords {
    // The connection's refusals.
    const char* FrameTooLarge;   // %1: the frame's bytes, %2: the limit
    const char* AnswerTooLarge;  // %1: the answer's bytes, %2: what one session's answer may hold
    const char* Busy;            // no room for the request in the budget
    const char* NoMemory;        // the request cannot be decoded or served for want of memory
    const char* NoRoomForCall;   // the arguments the call keeps do not fit
    const char* NoRoomForAnswer; // %1: the answer's bytes
    // The module's reasons for refusing a job.
    const char* UnknownZone;     // %1: the zone's name
    const char* CannotStore;     // %1: why
    const char* JobTooLarge;     // %1: the job's bytes, %2: the limit
    const char* ComputerTooLong; // %1: the limit in bytes
    const char* ComputerNotText;
    const char* PreviewNotPeriodic;
    const char* PreviewCount;    // %1: the most runs
    const char* PreviewSchedule; // %1: why
    // The module's reasons for refusing a condition scheme. A scheme key is named as "the scheme", "the
    // old scheme" or "the new scheme" (%1 of the key's reasons).
    const char *Scheme, *OldScheme, *NewScheme;
    const char* KeyShape;   // %1: the key
    const char* KeyNotText; // %1: the key
    const char* NameBlank;
    const char* KeyIncomplete; // %1: the key
    const char* NameTooLong;   // %1: the name's bytes, %2: the limit
    const char* IdTooLong;     // %1: the key, %2: the limit
    const char* NameControl;   // %1: the byte's position, %2: its value in hex
    const char* NotLoggedIn;
    const char* OthersScheme; // %1: the scheme, %2: its user, %3: the session's user
    const char* SchemeShape;
    const char* SchemeNotText; // %1: the element's index
    const char* CreateDate;
    const char* SchemeTooLarge; // %1: the text's bytes, %2: the limit
    const char* ReplaceFlag;
    const char* TooManySchemes; // %1: the user, %2: the program, %3: the limit
    const char* SchemeExists;   // %1: the scheme
    const char* SchemeMissing;  // %1: the scheme
    // The refusals of rpc.open: worded in the language the opening client names, else the session's.
    const char* OpenArguments;
    const char* ProtocolVersion; // %1: the client's version, %2: the server's
    const char* AlreadyOpen;
    const char* WrongKey;
    const char* NeedKey;
    const char* NoServer;            // %1: the server's name
    const char* CannotCreate;        // the module object could not be made
    const char* CannotCreateBecause; // %1: why
    // The checks of a user the session names, and of the request numbers.
    const char* UserNotText;
    const char* UserSize;
    const char* UserControl;
    const char* OthersData; // %1: the session's user, %2: the named user, %3: Messages, Jobs or Requests
    const char *Messages, *Jobs, *Requests;
    const char* UserSwitch; // %1: the session's user, %2: the new one
    const char* RequestNoNotText;
    const char* RequestNoSize;
    const char* RequestMissing;    // %1: the request number
    const char* RequestUnreadable; // %1: the request number, %2: why
    // The system messages.
    const char* MessageIdsShape;
    const char* TooManyMessageIds; // %1: the most, %2: the ids sent
    const char* MessageIdNotWhole; // %1: the element's position
    // A user's jobs.
    const char* ZonedFlag;
    const char* AllFlag;
    const char* NoJobAdmin;    // %1: the user
    const char* JobMissing;    // %1: the request number (also another user's job)
    const char* JobOver;       // %1: the request number
    const char* JobSuspended;  // %1: the request number
    const char* JobPaused;     // %1: the request number
    const char* RunNowWaiting; // %1: the request number
};

const TServerWords& ServerWordsOf(kvx::TextLanguage language);

// A session's language for the connection's refusals and for the module's reasons.
inline kvx::TextLanguage RefusalLanguage(std::optional<kvx::TextLanguage> session) {
    return session.value_or(kvx::TextLanguage::Eng);
}
inline kvx::TextLanguage ReasonLanguage(std::optional<kvx::TextLanguage> session) {
    return session.value_or(kvx::TextLanguage::Chs);
}

// A module object that answers in the session's language; told once, when the session opens.
class TSessionLanguageAware {
public:
    virtual void SetSessionLanguage(kvx::TextLanguage language) = 0;

protected:
    ~TSessionLanguageAware() = default;
};

} // namespace appsrv
