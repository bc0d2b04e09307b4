/*
 * Parses a session script's text into a tree of commands, and turns the enum values it names back
 * into words. Parser reads the text line by line, checks each line for NUL and valid UTF-8, and
 * has LineReader split it into tokens. The first word picks the verb from kVerbs, and an ArgReader
 * walks the remaining tokens while ParseArguments fills the ScriptCommand fields that verb uses.
 * modal and on-modal open a nested block that is read recursively up to its "end". Every problem
 * is raised as ScriptError with the file and line, and the name tables serve both parsing and
 * ControllerOpName, DialogButtonName and KeyStrokeName.
 */
#include "HostScript.h"

#include "HostJobs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace kvx::host {
namespace {

// Deepest nesting of arrays in one value. Each "[" raises the depth by one starting from 1, so 32
// nested arrays parse and a 33rd fails.
constexpr int kMaxArrayDepth = 32;
// Deepest nesting of modal and on-modal blocks. The top level is depth 0, so eight blocks can sit
// inside one another and a ninth fails.
constexpr int kMaxBlockDepth = 8;

// ---- names -----------------------------------------------------------------------------------------

struct OpName {
    const char* Name;
    ControllerOp Op;
};
// Controller operation names for "call", matched without regard to case when parsing and searched
// by value in ControllerOpName. An operation left out here can neither be called from a script nor
// named in output.
constexpr std::array kOps{
    OpName{"GetVersion", ControllerOp::GetVersion},   OpName{"GetVisible", ControllerOp::GetVisible},
    OpName{"SetVisible", ControllerOp::SetVisible},   OpName{"GetHandle", ControllerOp::GetHandle},
    OpName{"CreateForm", ControllerOp::CreateForm},   OpName{"Execute", ControllerOp::Execute},
    OpName{"Notify", ControllerOp::Notify},           OpName{"ShowModal", ControllerOp::ShowModal},
    OpName{"FreeForm", ControllerOp::FreeForm},       OpName{"GetInfo", ControllerOp::GetInfo},
    OpName{"IsFormFreed", ControllerOp::IsFormFreed},
};

struct ButtonName {
    const char* Name;
    DialogButton Button;
};
// Button names for "answer", matched without regard to case. DialogButtonName gives "none" for a
// button not listed here.
constexpr std::array kButtons{
    ButtonName{"ok", DialogButton::Ok},           ButtonName{"cancel", DialogButton::Cancel},
    ButtonName{"abort", DialogButton::Abort},     ButtonName{"retry", DialogButton::Retry},
    ButtonName{"ignore", DialogButton::Ignore},   ButtonName{"yes", DialogButton::Yes},
    ButtonName{"no", DialogButton::No},           ButtonName{"all", DialogButton::All},
    ButtonName{"notoall", DialogButton::NoToAll}, ButtonName{"yestoall", DialogButton::YesToAll},
};

// Only the keys with no single-character name are listed in kKeys. Letters, digits and F1 to F12
// are worked out in ParseKeyName, so they need no entries.
struct KeyName {
    const char* Name;
    uint16_t Code;
};
// The platform's virtual-key codes of the keys a session presses by name.
constexpr std::array kKeys{
    KeyName{"Backspace", 0x08}, KeyName{"Tab", 0x09},    KeyName{"Enter", 0x0D},    KeyName{"Esc", 0x1B},
    KeyName{"Space", 0x20},     KeyName{"PageUp", 0x21}, KeyName{"PageDown", 0x22}, KeyName{"End", 0x23},
    KeyName{"Home", 0x24},      KeyName{"Left", 0x25},   KeyName{"Up", 0x26},       KeyName{"Right", 0x27},
    KeyName{"Down", 0x28},      KeyName{"Insert", 0x2D}, KeyName{"Delete", 0x2E},
};

// Compares byte by byte, folding case with tolower, and strings of different lengths never match.
// The cast to unsigned char is needed because bytes from 80 to FF are negative as char, and
// tolower is only defined for unsigned char values and EOF.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Tries three forms in turn and leaves code untouched when none fits. First a table name in any
// case ("enter" gives 0x0D). Then one letter or digit, which gives its upper-case character code,
// so "a" and "A" both give 'A'. Then F followed by 1 to 12, which gives 0x6F plus the number, so
// "F5" gives 0x74 and "f12" gives 0x7B.
bool ParseKeyName(std::string_view name, uint16_t& code) {
    for (const auto& k : kKeys)
        if (EqualsNoCase(name, k.Name)) {
            code = k.Code;
            return true;
        }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        code = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(name[0])));
        return true;
    }
    // The length limit allows one or two digits after the F. The range check below still rejects
    // "F0" and "F13".
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        // Requiring end to reach the name's end rejects trailing characters such as "F1x".
        if (ec == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 12) {
            code = static_cast<uint16_t>(0x6F + n);
            return true;
        }
    }
    return false;
}

