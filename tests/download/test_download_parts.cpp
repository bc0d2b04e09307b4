// The parts of the download without a server: the file description in both notations, the archive
// names, the upgrader switch, the stamp, and the unpack rules of the download library.
#include "DownloadCore.h"
#include "DownloadFixture.h"

#include <fstream>

using namespace kvxtest::download;
using kvxtest::ReadFile;
using kvxtest::ScopedEnv;
using kvxtest::TempDir;

// Each description is checked for its stamp and its server directory, the path up to and including
// its last backslash (for example 'a\b\c.so' gives 'a\b\'); the cases cover the tag notation, the
// quoted notation in either order, missing closing markers, the tag notation winning over the
// quoted one, empty text and garbage.
TEST(FileDescription, BothNotationsAndMissingMarkers) {
    const struct {
        const char* Text;
        const char* Stamp;
        const char* ServerDir;
    } cases[] = {
        {"<Modify>20261213010203</Modify><Path>\\\\srv\\dl\\KTVR08S.so</Path>", "20261213010203",
         "\\\\srv\\dl\\"},
        {"Modify = '20261213010203' Path = 'd:\\kvx\\dl\\KTVR08S.so'", "20261213010203", "d:\\kvx\\dl\\"},
        {"Path = 'a\\b\\c.so', Modify = '1'", "1", "a\\b\\"},
        // No path, or a path without a backslash: no server directory.
        {"<Modify>20261213010203</Modify>", "20261213010203", ""},
        {"<Modify>1</Modify><Path>KTVR08S.so</Path>", "1", ""},
        // A closing marker missing: that value stays empty.
        {"<Modify>20261213010203<Path>\\dl\\x.so</Path>", "", "\\dl\\"},
        {"Modify = '20261213010203 Path = '\\dl\\x.so'", "20261213010203 Path = ", "\\dl\\"},
        {"<Modify>1</Modify><Path>\\dl\\x.so", "1", ""},
        // The first notation is looked for first.
        {"<Modify>1</Modify>Modify = '2'", "1", ""},
        {"", "", ""},
        {"garbage \x01\x02 '''", "", ""},
    };
    // Stamp and directory are compared separately so a case that gets one right and the other
    // wrong still reports which one failed.
    for (const auto& c : cases) {
        const kvx::TFileDescription d = kvx::ParseFileDescription(c.Text);
        EXPECT_EQ(d.Stamp, c.Stamp) << c.Text;
        EXPECT_EQ(d.ServerDir, c.ServerDir) << c.Text;
    }
}

// The remote name is the trimmed server directory and file name in lower case plus ".zip" ("
// \\SRV\Dl " and "/w/KTVR08S.so" give "\\srv\dl\ktvr08s.so.zip"), while the local name keeps the
// file's case and is placed under TMPDIR, here "/scratch/t/".
TEST(FileDescription, ArchiveNames) {
    ScopedEnv tmp("TMPDIR", "/scratch/t/");
    EXPECT_EQ(kvx::RemoteArchiveName(" \\\\SRV\\Dl ", "/w/KTVR08S.so"), "\\\\srv\\dl\\ktvr08s.so.zip");
    EXPECT_EQ(kvx::RemoteArchiveName("\\dl\\", "/w/KTVR08S.so"), "\\dl\\ktvr08s.so.zip");
    EXPECT_EQ(kvx::RemoteArchiveName("", "/w/KTVR08S.so"), "ktvr08s.so.zip");
    EXPECT_EQ(kvx::LocalArchiveName("/w/KTVR08S.so"), "/scratch/t/KTVR08S.so.zip");
}

