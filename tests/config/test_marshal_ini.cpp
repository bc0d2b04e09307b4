// The client and server configuration readers and the stored password form.
#include "config/MarshalINI.h"

#include "core/SysUtils.h"
#include "kvx/Edition.h"
#include "os/CodePage.h"
#include "os/SysInfo.h"
#include "support/SupportTestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kvx;
using kvx::testing::ScopedACP;
using kvx::testing::ScopedMarshalKey;
using kvx::testing::TempDir;

namespace {

// Each test gets a fresh scratch folder, with TMPDIR pointed at it, and uses its "kvx/" subfolder
// as the installation. FDir is declared before FTmp, so it is built first and destroyed last. That
// order is what lets the constructor pass FDir.Path() to FTmp, and it puts TMPDIR back before the
// folder goes away.
class MarshalIniTest : public ::testing::Test {
protected:
    MarshalIniTest() : FTmp("TMPDIR", FDir.Path()) {}

    // The installation folder with its trailing slash, which is the form the readers report
    // ClientPath and ProfileDir in even when the registry value lacks the slash.
    std::string Install() const { return FDir.Path() + "kvx/"; }
    // sub puts the file in a subfolder of the installation, such as "Profile/<user>/", and must
    // end in "/" itself because it is joined directly to the file name.
    void WriteClientIni(const std::string& text, const std::string& sub = "") const {
        FDir.Write("kvx/" + sub + "MarshalC.ini", text);
    }
    // Copies the list into a vector so that one EXPECT_EQ can compare, and print on failure, the
    // whole list in order.
    std::vector<std::string> Lines(const rt::TStrings& list) const {
        std::vector<std::string> lines;
        for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
        return lines;
    }

    TempDir FDir;
    kvx::testing::ScopedEnv FTmp;
};

// With the Marshal key absent, both readers set E;000015 already in their constructors. Sys and UI
// code pages fall back to the system code page, here 950, while DB stays 936 and both conversion
// modes come out as 2.
TEST_F(MarshalIniTest, MissingRegistryKeyGivesError15AndSystemDefaults) {
    // std::nullopt removes the key entirely, which differs from a key whose paths are empty,
    // covered by the next case.
    ScopedMarshalKey key(FDir, std::nullopt);
    ScopedACP acp(950);
    TMarshalIniC client;
    EXPECT_EQ(client.ErrorId, "E;000015");
    EXPECT_FALSE(client.LoadConfig());
    EXPECT_EQ(client.ClientPath, "");
    EXPECT_EQ(client.ProfileType, "0");
    EXPECT_EQ(client.ProfileUser, "Default");
    EXPECT_EQ(client.SysCodePage, "950");
    EXPECT_EQ(client.UICodePage, "950");
    EXPECT_EQ(client.DBCodePage, "936");
    EXPECT_EQ(client.UIConvertMode, 2);
    EXPECT_EQ(client.DBConvertMode, 2);
    EXPECT_TRUE(client.Servers.IsEmpty());
    EXPECT_EQ(client.WorkDLLPaths.Count(), 0);

    TMarshalIniS server;
    EXPECT_EQ(server.ErrorId, "E;000015");
    EXPECT_TRUE(server.DBSettings.IsEmpty());
}

// The key exists but its paths are empty. LoadConfig still answers false, yet ErrorId stays "", so
// the two failures can be told apart by ErrorId alone.
TEST_F(MarshalIniTest, EmptyInstallationPathStopsWithoutAnError) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"\"\r\n\"ServerPath\"=\"\"");
    TMarshalIniC client;
    EXPECT_FALSE(client.LoadConfig());
    EXPECT_EQ(client.ErrorId, "");
    EXPECT_TRUE(client.Servers.IsEmpty());
    TMarshalIniS server;
    EXPECT_FALSE(server.LoadConfig());
    EXPECT_EQ(server.ErrorId, "");
}