// ---- tokens ----------------------------------------------------------------------------------------

enum class Tok { Word, Text, WideText, Open, Close, Comma };

// Text holds the word as written, the decoded content of a quoted text, or the punctuation
// character itself. It is what error messages quote.
struct Token {
    Tok Kind;
    std::string Text;
};

// Walks the line one encoded character at a time and accepts only well-formed sequences. A stray
// continuation byte (80 to BF) or a lead byte F8 or above fails the lead-byte tests. For example,
// C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and so is accepted.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the line is rejected before its continuation bytes are
        // read.
        if (i + static_cast<size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Minimum code point for each sequence length. This rejects overlong forms such as C0 80,
        // which decodes to 0, below 0x80. Code points past 0x10FFFF and UTF-16 surrogates are
        // rejected as well.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Splits one line into tokens and raises ScriptError for its file and line. FFile is held by
// reference, so the name must outlive the reader; in Block it is Parser's own member.
class LineReader {
public:
    LineReader(const std::string& file, int line) : FFile(file), FLine(line) {}

    [[noreturn]] void Fail(const std::string& message) const { throw ScriptError(FFile, FLine, message); }

    // Blanks separate tokens, "#" outside quotes ends the line, and brackets and commas are tokens
    // of their own. For example, set Edit1 [1, "a b"] # note gives Word set, Word Edit1, Open,
    // Word 1, Comma, Text "a b", Close.
    std::vector<Token> Tokenize(std::string_view s) const {
        std::vector<Token> tokens;
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '[') {
                tokens.push_back({Tok::Open, "["});
                ++i;
            } else if (c == ']') {
                tokens.push_back({Tok::Close, "]"});
                ++i;
            } else if (c == ',') {
                tokens.push_back({Tok::Comma, ","});
                ++i;
            } else if (c == '"') {
                tokens.push_back({Tok::Text, ReadText(s, i)});
            } else if ((c == 'w' || c == 'W') && i + 1 < s.size() && s[i + 1] == '"') {
                ++i;
                tokens.push_back({Tok::WideText, ReadText(s, i)});
            } else {
                const size_t start = i;
                while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '[' && s[i] != ']' &&
                       s[i] != ',') {
                    // A quote in the middle of a word fails rather than ending the word, so a text
                    // can never be glued to a word.
                    if (s[i] == '"') Fail("a quotation mark inside a word; put the whole text in quotes");
                    ++i;
                }
                tokens.push_back({Tok::Word, std::string(s.substr(start, i - start))});
            }
        }
        return tokens;
    }

private:
    // Reads a quoted text starting at s[i] == '"'; leaves i after the closing quote.
    std::string ReadText(std::string_view s, size_t& i) const {
        std::string out;
        ++i;
        while (i < s.size()) {
            const char c = s[i++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and fails as a text without its
            // closing quote.
            if (i >= s.size()) break;
            const char e = s[i++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                int value = 0;
                if (i + 2 > s.size()) Fail("\\x needs two hexadecimal digits");
                auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + 2, value, 16);
                if (ec != std::errc() || end != s.data() + i + 2) Fail("\\x needs two hexadecimal digits");
                // Bytes from 80 to FF are refused so that an escape cannot put a lone byte into a
                // line that has already passed the UTF-8 check in Block.
                if (value >= 0x80) Fail("\\x escapes stand for ASCII characters only (00 to 7F)");
                out += static_cast<char>(value);
                i += 2;
                break;
            }
            default:
                Fail(std::string("unknown escape \\") + e + " in a text");
            }
        }
        Fail("text without its closing quotation mark");
    }

    // A reference: see the class comment.
    const std::string& FFile;
    int FLine;
};

