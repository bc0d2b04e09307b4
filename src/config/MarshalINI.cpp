/*
 * Loads the client and server configurations. OpenProfile resets the shared fields, finds the
 * installation directory through the registry and picks the per-user or installation file; each
 * LoadConfig then reads that file's sections into the public fields. The file's code pages give
 * the two conversion modes, and WorkDLLPath lines are resolved against the installation directory
 * by MakeAbsolutePath. EncodeSQLSa and DecodeSQLSa turn passwords into and out of a hexadecimal
 * form with a rotation that depends on position, and the server load decodes its database
 * passwords that way.
 */
#include "config/MarshalINI.h"

#include "core/SysUtils.h"
#include "kvx/Edition.h"
#include "os/CodePage.h"
#include "os/IniFiles.h"
#include "os/Registry.h"
#include "os/SysInfo.h"
#include "support/NVOLTGeneratorU.h"

#include <cctype>
#include <memory>

using namespace rt;

namespace kvx {

// Control characters at both ends: nobody types such a password.
const char* const EmptyPasswordMarker = "\x01\x02KVX:EMPTY-PASSWORD\x02\x01";
// DecodeSQLSa returns this when the stored text cannot be decoded, a value distinct from the empty
// password.
const char* const BadPasswordMarker = "\x01\x02KVX:UNREADABLE-PASSWORD\x02\x01";

namespace {

std::string ForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Either separator counts, because it is checked on paths both before and after ForwardSlashes.
bool EndsWithDelimiter(std::string_view path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// A registry text; a value of another kind counts as missing.
std::string ReadRegText(const TRegistry& registry, const std::string& name) {
    // Any exception from the read, such as one for a value of another kind, gives an empty text.
    try {
        return registry.ReadString(name);
    } catch (const std::exception&) {
        return {};
    }
}

// What both objects read from the registry: the installation path and the profile kind. False when
// the key cannot be opened.
bool ReadMarshalKey(const char* pathValue, std::string& path, std::string& profileType) {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(MarshalRegistryKey)) return false;
        path = ReadRegText(registry, pathValue);
        // When the value is missing, profileType keeps the caller's value; OpenProfile sets that
        // to "0" beforehand.
        if (registry.ValueExists("ProfileType")) profileType = ReadRegText(registry, "ProfileType");
        registry.CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A text value of the registry key; empty when the key or the value is missing.
std::string ReadMarshalValue(const char* name) {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(MarshalRegistryKey)) return {};
        std::string value = registry.ValueExists(name) ? ReadRegText(registry, name) : std::string();
        registry.CloseKey();
        return value;
    } catch (const std::exception&) {
        return {};
    }
}

std::string SystemCodePageText() {
    const std::string acp = IntToStr(GetACP());
    // Any other system code page, such as 1252, is reported as "437".
    return acp == "936" || acp == "950" ? acp : "437";
}

void ComputeConvertModes(const std::string& ui, const std::string& db, const std::string& sys,
                         uint8_t& uiMode, uint8_t& dbMode) {
    // Worked case: ui "950" and db "936" give uiMode 2 and dbMode 2; ui "936", sys "950" and db
    // "950" give uiMode 4 and dbMode 1; any other mix gives 0.
    uiMode = ui == "950" ? 2 : (ui == "936" && sys == "950") ? 4 : 0;
    dbMode = (ui == "950" && db == "936") ? 2 : (ui == "936" && db == "950") ? 1 : 0;
}

// The file in the user's profile directory when per-user profiles are in force and it exists there,
// else the one in the installation directory.
void ChooseProfile(const std::string& installPath, const std::string& profileType, const char* fileName,
                   std::string& profileUser, std::string& profileDir, std::string& iniFileName) {
    profileDir = installPath;
    if (!profileType.empty() && profileType != "0") {
        profileUser = GetUserName();
        profileDir = installPath + "Profile/" + profileUser + "/";
    }
    iniFileName = profileDir + fileName;
    // The fallback happens even with per-user profiles when that user's file is missing, and
    // profileUser keeps the login name.
    if (!FileExists(iniFileName)) {
        profileDir = installPath;
        iniFileName = installPath + fileName;
    }
}

bool IsTrueText(const std::string& text) {
    const std::string upper = UpperCase(text);
    // Comparison is case-insensitive through UpperCase, so "yes" and "True" count; "2" or "on" do
    // not.
    return upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

// Each "name=directory" line becomes its directory, ending in "/" and resolved against base; without
// lines the default directory is used.
void ResolveWorkPaths(TStringList& paths, const std::string& base, const std::string& defaultDir) {
    if (paths.Count() == 0) {
        // base already ends in "/", so the default directory is joined without MakeAbsolutePath.
        paths.Add(base + defaultDir);
        return;
    }
    for (int i = 0; i < paths.Count(); ++i) {
        std::string dir = paths.ValueFromIndex(i);
        // Example: "Lib=pkg" with base "C:/app/" gives "pkg\" here and "C:/app/pkg/" after
        // MakeAbsolutePath, which also turns the added backslash into "/".
        if (!EndsWithDelimiter(dir)) dir += '\\';
        paths.Put(i, MakeAbsolutePath(dir, base));
    }
}

void ReadSectionLines(const TIniFile& ini, const std::string& section, TStringList& lines) {
    // Clearing first makes the list hold only the section's lines.
    lines.Clear();
    for (const std::string& line : ini.ReadSectionValues(section)) lines.Add(line);
}

} // namespace

// ---- Shared steps.

bool TMarshalIniBase::OpenProfile(const char* PathValue, std::string& InstallPath, const char* FileName) {
    ErrorId.clear();
    InstallPath.clear();
    ProfileDir.clear();
    IniFileName.clear();
    ProfileType = "0";
    ProfileUser = "Default";
    SupportCallBack = false;
    WorkDLLPaths.Clear();
    // Defaults to the file's absent code pages are set before any exit, so the modes are
    // consistent even when loading stops at the registry.
    SysCodePage = SystemCodePageText();
    ReadCodePages(SysCodePage, "936");

    if (!ReadMarshalKey(PathValue, InstallPath, ProfileType)) {
        ErrorId = ErrRegistryKeyMissing;
        return false;
    }
    // No ErrorId here: an empty installation path stops loading without a reason code.
    if (InstallPath.empty()) return false;
    InstallPath = ForwardSlashes(InstallPath);
    if (!EndsWithDelimiter(InstallPath)) InstallPath += '/';
    ChooseProfile(InstallPath, ProfileType, FileName, ProfileUser, ProfileDir, IniFileName);
    return true;
}

void TMarshalIniBase::ReadCodePages(const std::string& FileUICodePage, const std::string& FileDBCodePage) {
    UICodePage = FileUICodePage;
    DBCodePage = FileDBCodePage;
    ComputeConvertModes(UICodePage, DBCodePage, SysCodePage, UIConvertMode, DBConvertMode);
}

// ---- Client.

TMarshalIniC::TMarshalIniC() {
    LoadConfig();
}

bool TMarshalIniC::LoadConfig() {
    // Reset first so a load that stops early leaves no servers or key from an earlier load.
    Servers = Variant();
    ServerKey.clear();
    if (!OpenProfile("ClientPath", ClientPath, "MarshalC.ini")) return false;
    const TIniFile ini(IniFileName);
    Version = ini.ReadString("ProductVersion", "Version", "");
    // The UI code page defaults to the system one, the database code page to "936".
    ReadCodePages(ini.ReadString("CodePage", "UICodePage", SysCodePage),
                  ini.ReadString("CodePage", "DBCodePage", "936"));
    LangType = ini.ReadString("Client Components", "LangType", "ENG");
    SupportCallBack = IsTrueText(ini.ReadString("Server Information", "SupportCallBack", "0"));
    std::string hosts = Trim(ini.ReadString("Server Information", "ComputerName", "127.0.0.1"));
    const int port = ini.ReadInteger("Server Information", "ServerPort", 211);
    ServerKey = Trim(ini.ReadString("Server Information", "ServerKey", ""));
    // The registry value is only a fallback when the file gives no key after trimming.
    if (ServerKey.empty()) ServerKey = Trim(ReadMarshalValue("ServerKey"));
    ReadSectionLines(ini, "WorkDLLPath", WorkDLLPaths);
    if constexpr (edition::ExtendedConfiguration) {
        CreateGifBeforeSendEF = ini.ReadString("UserDefine", "CreateGifBeforeSendEF", "Y");
        AutoCheckNewMsg = ini.ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
        CheckInterval = ini.ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
        PopupMsg = ini.ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
        LoginCheck = ini.ReadString("TaskMessageCenter Setting", "LoginCheck", "0");
    }

    // The other settings are already read when this check fails, but the work paths are not
    // resolved.
    if (hosts.empty()) {
        ErrorId = ErrNoServerHost;
        return false;
    }
    // Only one trailing ";" is dropped: "a;b;" gives two hosts, "a;;" gives "a" and an empty host.
    if (hosts.back() == ';') hosts.pop_back();
    // One column per host, all sharing the one port; an empty piece is an empty host.
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t p = hosts.find(';', from);
        pieces.push_back(hosts.substr(from, p == std::string::npos ? std::string::npos : p - from));
        if (p == std::string::npos) break;
        from = p + 1;
    }
    // Bounds are inclusive: two rows and one column per piece, e.g. "h1;h2" gives a 2 by 2 array.
    Servers = VarArrayCreate({0, 1, 0, static_cast<int>(pieces.size()) - 1});
    for (size_t i = 0; i < pieces.size(); ++i) {
        Servers(0, static_cast<int>(i)) = Variant(pieces[i]);
        Servers(1, static_cast<int>(i)) = Variant(port);
    }