TEST_F(MarshalIniTest, MissingFileTakesEveryDefault) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"" + FDir.Path() + "kvx\"");
    ScopedACP acp(1252);
    TMarshalIniC client;
    EXPECT_TRUE(client.LoadConfig());
    EXPECT_EQ(client.ErrorId, "");
    EXPECT_EQ(client.ClientPath, Install());
    EXPECT_EQ(client.ProfileDir, Install());
    EXPECT_EQ(client.IniFileName, Install() + "MarshalC.ini");
    EXPECT_EQ(client.SysCodePage, "437");
    EXPECT_EQ(client.UICodePage, "437");
    EXPECT_EQ(client.DBCodePage, "936");
    EXPECT_EQ(client.UIConvertMode, 0);
    EXPECT_EQ(client.DBConvertMode, 0);
    EXPECT_EQ(client.LangType, "ENG");
    EXPECT_EQ(client.Version, "");
    // The earlier edition does not read these keys at all.
    constexpr bool ext = kvx::edition::ExtendedConfiguration;
    EXPECT_EQ(client.CreateGifBeforeSendEF, ext ? "Y" : "");
    EXPECT_EQ(client.AutoCheckNewMsg, ext ? "1" : "");
    EXPECT_EQ(client.CheckInterval, ext ? "1" : "");
    EXPECT_EQ(client.PopupMsg, ext ? "1" : "");
    EXPECT_EQ(client.LoginCheck, ext ? "0" : "");
    EXPECT_FALSE(client.SupportCallBack);
    // Servers is indexed (field, server): field 0 is the host and field 1 the port. HighBound(2)
    // being 0 means exactly one server.
    ASSERT_EQ(client.Servers.DimCount(), 2);
    EXPECT_EQ(client.Servers.HighBound(2), 0);
    EXPECT_EQ(client.Servers(0, 0).AsString(), "127.0.0.1");
    EXPECT_EQ(client.Servers(1, 0).AsInteger(), 211);
    EXPECT_EQ(Lines(client.WorkDLLPaths), std::vector<std::string>{Install() + "C_PKG/"});
}

// Each row writes the same [CodePage] section into both MarshalC.ini and MarshalS.ini, and the
// client and server readers must agree on all five values. In the second row, system page 950 with
// UICodePage=936 and DBCodePage=950 gives UI mode 4 and DB mode 1.
TEST_F(MarshalIniTest, CodePagesAndConversionModes) {
    const struct {
        int Acp;
        const char* Section;
        const char *Sys, *Ui, *Db;
        int UiMode, DbMode;
    } cases[] = {
        {1252, "", "437", "437", "936", 0, 0},
        {950, "UICodePage=936\r\nDBCodePage=950\r\n", "950", "936", "950", 4, 1},
        {936, "UICodePage=950\r\n", "936", "950", "936", 2, 2},
        {936, "UICodePage=950\r\nDBCodePage=950\r\n", "936", "950", "950", 2, 0},
        {936, "", "936", "936", "936", 0, 0},
        {936, "DBCodePage=950\r\n", "936", "936", "950", 0, 1},
        {950, "UICodePage=437\r\n", "950", "437", "936", 0, 0},
    };
    // ClientPath and ServerPath name the same folder, so one pass writes the file each reader
    // looks for.
    ScopedMarshalKey key(FDir,
                         "\"ClientPath\"=\"" + Install() + "\"\r\n\"ServerPath\"=\"" + Install() + "\"");
    for (const auto& c : cases) {
        // Declared inside the loop, so each row's system code page is undone before the next row
        // sets its own.
        ScopedACP acp(c.Acp);
        WriteClientIni(std::string("[CodePage]\r\n") + c.Section);
        FDir.Write("kvx/MarshalS.ini", std::string("[CodePage]\r\n") + c.Section);
        TMarshalIniC client;
        TMarshalIniS server;
        // Copies the five values of each reader into a tuple so that a single set of checks covers
        // both readers.
        for (auto [sys, ui, db, uiMode, dbMode] :
             {std::tuple(client.SysCodePage, client.UICodePage, client.DBCodePage, client.UIConvertMode,
                         client.DBConvertMode),
              std::tuple(server.SysCodePage, server.UICodePage, server.DBCodePage, server.UIConvertMode,
                         server.DBConvertMode)}) {
            EXPECT_EQ(sys, c.Sys) << c.Acp << " " << c.Section;
            EXPECT_EQ(ui, c.Ui) << c.Acp << " " << c.Section;
            EXPECT_EQ(db, c.Db) << c.Acp << " " << c.Section;
            EXPECT_EQ(uiMode, c.UiMode) << c.Acp << " " << c.Section;
            EXPECT_EQ(dbMode, c.DbMode) << c.Acp << " " << c.Section;
        }
    }
}