// ---- values ----------------------------------------------------------------------------------------

class ArgReader {
public:
    // Consumes the tokens after the verb strictly left to right. Every failure is prefixed with
    // the verb, so a set line with nothing after its path reports "set: missing value".
    ArgReader(const LineReader& line, std::vector<Token> tokens, std::string verb)
        : FLine(line), FTokens(std::move(tokens)), FVerb(std::move(verb)) {}

    [[noreturn]] void Fail(const std::string& message) const { FLine.Fail(FVerb + ": " + message); }

    bool AtEnd() const { return FPos >= FTokens.size(); }
    // Called once, after a verb's arguments are read, so any leftover token fails instead of being
    // ignored.
    void ExpectEnd() const {
        if (!AtEnd()) Fail("unexpected \"" + FTokens[FPos].Text + "\" after the arguments");
    }

    // A word or a text (paths, names, texts).
    std::string Name(const char* what) {
        // Accepts a word or a plain quoted text, but not a wide text. The token is consumed before
        // the empty check, which only a quoted "" can trip.
        if (AtEnd()) Fail(std::string("missing ") + what);
        const Token& t = FTokens[FPos];
        if (t.Kind != Tok::Word && t.Kind != Tok::Text)
            Fail(std::string("expected ") + what + ", got \"" + t.Text + "\"");
        ++FPos;
        if (t.Text.empty()) Fail(std::string("empty ") + what);
        return t.Text;
    }

    // A wide text is accepted too and comes back as its UTF-8 content, without its wide mark. An
    // empty text is allowed.
    std::string Text(const char* what) {
        if (AtEnd()) Fail(std::string("missing ") + what);
        const Token& t = FTokens[FPos];
        if (t.Kind != Tok::Text && t.Kind != Tok::WideText)
            Fail(std::string("expected ") + what + " in quotation marks, got \"" + t.Text + "\"");
        ++FPos;
        return t.Text;
    }

    // Accepts only unquoted words, so "on" in quotes is not taken for on.
    std::string Word(const char* what) {
        if (AtEnd()) Fail(std::string("missing ") + what);
        const Token& t = FTokens[FPos];
        if (t.Kind != Tok::Word) Fail(std::string("expected ") + what + ", got \"" + t.Text + "\"");
        ++FPos;
        return t.Text;
    }

    // Looks at the next token without consuming it, ignoring case. Used where an argument may be
    // either a keyword or something else.
    bool PeekWord(std::string_view word) const {
        return !AtEnd() && FTokens[FPos].Kind == Tok::Word && EqualsNoCase(FTokens[FPos].Text, word);
    }
    bool PeekText() const {
        return !AtEnd() && (FTokens[FPos].Kind == Tok::Text || FTokens[FPos].Kind == Tok::WideText);
    }

    // Either word may be written in any case, and anything else fails.
    bool OnOff() {
        const std::string w = Word("on or off");
        if (EqualsNoCase(w, "on")) return true;
        if (EqualsNoCase(w, "off")) return false;
        Fail("expected on or off, got \"" + w + "\"");
    }

    bool Boolean() {
        const std::string w = Word("true or false");
        if (EqualsNoCase(w, "true")) return true;
        if (EqualsNoCase(w, "false")) return false;
        Fail("expected true or false, got \"" + w + "\"");
    }

    // Parses a decimal int with from_chars. A leading "+", a fraction or anything past int's range
    // fails; for example, "3000000000" fails here although Value would accept it.
    int Integer(const char* what) {
        const std::string w = Word(what);
        int value = 0;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
        if (ec != std::errc() || end != w.data() + w.size())
            Fail(std::string("expected ") + what + " (a 32-bit integer), got \"" + w + "\"");
        return value;
    }