    ResolveWorkPaths(WorkDLLPaths, ClientPath, "C_PKG/");
    return true;
}

// ---- Server.

TMarshalIniS::TMarshalIniS() {
    LoadConfig();
}

bool TMarshalIniS::LoadConfig() {
    // Reset so a load that stops at the registry leaves no settings of an earlier load.
    DBSettings = Variant();
    DBKind = 0;
    SystemControlAddress.clear();
    OtherSystemControlAddress.clear();
    if (!OpenProfile("ServerPath", ServerPath, "MarshalS.ini")) return false;
    const TIniFile ini(IniFileName);
    Version = ini.ReadString("ProductVersion", "Version", "");
    ReadCodePages(ini.ReadString("CodePage", "UICodePage", SysCodePage),
                  ini.ReadString("CodePage", "DBCodePage", "936"));

    const std::string dbe = "DBE Setting", ctrl = "DBPasswordCtrl";
    // Bounds are inclusive, 4 rows by 8 columns; row 2 past column 3 and row 3 past column 2 are
    // not set here.
    DBSettings = VarArrayCreate({0, 3, 0, 7});
    auto text = [&](int row, int col, const std::string& section, const std::string& key, const char* def) {
        DBSettings(row, col) = Variant(ini.ReadString(section, key, def));
    };
    auto number = [&](int row, int col, const std::string& section, const std::string& key, int def) {
        DBSettings(row, col) = Variant(ini.ReadInteger(section, key, def));
    };
    text(0, 0, dbe, "MainAlias", "Vantor");
    text(0, 1, dbe, "MainUserName", "sa");
    // The main and temporary passwords are decoded; an undecodable one becomes BadPasswordMarker
    // rather than stopping the load.
    DBSettings(0, 2) = Variant(DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", "")));
    text(0, 3, dbe, "MainDBType", "MSSQL");
    text(0, 4, dbe, "MainDBName", "");
    text(0, 5, dbe, "MainServerName", "");
    number(0, 6, dbe, "MainConnectionTimeOut", 300);
    number(0, 7, dbe, "MainCommandTimeOut", 3000);
    text(1, 0, dbe, "TempAlias", "VantorTemp");
    text(1, 1, dbe, "TempUserName", "sa");
    DBSettings(1, 2) = Variant(DecodeSQLSa(ini.ReadString(dbe, "TempPassword", "")));
    text(1, 3, dbe, "TempDBType", "PARADOX");
    text(1, 4, dbe, "TempDBName", "");
    text(1, 5, dbe, "TempDriverName", "PostgreSQL");
    number(1, 6, dbe, "TempConnectionTimeOut", 300);
    number(1, 7, dbe, "TempCommandTimeOut", 3000);
    DBSettings(2, 0) = Variant(Trim(ini.ReadString(ctrl, "ComputerName", "")));
    number(2, 1, ctrl, "ServerPort", 211);
    number(2, 2, ctrl, "ClientSocketPort", 1024);
    // This cell belongs to the password-control row but is read from the DBE section.
    text(2, 3, dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
    text(3, 0, dbe, "EctAlias", "EDIDATA");
    text(3, 1, dbe, "EctUserName", "sa");
    text(3, 2, dbe, "EctPassword", ""); // taken as written

    const std::string mainServer = DBSettings(0, 5).AsString();
    if constexpr (edition::ExtendedConfiguration) {
        SystemControlAddress = ini.ReadString(dbe, "SystemControlAddress", "");
        // A blank or all-space address falls back to the main server name; a non-blank one is kept
        // untrimmed.
        if (Trim(SystemControlAddress).empty()) SystemControlAddress = mainServer;
        OtherSystemControlAddress = ini.ReadString(dbe, "OtherSystemControlAddress", "");
        if (Trim(OtherSystemControlAddress).empty()) OtherSystemControlAddress = mainServer;
    }

    const std::string mainType = DBSettings(0, 3).AsString();
    // SameText ignores case, so "oracle" gives 1 and "db2" gives 2.
    DBKind = SameText(mainType, "ORACLE") ? 1 : SameText(mainType, "DB2") ? 2 : 0;
    // Unlike the client, the server reads this flag from the password-control section.
    SupportCallBack = IsTrueText(ini.ReadString(ctrl, "SupportCallBack", "0"));
    ReadSectionLines(ini, "WorkDLLPath", WorkDLLPaths);
    ResolveWorkPaths(WorkDLLPaths, ServerPath, "S_PKG/");
    return true;
}

void TMarshalIniS::GetWorkDLLPaths(TStrings& List) const {
    // Assign replaces the list's lines with copies of the resolved directories.
    List.Assign(WorkDLLPaths);
}

// ---- Paths and passwords.

std::string MakeAbsolutePath(std::string_view Path, std::string_view Base) {
    // A drive letter followed by ":" marks an absolute Windows path, as in "D:\lib".
    const bool drive =
        Path.size() >= 2 && std::isalpha(static_cast<unsigned char>(Path[0])) && Path[1] == ':';
    const bool share =
        Path.size() >= 2 && (Path[0] == '\\' || Path[0] == '/') && (Path[1] == '\\' || Path[1] == '/');
    // Examples: "D:\lib" gives "D:/lib", "\\host\x" gives "//host/x", and "/opt/x" is kept.
    if (drive || share || (!Path.empty() && Path[0] == '/')) return ForwardSlashes(std::string(Path));
    // Only one leading backslash is dropped: with base "C:/app/", "\pkg\" gives "C:/app/pkg/".
    if (!Path.empty() && Path[0] == '\\') Path.remove_prefix(1);
    return ForwardSlashes(std::string(Base) + std::string(Path));
}

namespace {

unsigned char RotateRight(unsigned char b, int n) {
    // The count is taken modulo 8, so rotating by 8 or 0 returns the byte unchanged.
    n &= 7;
    return n == 0 ? b : static_cast<unsigned char>((b >> n) | (b << (8 - n)));
}

unsigned char RotateLeft(unsigned char b, int n) {
    n &= 7;
    return n == 0 ? b : static_cast<unsigned char>((b << n) | (b >> (8 - n)));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Any other character gives -1, which DecodeSQLSa turns into a conversion error.
    return -1;
}

} // namespace

std::string EncodeSQLSa(std::string_view Password) {
    // Characters are the bytes of the password in the system code page, as stored files hold them.
    const std::string bytes =
        Utf8ToCodePage(Password.empty() ? std::string_view(EmptyPasswordMarker) : Password, GetACP());
    static const char digits[] = "0123456789abcdef";
    std::string stored;
    stored.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The 0-based index i is rotated by (i + 1) mod 8, which is the 1-based position. Example:
        // byte 0x81 at the first position becomes 0xC0, stored as "c0".
        const unsigned char b =
            RotateRight(static_cast<unsigned char>(bytes[i]), static_cast<int>((i + 1) % 8));
        stored += digits[b >> 4];
        stored += digits[b & 15];
    }
    return stored;
}

std::string DecodeSQLSa(std::string_view Stored) {
    try {
        std::string bytes;
        // i is the 1-based pair number; an odd final character never forms a pair and is skipped.
        for (size_t i = 1; 2 * i <= Stored.size(); ++i) {
            const int hi = HexDigit(Stored[2 * i - 2]), lo = HexDigit(Stored[2 * i - 1]);
            if (hi < 0 || lo < 0)
                throw EConvertError("'" + std::string(Stored.substr(2 * i - 2, 2)) +
                                    "' is not a valid hexadecimal byte");
            // Rotating left by the same count undoes EncodeSQLSa: "c0" at pair 1 gives 0xC0
            // rotated left 1, which is 0x81.
            bytes += static_cast<char>(
                RotateLeft(static_cast<unsigned char>(hi * 16 + lo), static_cast<int>(i % 8)));
        }
        const std::string password = CodePageToUtf8(bytes, GetACP());
        // A decoded marker means the password was stored empty.
        return password == EmptyPasswordMarker ? std::string() : password;
    } catch (const Exception& e) {
        ReportError(&e, EncodeSQLSa("DecodeSQLSa"), "解析 Sa 时发生错误!");
        // Every decoding failure ends here after being reported, including a non-hexadecimal pair.
        return BadPasswordMarker;
    }
}

} // namespace kvx