// ComputerName splits on ";" and one ServerPort serves every host. A trailing empty part is
// dropped ("hostA;hostB;" gives two hosts), but inner empties stay ("a;;b" gives three) and a lone
// ";" gives one empty host. Blanks are trimmed around the whole value, not around each part, so
// "a; b" keeps " b".
TEST_F(MarshalIniTest, ServerHostsShareOnePort) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"" + Install() + "\"");
    const struct {
        const char* Hosts;
        std::vector<std::string> Expected;
    } cases[] = {
        {"hostA;hostB;", {"hostA", "hostB"}},
        {" hostA ", {"hostA"}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {"a; b", {"a", " b"}},
    };
    for (const auto& c : cases) {
        WriteClientIni(std::string("[Server Information]\r\nComputerName=") + c.Hosts +
                       "\r\nServerPort=300\r\n");
        TMarshalIniC client;
        EXPECT_EQ(client.ErrorId, "");
        ASSERT_EQ(client.Servers.DimCount(), 2) << c.Hosts;
        ASSERT_EQ(client.Servers.HighBound(2) + 1, static_cast<int>(c.Expected.size())) << c.Hosts;
        for (int i = 0; i < static_cast<int>(c.Expected.size()); ++i) {
            EXPECT_EQ(client.Servers(0, i).AsString(), c.Expected[static_cast<size_t>(i)]) << c.Hosts;
            EXPECT_EQ(client.Servers(1, i).AsInteger(), 300);
        }
    }
}

// A ComputerName of blanks only sets E;000016 and leaves Servers empty. The work paths are then
// left as the raw "name=value" lines, unresolved.
TEST_F(MarshalIniTest, EmptyComputerNameGivesError16AndUnresolvedWorkPaths) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"" + Install() + "\"");
    WriteClientIni("[Server Information]\r\nComputerName=  \r\n[WorkDLLPath]\r\nPkg=\\Lib\r\n");
    TMarshalIniC client;
    EXPECT_EQ(client.ErrorId, "E;000016");
    EXPECT_TRUE(client.Servers.IsEmpty());
    EXPECT_EQ(Lines(client.WorkDLLPaths), std::vector<std::string>{"Pkg=\\Lib"});
}

// Values are resolved against the installation. Backslashes become slashes and a trailing slash is
// added. A drive letter, an absolute path and a "\\\\" share are kept as they are, and an empty
// value becomes the installation itself.
TEST_F(MarshalIniTest, WorkLibraryPathsAreResolvedAgainstTheInstallation) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"" + Install() + "\"");
    WriteClientIni("[WorkDLLPath]\r\nPkg=\\Lib\r\nDrive=D:\\Lib\r\nRel=sub\\dir\\\r\nAbs=/opt/kvx/lib\r\n"
                   "Share=\\\\srv\\pkg\r\nEmpty=\r\n");
    TMarshalIniC client;
    EXPECT_EQ(Lines(client.WorkDLLPaths),
              (std::vector<std::string>{Install() + "Lib/", "D:/Lib/", Install() + "sub/dir/",
                                        "/opt/kvx/lib/", "//srv/pkg/", Install()}));
}

// Unlike the work-path list, MakeAbsolutePath adds no trailing slash ("\\\\srv\\x" gives
// "//srv/x", and "d:" stays "d:"). The slash seen on work paths is therefore added by the reader,
// not by this function.
TEST_F(MarshalIniTest, MakeAbsolutePath) {
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"\\Lib\\", "/base/Lib/"}, {"Lib\\", "/base/Lib/"},
        {"C:\\Lib\\", "C:/Lib/"},  {"\\\\srv\\x", "//srv/x"},
        {"/abs/x/", "/abs/x/"},    {"", "/base/"},
        {"\\", "/base/"},          {"d:", "d:"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeAbsolutePath(c.Path, "/base/"), c.Expected) << c.Path;
}