    // Reads one value of any kind. depth counts the arrays already open around it and is passed on
    // so nested arrays are limited.
    rt::Variant Value(int depth = 0) {
        if (AtEnd()) Fail("missing value");
        const Token& t = FTokens[FPos++];
        switch (t.Kind) {
        case Tok::Text:
            return rt::Variant(t.Text);
        case Tok::WideText:
            // A wide text becomes a UTF-16 string value rather than a UTF-8 one.
            return rt::Variant(rt::Utf8ToUtf16(t.Text));
        case Tok::Word:
            return WordValue(t.Text);
        case Tok::Open:
            return ArrayValue(depth + 1);
        default:
            Fail("expected a value, got \"" + t.Text + "\"");
        }
    }

private:
    // Called after the opening "[" has been consumed.
    rt::Variant ArrayValue(int depth) {
        if (depth > kMaxArrayDepth) Fail("arrays nested deeper than " + std::to_string(kMaxArrayDepth));
        std::vector<rt::Variant> items;
        // "[]" gives an array with bounds 0 to -1, that is, with no elements.
        if (!AtEnd() && FTokens[FPos].Kind == Tok::Close) {
            ++FPos;
            return rt::VarArrayCreate({0, -1});
        }
        // Reads a value, then requires "," or "]". A trailing comma, as in [1,], fails in Value
        // with expected a value, got "]".
        for (;;) {
            items.push_back(Value(depth));
            if (AtEnd()) Fail("array without its closing ]");
            const Token& t = FTokens[FPos++];
            if (t.Kind == Tok::Close) break;
            if (t.Kind != Tok::Comma) Fail("expected , or ] in an array, got \"" + t.Text + "\"");
        }
        return rt::VarArrayOf(items);
    }

    // Checks in a fixed order: the keywords true, false, null and empty (any case), then
    // date(...), then numbers. Any other word is an error, so texts must be quoted.
    rt::Variant WordValue(const std::string& w) {
        if (EqualsNoCase(w, "true")) return rt::Variant(true);
        if (EqualsNoCase(w, "false")) return rt::Variant(false);
        if (EqualsNoCase(w, "null")) return rt::Null();
        if (EqualsNoCase(w, "empty")) return rt::Variant();
        // The size check leaves at least one character between the parentheses. For example,
        // date(45000.5) becomes a TDateTime with serial 45000.5, and a non-finite or malformed
        // serial fails.
        if (w.size() > 6 && EqualsNoCase(std::string_view(w).substr(0, 5), "date(") && w.back() == ')') {
            double serial = 0;
            if (!ParseDouble(std::string_view(w).substr(5, w.size() - 6), serial))
                Fail("bad date \"" + w + "\"");
            return rt::Variant(rt::TDateTime(serial));
        }
        // A word is treated as numeric if it starts with a digit, or with a sign followed by more.
        // A lone "-" therefore falls through to "is not a value", while "-x" fails as a bad
        // number.
        const bool looksNumeric = !w.empty() && (std::isdigit(static_cast<unsigned char>(w[0])) ||
                                                 ((w[0] == '-' || w[0] == '+') && w.size() > 1));
        if (looksNumeric) {
            // A leading "+" is skipped because from_chars does not accept it, so "+5" parses as 5.
            const char* begin = w.data() + (w[0] == '+' ? 1 : 0);
            const char* end = w.data() + w.size();
            // The presence of ".", "e" or "E" decides between integer and floating parsing. For
            // example, "12" gives an int, "3000000000" gives a long long, and "1e3" gives the
            // double 1000.
            if (w.find_first_of(".eE") == std::string::npos) {
                long long value = 0;
                auto [p, ec] = std::from_chars(begin, end, value);
                // An integer beyond long long fails as out of range rather than being read as a
                // double.
                if (ec == std::errc::result_out_of_range) Fail("integer out of range \"" + w + "\"");
                if (ec == std::errc() && p == end) {
                    // Values that fit are narrowed to int, so small numbers compare as ints.
                    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                        return rt::Variant(static_cast<int>(value));
                    return rt::Variant(value);
                }
            } else {
                double value = 0;
                if (ParseDouble(std::string_view(begin, static_cast<size_t>(end - begin)), value))
                    return rt::Variant(value);
            }
            Fail("bad number \"" + w + "\"");
        }
        Fail("\"" + w + "\" is not a value (texts go in quotation marks)");
    }