// Only a value that is exactly "1" after trimming turns the switch on; "11", "yes" and "0" do not,
// and the missing flag is set only when the key itself is absent, not when the key has no value.
TEST(UpgraderSwitch, OnOnlyForOneTrimmed) {
    TempDir dir;
    const struct {
        std::optional<std::optional<std::string>> Value;
        bool On;
        bool KeyMissing;
    } cases[] = {
        {std::optional<std::string>(" 1 "), true, false},
        {std::optional<std::string>("1"), true, false},
        {std::optional<std::string>("0"), false, false},
        {std::optional<std::string>("yes"), false, false},
        {std::optional<std::string>("11"), false, false},
        {std::optional<std::string>(std::nullopt), false, false},
        {std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        // Each case rewrites the same registry file and points KVX_REGISTRY at it for that
        // iteration only.
        ScopedEnv registry("KVX_REGISTRY", dir.Write("registry.reg", RegistryText(c.Value)));
        bool missing = false;
        EXPECT_EQ(kvx::UpgraderSwitchedOn(&missing), c.On);
        EXPECT_EQ(missing, c.KeyMissing);
    }
}

TEST(UpgraderSwitch, OffDoesNothingAndAMissingKeyIsLogged) {
    TempDir dir;
    ScopedEnv registry("KVX_REGISTRY", dir.Write("registry.reg", RegistryText(std::nullopt)));
    const std::string log = kvx::DownloadLogFileName();
    // The log's size before the call lets the check look only at the text this update appended.
    const size_t before = ReadFile(log).size();
    std::string error = "old";
    // A library that does not exist would fail every step: nothing is tried.
    const std::string old = kvx::SetDownloadLibrary("/nonexistent/QVDownLoad.so");
    // With the key missing the update reports success and clears the error that was set to "old".
    EXPECT_TRUE(kvx::UpdateFileFromServer("<Modify>20991231000000</Modify>", dir.File("x.so"), error, false));
    kvx::SetDownloadLibrary(old);
    EXPECT_EQ(error, "");
    const std::string added = ReadFile(log).substr(before);
    EXPECT_NE(added.find("] Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH\r\n"), std::string::npos)
        << added;
}

// A stamp is exactly fourteen digits read as a real calendar moment; it must survive a round trip
// through StampOfTime, and wrong lengths, a non-digit, month 13, February 30, hour 25 or a leading
// space are rejected.
TEST(Stamp, ParsesOnlyRealMoments) {
    std::time_t t = 0;
    ASSERT_TRUE(kvx::download::ParseStamp("20261213010203", t));
    EXPECT_EQ(kvx::download::StampOfTime(t), "20261213010203");
    for (const char* bad : {"", "2026121301020", "202612130102030", "2026121301020x", "20261313010203",
                            "20260230010203", "20261213250000", " 20261213010203"})
        EXPECT_FALSE(kvx::download::ParseStamp(bad, t)) << bad;
}

// An update is needed only when the local file is missing or its modification time is earlier than
// the stamp; a time equal to or later than the stamp needs none.
TEST(Stamp, LocalFileOlderMissingOrCurrent) {
    TempDir dir;
    const std::string file = dir.Write("KTVR08S.so", "old");
    std::time_t stamp = 0;
    ASSERT_TRUE(kvx::download::ParseStamp("20261213010203", stamp));
    SetMtime(file, stamp - 1);
    EXPECT_TRUE(kvx::download::NeedsUpdate("20261213010203", file));
    SetMtime(file, stamp);
    EXPECT_FALSE(kvx::download::NeedsUpdate("20261213010203", file));
    SetMtime(file, stamp + 100);
    EXPECT_FALSE(kvx::download::NeedsUpdate("20261213010203", file));
    EXPECT_TRUE(kvx::download::NeedsUpdate("20261213010203", dir.File("missing.so")));
    // The server does not know the file: nothing to fetch.
    EXPECT_FALSE(kvx::download::NeedsUpdate("", dir.File("missing.so")));
    // An unparsable stamp, like an empty one, means no update even for a missing file.
    EXPECT_FALSE(kvx::download::NeedsUpdate("garbage", dir.File("missing.so")));
}

// Unpack writes each file entry into the target, replaces the existing file and gives it the
// archive's modification time; directory entries such as "empty/" are created but not counted, so
// Files is 2.
TEST(Unpack, WritesFilesWithTheArchiveTimeAndReplacesOldOnes) {
    TempDir dir;
    const std::string target = dir.Path() + "work/";
    std::filesystem::create_directories(target);
    const std::string old = dir.Write("work/KTVR08S.so", "old library");
    const std::string archive = MakeZip(
        dir.File("a.zip"), {{"KTVR08S.so", "new library"}, {"sub/dir/readme.txt", "text"}, {"empty/", ""}});
    SetMtime(archive, 1800000000);
    const kvx::download::UnpackResult r = kvx::download::Unpack(archive, target);
    ASSERT_TRUE(r.Ok) << r.Reason;
    EXPECT_EQ(r.Files, 2);
    EXPECT_EQ(ReadFile(old), "new library");
    EXPECT_EQ(ReadFile(target + "sub/dir/readme.txt"), "text");
    EXPECT_EQ(Mtime(old), 1800000000);
    EXPECT_EQ(Listing(target),
              (std::vector<std::string>{"KTVR08S.so", "empty", "sub", "sub/dir", "sub/dir/readme.txt"}));
}

// Archives that try to write outside the target: refused as a whole, nothing written anywhere.
TEST(Unpack, HostileArchivesAreRefusedAndWriteNothing) {
    // Each case pairs a harmless entry with one that escapes by parent steps, backslashes, an
    // absolute path, a drive letter, or a symbolic link pointing out of or within the target.
    const struct {
        const char* What;
        std::vector<ZipEntry> Entries;
    } cases[] = {
        {"parent", {{"good.so", "g"}, {"../evil.so", "x"}}},
        {"deep parent", {{"good.so", "g"}, {"sub/../../evil.so", "x"}}},
        {"backslash parent", {{"good.so", "g"}, {"..\\evil.so", "x"}}},
        {"absolute", {{"good.so", "g"}, {"/tmp/kvx-evil.so", "x"}}},
        {"drive", {{"good.so", "g"}, {"C:\\evil.so", "x"}}},
        {"symlink out", {{"link", "/etc", true}, {"link/evil.so", "x"}}},
        {"symlink in", {{"good.so", "g"}, {"same", "good.so", true}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The target sits two levels down so that an entry escaping by one or two parent steps
        // would still land inside dir, where the listing comparison would see it.
        const std::string target = dir.Path() + "a/b/work/";
        std::filesystem::create_directories(target);
        dir.Write("a/b/work/keep.so", "kept");
        const std::string archive = MakeZip(dir.File("hostile.zip"), c.Entries);
        // The whole scratch tree is listed before and after, so even the harmless "good.so" must
        // not be written when the archive is refused.
        const auto before = Listing(dir.Path());
        const kvx::download::UnpackResult r = kvx::download::Unpack(archive, target);
        EXPECT_FALSE(r.Ok) << c.What;
        EXPECT_NE(r.Reason.find("refused"), std::string::npos) << c.What << ": " << r.Reason;
        EXPECT_EQ(Listing(dir.Path()), before) << c.What;
        EXPECT_FALSE(std::filesystem::exists("/tmp/kvx-evil.so")) << c.What;
    }
}

// A symbolic link already in the target does not lead the unpack out of it.
TEST(Unpack, ALinkInTheTargetIsNotFollowed) {
    // A link already in the target pointing to another directory must not be followed: writing
    // "sub/evil.so" fails and the outside directory stays empty.
    TempDir dir, outside;
    const std::string target = dir.Path() + "work/";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(outside.Path(), target + "sub");
    const std::string archive = MakeZip(dir.File("a.zip"), {{"sub/evil.so", "x"}});
    const kvx::download::UnpackResult r = kvx::download::Unpack(archive, target);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(Listing(outside.Path()).empty());
}

// Damaged archives must fail with a reason, leave the existing file as it was and leave nothing
// but that file in the target.
TEST(Unpack, DamagedArchivesFailWithAReasonAndLeaveNoTemporaryFile) {
    TempDir dir;
    const std::string target = dir.Path() + "work/";
    std::filesystem::create_directories(target);
    dir.Write("work/KTVR08S.so", "old");
    const std::string good = ZipBytes(dir, {{"KTVR08S.so", std::string(5000, 'n')}});
    std::string flipped = good;
    // Flipping bits a third of the way into a 5000-byte archive hits the compressed data rather
    // than the headers at the ends.
    flipped[flipped.size() / 3] ^= 0x55; // inside the compressed data
    // The four inputs are text that is no zip, the first half of a good archive, the archive with
    // a flipped byte, and an empty file.
    for (const std::string& bytes :
         {std::string("not a zip at all"), good.substr(0, good.size() / 2), flipped, std::string()}) {
        const std::string archive = dir.Write("bad.zip", bytes);
        const kvx::download::UnpackResult r = kvx::download::Unpack(archive, target);
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Reason.empty());
        EXPECT_EQ(ReadFile(target + "KTVR08S.so"), "old");
        EXPECT_EQ(Listing(target), std::vector<std::string>{"KTVR08S.so"});
    }
}

// The download address: the environment first, else the client configuration of the installation.
TEST(DownloadAddress, FromTheClientConfiguration) {
    // The environment address is removed and the registry gives the client path, so the address
    // must come from install/MarshalC.ini.
    TempDir dir;
    ScopedEnv url("KVX_DOWNLOAD_URL", std::nullopt);
    ScopedEnv registry(
        "KVX_REGISTRY",
        dir.Write("registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ClientPath\"=\"" +
                                      dir.Path() + "install\"\r\n"));
    // A [Download] URL is taken as it stands; otherwise the address is built from ComputerName,
    // with the port 7330 expected in the second case and a [Download] Port of 8000 used in the
    // third; no server name, or no file, gives an empty address.
    const struct {
        const char* Ini; // null: no file
        const char* Base;
    } cases[] = {
        {"[Download]\r\nURL=http://web.example:8080/kvx\r\n[Server Information]\r\nComputerName=app\r\n",
         "http://web.example:8080/kvx"},
        {"[Server Information]\r\nComputerName=appserver\r\nServerPort=7311\r\n", "http://appserver:7330"},
        {"[Server Information]\r\nComputerName=appserver\r\n[Download]\r\nPort=8000\r\n",
         "http://appserver:8000"},
        {"[CodePage]\r\nUICodePage=936\r\n", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // The ini is removed before every case so the last case really runs without a file.
        std::filesystem::remove(dir.Path() + "install/MarshalC.ini");
        if (c.Ini) dir.Write("install/MarshalC.ini", c.Ini);
        EXPECT_EQ(kvx::download::DownloadBaseUrl(), c.Base) << (c.Ini ? c.Ini : "no file");
    }
    // Set in the environment, the address wins over the client configuration.
    ScopedEnv set("KVX_DOWNLOAD_URL", "http://127.0.0.1:1");
    EXPECT_EQ(kvx::download::DownloadBaseUrl(), "http://127.0.0.1:1");

    // A remote name with backslashes becomes a path under the base with a single slash between
    // them, and a bare name is placed under "/download/".
    std::string reason;
    EXPECT_EQ(kvx::download::ArchiveUrl("http://h:1/", "\\download\\ktvr08s.so.zip", reason),
              "http://h:1/download/ktvr08s.so.zip");
    EXPECT_EQ(kvx::download::ArchiveUrl("http://h:1", "ktvr08s.so.zip", reason),
              "http://h:1/download/ktvr08s.so.zip");
    // A name without a file, a hidden file, a space or a percent sign yields no address, as does a
    // non-HTTP scheme or an empty base.
    for (const char* remote : {"\\download\\", "\\dl\\.hidden.zip", "\\dl\\a b.zip", "\\dl\\a%2f.zip"})
        EXPECT_EQ(kvx::download::ArchiveUrl("http://h:1", remote, reason), "") << remote;
    EXPECT_EQ(kvx::download::ArchiveUrl("ftp://h", "a.zip", reason), "");
    EXPECT_EQ(kvx::download::ArchiveUrl("", "a.zip", reason), "");
    // The reason is checked only after the last call, the one with no base address.
    EXPECT_NE(reason.find("no download address"), std::string::npos);
}