// With ProfileType 1 the profile user is the login name. While Profile/<user>/MarshalC.ini is
// missing, ProfileDir and IniFileName stay at the installation; once that file exists, the reader
// reads it instead.
TEST_F(MarshalIniTest, PerUserProfileFallsBackToTheInstallationFile) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"" + Install() + "\"\r\n\"ProfileType\"=\"1\"");
    const std::string user = rt::GetUserName();
    WriteClientIni("[Client Components]\r\nLangType=CHS\r\n");
    {
        TMarshalIniC client;
        EXPECT_EQ(client.ProfileType, "1");
        EXPECT_EQ(client.ProfileUser, user);
        EXPECT_EQ(client.ProfileDir, Install());
        EXPECT_EQ(client.IniFileName, Install() + "MarshalC.ini");
        EXPECT_EQ(client.LangType, "CHS");
    }
    WriteClientIni("[Client Components]\r\nLangType=CHT\r\n", "Profile/" + user + "/");
    TMarshalIniC client;
    EXPECT_EQ(client.ProfileDir, Install() + "Profile/" + user + "/");
    EXPECT_EQ(client.IniFileName, client.ProfileDir + "MarshalC.ini");
    EXPECT_EQ(client.LangType, "CHT");
}

// The server key: the file's value, else the registry key's value; blanks around it are no part of it.
TEST_F(MarshalIniTest, ServerKeyFromTheFileElseTheRegistry) {
    // Each row covers one combination of file and registry value. The file value " k3y \t" is
    // trimmed and wins over the registry, while an empty file value falls back to the registry,
    // just as a missing one does.
    const struct {
        const char* InFile;     // null: no ServerKey line
        const char* InRegistry; // null: no registry value
        const char* Expected;
    } cases[] = {
        {"k3y", nullptr, "k3y"},
        {" k3y \t", "other", "k3y"},
        {nullptr, "from-registry", "from-registry"},
        {"", "from-registry", "from-registry"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // The ServerKey registry value is added only when the row has one, so the null case has no
        // value at all rather than an empty one.
        ScopedMarshalKey key(
            FDir,
            "\"ClientPath\"=\"" + Install() + "\"" +
                (c.InRegistry ? std::string("\r\n\"ServerKey\"=\"") + c.InRegistry + "\"" : std::string()));
        // ComputerName=app1 keeps the host check from setting E;000016, so ErrorId shows only what
        // ServerKey does.
        WriteClientIni(std::string("[Server Information]\r\nComputerName=app1\r\n") +
                       (c.InFile ? std::string("ServerKey=") + c.InFile + "\r\n" : std::string()));
        TMarshalIniC client;
        EXPECT_EQ(client.ErrorId, "");
        EXPECT_EQ(client.ServerKey, c.Expected) << (c.InFile ? c.InFile : "-");
    }
}

// SupportCallBack is true for "yes", "Yes", "1", "y" and "TRUE", and false for "2", "no" and an
// empty value. Version is read in every edition, whereas the [UserDefine] and [TaskMessageCenter
// Setting] keys are read only when ExtendedConfiguration is set.
TEST_F(MarshalIniTest, ClientKeysAndSupportCallBack) {
    ScopedMarshalKey key(FDir, "\"ClientPath\"=\"" + Install() + "\"");
    for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, bool>>{{"yes", true},
                                                                                            {"Yes", true},
                                                                                            {"1", true},
                                                                                            {"y", true},
                                                                                            {"TRUE", true},
                                                                                            {"2", false},
                                                                                            {"no", false},
                                                                                            {"", false}}) {
        WriteClientIni(std::string("[Server Information]\r\nSupportCallBack=") + text +
                       "\r\n[ProductVersion]\r\nVersion=8.1\r\n[UserDefine]\r\nCreateGifBeforeSendEF=N\r\n"
                       "[TaskMessageCenter Setting]\r\nAutoCheckNewMsg=0\r\nCheckInterval=5\r\nPopupMsg=0\r\n"
                       "LoginCheck=1\r\n");
        TMarshalIniC client;
        EXPECT_EQ(client.SupportCallBack, expected) << text;
        EXPECT_EQ(client.Version, "8.1");
        constexpr bool ext = kvx::edition::ExtendedConfiguration;
        EXPECT_EQ(client.CreateGifBeforeSendEF, ext ? "N" : "");
        EXPECT_EQ(client.AutoCheckNewMsg, ext ? "0" : "");
        EXPECT_EQ(client.CheckInterval, ext ? "5" : "");
        EXPECT_EQ(client.PopupMsg, ext ? "0" : "");
        EXPECT_EQ(client.LoginCheck, ext ? "1" : "");
    }
}