    // Succeeds only when the whole text is consumed and the result is finite. Trailing characters
    // and values out of double's range fail.
    static bool ParseDouble(std::string_view s, double& value) {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        return ec == std::errc() && p == s.data() + s.size() && std::isfinite(value);
    }

    const LineReader& FLine;
    std::vector<Token> FTokens;
    std::string FVerb;
    // The index of the next unread token. It never moves back.
    size_t FPos = 0;
};

// ---- commands --------------------------------------------------------------------------------------

struct VerbName {
    const char* Name;
    Verb Kind;
};
// Unlike every other name table, verbs are matched exactly, so a verb must be written in lower
// case.
constexpr std::array kVerbs{
    VerbName{"load", Verb::Load},         VerbName{"free", Verb::Free},
    VerbName{"hostapp", Verb::HostApp},   VerbName{"events", Verb::Events},
    VerbName{"params", Verb::Params},     VerbName{"call", Verb::Call},
    VerbName{"modal", Verb::Modal},       VerbName{"on-modal", Verb::OnModal},
    VerbName{"focus", Verb::Focus},       VerbName{"set", Verb::Set},
    VerbName{"type", Verb::Type},         VerbName{"key", Verb::Key},
    VerbName{"click", Verb::Click},       VerbName{"check", Verb::Check},
    VerbName{"choose", Verb::Choose},     VerbName{"close", Verb::Close},
    VerbName{"process", Verb::Process},   VerbName{"answer", Verb::Answer},
    VerbName{"lookup", Verb::Lookup},     VerbName{"expect", Verb::Expect},
    VerbName{"echo", Verb::Echo},         VerbName{"show", Verb::Show},
    VerbName{"dblclick", Verb::DblClick}, VerbName{"menu", Verb::Menu},
    VerbName{"rename", Verb::Rename},     VerbName{"cell", Verb::Cell},
    VerbName{"button", Verb::Button},     VerbName{"picture", Verb::Picture},
    VerbName{"messages", Verb::Messages}, VerbName{"jobs", Verb::Jobs},
    VerbName{"job-runs", Verb::JobRuns},  VerbName{"job", Verb::Job},
};

// Splits the spec at each "+". Every part but the last must be Shift, Ctrl or Alt, in any order
// and any case, and the last part is the key. For example, Ctrl+Shift+F5 gives Ctrl and Shift with
// key 0x74, and "Ctrl+" fails with unknown key "".
KeyStroke ParseKeys(ArgReader& args) {
    const std::string spec = args.Name("key");
    KeyStroke keys;
    size_t start = 0;
    for (;;) {
        const size_t plus = spec.find('+', start);
        const std::string part =
            spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) {
            if (!ParseKeyName(part, keys.Key)) args.Fail("unknown key \"" + part + "\"");
            return keys;
        }
        if (EqualsNoCase(part, "Shift"))
            keys.Shift = true;
        else if (EqualsNoCase(part, "Ctrl"))
            keys.Ctrl = true;
        else if (EqualsNoCase(part, "Alt"))
            keys.Alt = true;
        else
            args.Fail("unknown shift key \"" + part + "\" (Shift, Ctrl or Alt)");
        start = plus + 1;
    }
}

// Looks the operation name up without regard to case, then reads the arguments only some
// operations take. SetVisible takes a boolean, Execute a value, and Notify an integer kind
// followed by a value. The others take none, which ExpectEnd in ParseArguments enforces.
void ParseCall(ArgReader& args, ScriptCommand& cmd) {
    const std::string name = args.Word("operation");
    auto it =
        std::find_if(kOps.begin(), kOps.end(), [&](const OpName& o) { return EqualsNoCase(o.Name, name); });
    if (it == kOps.end()) args.Fail("unknown controller operation \"" + name + "\"");
    cmd.Op = it->Op;
    switch (cmd.Op) {
    case ControllerOp::SetVisible:
        cmd.Flag = args.Boolean();
        break;
    case ControllerOp::Execute:
        cmd.Value = args.Value();
        break;
    case ControllerOp::Notify:
        cmd.Number = args.Integer("kind");
        cmd.Value = args.Value();
        break;
    default:
        break;
    }
}

// For "event" and "dialog", the word none sets Flag in place of an event code or dialog text, so
// Flag tells the two forms apart.
void ParseExpect(ArgReader& args, ScriptCommand& cmd) {
    const std::string what =
        args.Word("what to expect (event, return, out, code, data, dialog, text, error)");
    if (EqualsNoCase(what, "event")) {
        cmd.Expect = ExpectKind::Event;
        if (args.PeekWord("none")) {
            args.Word("none");
            cmd.Flag = true;
        } else {
            cmd.Number = args.Integer("event code");
        }
    } else if (EqualsNoCase(what, "return")) {
        cmd.Expect = ExpectKind::Return;
        cmd.Value = args.Value();
    } else if (EqualsNoCase(what, "out")) {
        cmd.Expect = ExpectKind::Out;
        cmd.Value = args.Value();
    } else if (EqualsNoCase(what, "code")) {
        cmd.Expect = ExpectKind::Code;
        cmd.Number = args.Integer("result code");
    } else if (EqualsNoCase(what, "data")) {
        cmd.Expect = ExpectKind::Data;
        cmd.Value = args.Value();
    } else if (EqualsNoCase(what, "dialog")) {
        cmd.Expect = ExpectKind::Dialog;
        if (args.PeekWord("none")) {
            args.Word("none");
            cmd.Flag = true;
        } else {
            cmd.Text = args.Text("dialog text");
        }
    } else if (EqualsNoCase(what, "text")) {
        cmd.Expect = ExpectKind::Text;
        cmd.Path = args.Name("control path");
        cmd.Text = args.Text("control text");
    } else if (EqualsNoCase(what, "error")) {
        cmd.Expect = ExpectKind::Error;
        cmd.Text = args.Text("error text");
    } else {
        args.Fail("cannot expect \"" + what + "\" (event, return, out, code, data, dialog, text, error)");
    }
}