// In the .reg text "srv\\\\" stands for one backslash, which the reader turns into "srv/". With no
// MarshalS.ini, DBSettings defaults to a 4-by-8 array (HighBound(1) is 3, HighBound(2) is 7) and
// the single work path is S_PKG/.
TEST_F(MarshalIniTest, ServerSettingsAndDefaults) {
    ScopedMarshalKey key(FDir, "\"ServerPath\"=\"" + FDir.Path() + "srv\\\\\"");
    {
        TMarshalIniS server;
        EXPECT_TRUE(server.LoadConfig());
        EXPECT_EQ(server.ServerPath, FDir.Path() + "srv/");
        const rt::Variant& s = server.DBSettings;
        ASSERT_EQ(s.DimCount(), 2);
        EXPECT_EQ(s.HighBound(1), 3);
        EXPECT_EQ(s.HighBound(2), 7);
        EXPECT_EQ(s(0, 0).AsString(), "Vantor");
        EXPECT_EQ(s(0, 1).AsString(), "sa");
        EXPECT_EQ(s(0, 2).AsString(), "");
        EXPECT_EQ(s(0, 3).AsString(), "MSSQL");
        EXPECT_EQ(s(0, 6).AsInteger(), 300);
        EXPECT_EQ(s(0, 7).AsInteger(), 3000);
        EXPECT_EQ(s(1, 0).AsString(), "VantorTemp");
        EXPECT_EQ(s(1, 3).AsString(), "PARADOX");
        EXPECT_EQ(s(1, 5).AsString(), "PostgreSQL");
        EXPECT_EQ(s(2, 1).AsInteger(), 211);
        EXPECT_EQ(s(2, 2).AsInteger(), 1024);
        EXPECT_EQ(s(2, 3).AsString(), "Chinese_Taiwan_Stroke_BIN");
        EXPECT_EQ(s(3, 0).AsString(), "EDIDATA");
        EXPECT_TRUE(s(2, 4).IsEmpty());
        EXPECT_TRUE(s(3, 7).IsEmpty());
        EXPECT_EQ(server.DBKind, 0);
        EXPECT_FALSE(server.SupportCallBack);
        rt::TStringList paths;
        // The stale entry shows that GetWorkDLLPaths empties the list before filling it, rather
        // than appending to it.
        paths.Add("stale");
        server.GetWorkDLLPaths(paths);
        EXPECT_EQ(Lines(paths), std::vector<std::string>{FDir.Path() + "srv/S_PKG/"});
    }
    // This file sets MainDBType to oracle, an empty TempPassword, a non-numeric MainCommandTimeOut
    // and blanks around the [DBPasswordCtrl] ComputerName. It also sets SupportCallBack in two
    // sections that disagree.
    FDir.Write("srv/MarshalS.ini",
               "[DBE Setting]\r\nMainDBType=oracle\r\nMainServerName=dbhost\r\n"
               "XXXXXX=" +
                   EncodeSQLSa("secret") +
                   "\r\nTempPassword=\r\n"
                   "EctPassword=" +
                   EncodeSQLSa("x") +
                   "\r\nMainCommandTimeOut=abc\r\n"
                   "OtherSystemControlAddress=ctl2\r\n"
                   "[DBPasswordCtrl]\r\nComputerName=  pc1  \r\nSupportCallBack=true\r\n"
                   "[Server Information]\r\nSupportCallBack=0\r\n[WorkDLLPath]\r\nA=lib\r\n");
    TMarshalIniS server;
    const rt::Variant& s = server.DBSettings;
    EXPECT_EQ(server.DBKind, 1);
    // The main password comes back decoded, while row 3's EctPassword is kept in its encoded form.
    EXPECT_EQ(s(0, 2).AsString(), "secret");
    EXPECT_EQ(s(1, 2).AsString(), "");
    EXPECT_EQ(s(3, 2).AsString(), EncodeSQLSa("x"));
    // "abc" is not a number, so the command time-out keeps its default of 3000.
    EXPECT_EQ(s(0, 7).AsInteger(), 3000);
    EXPECT_EQ(s(2, 0).AsString(), "pc1");
    constexpr bool ext = kvx::edition::ExtendedConfiguration;
    EXPECT_EQ(server.SystemControlAddress, ext ? "dbhost" : "");
    EXPECT_EQ(server.OtherSystemControlAddress, ext ? "ctl2" : "");
    // True here although [Server Information] says 0, so the server reader takes SupportCallBack
    // from [DBPasswordCtrl].
    EXPECT_TRUE(server.SupportCallBack);
    EXPECT_EQ(Lines(server.WorkDLLPaths), std::vector<std::string>{FDir.Path() + "srv/lib/"});
}