// ScriptCommand's fields are shared by all verbs, and their meaning depends on the verb. For
// example, echo keeps its text in Path, and job keeps its action in Number. Every verb ends with
// ExpectEnd, so extra arguments always fail.
void ParseArguments(ArgReader& args, ScriptCommand& cmd) {
    switch (cmd.Kind) {
    case Verb::Load:
        cmd.Path = args.Name("module path");
        break;
    case Verb::Free:
    case Verb::Modal:
    case Verb::Process:
        break;
    case Verb::HostApp:
    case Verb::Events:
        cmd.Flag = args.OnOff();
        break;
    // Takes zero or more values, so a params line without values is allowed.
    case Verb::Params:
        while (!args.AtEnd()) cmd.Values.push_back(args.Value());
        break;
    case Verb::Call:
        ParseCall(args, cmd);
        break;
    case Verb::OnModal:
        cmd.Path = args.Word("form class");
        break;
    case Verb::Focus:
    case Verb::Click:
    case Verb::Close:
    case Verb::Show:
    case Verb::DblClick:
    case Verb::Menu:
    case Verb::Button:
        cmd.Path = args.Name("control path");
        break;
    case Verb::Cell:
        cmd.Path = args.Name("grid path");
        cmd.Number = args.Integer("column");
        cmd.Row = args.Integer("row");
        // Both numbers are read before either is checked, so a negative column or row fails only
        // after both have been parsed.
        if (cmd.Number < 0 || cmd.Row < 0) args.Fail("a cell's column and row are 0 or more");
        break;
    case Verb::Picture:
        cmd.Path = args.Name("form path");
        cmd.Text = args.Text("picture file");
        break;
    case Verb::Rename:
        cmd.Path = args.Name("control path");
        cmd.Number = args.Integer("item index");
        if (cmd.Number < 0) args.Fail("an item index is 0 or more");
        cmd.Text = args.Text("new caption");
        break;
    case Verb::Set:
        cmd.Path = args.Name("control path");
        cmd.Value = args.Value();
        break;
    case Verb::Type:
        cmd.Path = args.Name("control path");
        cmd.Text = args.Text("text to type");
        break;
    case Verb::Key:
        cmd.Path = args.Name("control path");
        cmd.Keys = ParseKeys(args);
        break;
    case Verb::Check:
        cmd.Path = args.Name("control path");
        cmd.Flag = args.Boolean();
        break;
    case Verb::Choose:
        cmd.Path = args.Name("control path");
        // A quoted item names the entry by text. Otherwise an index is read and Flag is set to
        // mark that Number, not Text, is to be used.
        if (args.PeekText()) {
            cmd.Text = args.Text("item");
        } else {
            cmd.Number = args.Integer("item index");
            if (cmd.Number < 0) args.Fail("an item index is 0 or more");
            cmd.Flag = true;
        }
        break;
    case Verb::Answer: {
        const std::string name = args.Word("button");
        auto it = std::find_if(kButtons.begin(), kButtons.end(),
                               [&](const ButtonName& b) { return EqualsNoCase(b.Name, name); });
        if (it == kButtons.end()) args.Fail("unknown button \"" + name + "\"");
        // Number carries the button's enum value, found without regard to case.
        cmd.Number = static_cast<int>(it->Button);
        break;
    }
    case Verb::Lookup:
        cmd.Value = args.Value();
        break;
    case Verb::Expect:
        ParseExpect(args, cmd);
        break;
    case Verb::Echo:
        cmd.Path = args.Text("text");
        break;
    case Verb::Messages:
        cmd.Path = args.Name("user id");
        break;
    case Verb::Jobs:
        cmd.Path = args.Name("user id");
        if (!args.AtEnd()) {
            // The optional word must be exactly lower-case all. Any other word, or a quoted text,
            // fails.
            if (args.Word("all") != "all") args.Fail("expected all after the user id");
            cmd.Flag = true;
        }
        break;
    case Verb::JobRuns:
        cmd.Path = args.Name("user id");
        cmd.Text = args.Name("request number");
        break;
    case Verb::Job: {
        const std::string action = args.Word("action");
        const auto known = JobActionOf(action);
        if (!known) args.Fail("unknown job action \"" + action + "\" (pause, resume, cancel or run-now)");
        // Number carries the JobAction value, and the action word comes before the user id and
        // request number.
        cmd.Number = static_cast<int>(*known);
        cmd.Path = args.Name("user id");
        cmd.Text = args.Name("request number");
        break;
    }
    }
    args.ExpectEnd();
}

// FText is a view, not a copy, so the parsed text must stay alive while Run works; ParseScript
// parses within the one call.
class Parser {
public:
    Parser(std::string_view text, std::string file) : FText(text), FFile(std::move(file)) {}

    // The top-level block has depth 0, so it runs to the end of the text and accepts no "end".
    Script Run() {
        Script script;
        script.File = FFile;
        int openLine = 0;
        script.Commands = Block(0, openLine);
        return script;
    }

private:
    // Reads commands up to "end" (inside a block) or the end of the text (at the top).
    std::vector<ScriptCommand> Block(int depth, int openLine) {
        // Each non-empty line becomes one command. modal and on-modal recurse for their body, so
        // the commands form a tree, and a nested call returns at its "end" line.
        std::vector<ScriptCommand> commands;
        std::string_view line;
        while (NextLine(line)) {
            LineReader reader(FFile, FLineNo);
            // A separate NUL check is needed because ValidUtf8 accepts 00 as a one-byte character.
            if (line.find('\0') != std::string_view::npos) reader.Fail("the line holds a NUL character");
            if (!ValidUtf8(line)) reader.Fail("the line is not valid UTF-8");
            std::vector<Token> tokens = reader.Tokenize(line);
            // Blank and comment-only lines give no tokens and are skipped, but NextLine has still
            // counted them, so line numbers match the file.
            if (tokens.empty()) continue;
            if (tokens[0].Kind != Tok::Word) reader.Fail("a line starts with a command word");
            const std::string verb = tokens[0].Text;
            // "end" is matched exactly. At the top level it fails, and in a block it returns that
            // block's commands to the caller.
            if (verb == "end") {
                if (depth == 0) reader.Fail("end without modal or on-modal");
                if (tokens.size() > 1) reader.Fail("end takes no arguments");
                return commands;
            }
            auto it =
                std::find_if(kVerbs.begin(), kVerbs.end(), [&](const VerbName& v) { return verb == v.Name; });
            if (it == kVerbs.end()) reader.Fail("unknown command \"" + verb + "\"");
            ScriptCommand cmd;
            cmd.Line = FLineNo;
            cmd.Kind = it->Kind;
            // The verb itself is left out of the arguments; it is passed on only for error
            // messages.
            ArgReader args(reader, std::vector<Token>(tokens.begin() + 1, tokens.end()), verb);
            ParseArguments(args, cmd);
            // A block's own arguments are parsed first, and its body follows on the next lines.
            // The opening line is passed on so that a missing "end" is reported at the line that
            // opened the block.
            if (cmd.Kind == Verb::Modal || cmd.Kind == Verb::OnModal) {
                if (depth + 1 > kMaxBlockDepth)
                    reader.Fail("blocks nested deeper than " + std::to_string(kMaxBlockDepth));
                cmd.Body = Block(depth + 1, FLineNo);
            }
            commands.push_back(std::move(cmd));
        }
        // Running out of text inside a block fails at the line of the modal or on-modal that
        // opened it.
        if (depth > 0) throw ScriptError(FFile, openLine, "block without its end");
        return commands;
    }

    bool NextLine(std::string_view& line) {
        if (FPos >= FText.size()) return false;
        size_t end = FText.find('\n', FPos);
        if (end == std::string_view::npos) end = FText.size();
        line = FText.substr(FPos, end - FPos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        FPos = end + 1;
        ++FLineNo;
        return true;
    }

    std::string_view FText;
    std::string FFile;
    size_t FPos = 0;
    int FLineNo = 0;
};

} // namespace

// Errors come out as ScriptError; file is used only to name the source in them.
Script ParseScript(std::string_view text, const std::string& file) {
    return Parser(text, file).Run();
}

Script LoadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(path, 0, "cannot read the script");
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseScript(ss.str(), path);
}

// Gives "?" for an operation missing from kOps.
const char* ControllerOpName(ControllerOp op) {
    for (const auto& o : kOps)
        if (o.Op == op) return o.Name;
    return "?";
}

const char* DialogButtonName(DialogButton button) {
    for (const auto& b : kButtons)
        if (b.Button == button) return b.Name;
    return "none";
}

// Modifiers are always written in the order Ctrl, Alt, Shift, whatever order the script used, so
// Shift+Ctrl+F5 is written Ctrl+Shift+F5. Table keys use their names, F1 to F12 are rebuilt from
// 0x70 to 0x7B, and any other code, such as a letter or digit, is written as its single character.
std::string KeyStrokeName(const KeyStroke& keys) {
    std::string name;
    if (keys.Ctrl) name += "Ctrl+";
    if (keys.Alt) name += "Alt+";
    if (keys.Shift) name += "Shift+";
    for (const auto& k : kKeys)
        if (k.Code == keys.Key) return name + k.Name;
    if (keys.Key >= 0x70 && keys.Key <= 0x7B) return name + "F" + std::to_string(keys.Key - 0x6F);
    return name + static_cast<char>(keys.Key);
}

} // namespace kvx::host