// MainDBType is matched without regard to case or trailing blanks ("DB2 " gives 2). Any other
// value, empty included, gives 0.
TEST_F(MarshalIniTest, DBKindFromTheMainDatabaseType) {
    ScopedMarshalKey key(FDir, "\"ServerPath\"=\"" + Install() + "\"");
    for (const auto& [type, kind] : std::initializer_list<std::pair<const char*, int>>{
             {"ORACLE", 1}, {"Oracle", 1}, {"db2", 2}, {"MSSQL", 0}, {"DB2 ", 2}, {"", 0}}) {
        FDir.Write("kvx/MarshalS.ini", std::string("[DBE Setting]\r\nMainDBType=") + type + "\r\n");
        TMarshalIniS server;
        EXPECT_EQ(server.DBKind, kind) << type;
    }
}

TEST(SQLSa, EncodeRotatesEachCharacterByItsPosition) {
    // substr(14) skips the two hex digits of each of the first seven characters, leaving those of
    // positions 8 and 9.
    ScopedACP gb(936); // the bytes of a Chinese password are those of the system code page
    // 's' (0x73) at position 1 rotated right by 1 = 0xB9; 'a' (0x61) at position 2 by 2 = 0x58.
    EXPECT_EQ(EncodeSQLSa("sa"), "b958");
    // Position 8 is not rotated, position 9 by one again.
    EXPECT_EQ(EncodeSQLSa("aaaaaaaaa").substr(14), "61b0");
    // The round trip covers a multibyte password as well, which is why the system code page is
    // fixed to 936 above.
    for (const char* password : {"sa", "P@ssw0rd!", "0123456789abcdefXYZ", " ", "\xE5\xAF\x86"})
        EXPECT_EQ(DecodeSQLSa(EncodeSQLSa(password)), password) << password;
}

// The empty password is stored as the encoded marker, so stored text is never empty. Decoding
// either the marker's encoding or an empty string gives "".
TEST(SQLSa, EmptyPasswordIsStoredAsTheMarker) {
    const std::string stored = EncodeSQLSa("");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored, EncodeSQLSa(EmptyPasswordMarker));
    EXPECT_EQ(DecodeSQLSa(stored), "");
    EXPECT_EQ(DecodeSQLSa(""), "");
}

// A lone trailing hex digit is ignored ("b9587" decodes as "b958", and "b" as ""), and hex digits
// are read without regard to case.
TEST(SQLSa, OddLengthAndUpperCaseDigits) {
    EXPECT_EQ(DecodeSQLSa("b9587"), "sa");
    EXPECT_EQ(DecodeSQLSa("B958"), "sa");
    EXPECT_EQ(DecodeSQLSa("b"), "");
}

// A non-hex pair ("zz") and "-1" both decode to BadPasswordMarker and write a report under the Log
// folder of the installation the key names. The report is written in code page 936, so it is
// converted to UTF-8 before searching. It names the function in its encoded form and quotes the
// bad pair.
TEST(SQLSa, MalformedStoredTextGivesTheErrorMarkerAndAReport) {
    TempDir dir;
    ScopedMarshalKey key(dir, "\"ClientPath\"=\"" + dir.Path() + "\"");
    ScopedACP gb(936);
    EXPECT_EQ(DecodeSQLSa("b9zz"), BadPasswordMarker);
    EXPECT_EQ(DecodeSQLSa("-1"), BadPasswordMarker);
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() + "Log"))
        log += rt::CodePageToUtf8(kvx::testing::ReadFile(entry.path().string()), 936);
    EXPECT_NE(log.find(" on " + EncodeSQLSa("DecodeSQLSa") + " "), std::string::npos);
    EXPECT_NE(log.find("Programer Message: 解析 Sa 时发生错误!"), std::string::npos);
    EXPECT_NE(log.find("'zz'"), std::string::npos);
}

} // namespace
