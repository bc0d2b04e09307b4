// The keys of a configuration file: a key no option takes is named with its line, and the option it most
// likely meant; what CLI11 reads (sections, lists over several lines, comments) is taken as it reads it.
#include "ConfigFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kvx::cli {
// gtest finds this PrintTo by argument-dependent lookup in kvx::cli, so a failing comparison
// prints each BadKey through Describe, with "f" as the file name, instead of raw bytes.
void PrintTo(const BadKey& b, std::ostream* os) {
    *os << Describe(b, "f");
}
} // namespace kvx::cli

namespace {

// One table row: Name labels a failure, Text is the file, and Expected is the exact list
// CheckConfigKeys must return, in file order, each entry giving the 1-based line, the key as
// reported, the reason and the suggested option or "".
struct Case {
    const char* Name;
    const char* Text;
    std::vector<kvx::cli::BadKey> Expected;
};

TEST(ConfigKeys, EachKeyNoOptionTakesIsNamedWithItsLine) {
    // This app mirrors a daemon's options. The short names are accepted as keys too, as the row
    // with "p = 1" expects, and the produce subcommand is what makes a [produce] section valid.
    CLI::App app;
    std::string db, dir;
    int port = 0, workers = 0;
    std::vector<std::string> libs;
    bool create = false;
    app.add_option("-d,--db", db);
    app.add_option("-p,--port", port);
    app.add_option("--workers", workers);
    app.add_option("--library-dir", libs);
    app.add_flag("--create", create);
    // This registers the configuration option itself, which the "config = other.ini" row expects
    // to be refused.
    app.set_config("--config");
    auto* produce = app.add_subcommand("produce");
    bool untilIdle = false;
    produce->add_flag("--until-idle", untilIdle);

    const std::vector<Case> cases = {
        {"known keys, comments, blanks and quotes",
         "# server\n\ndb = \"x.db\"\n; note\nport = 7311 # tcp\n"
         "\"workers\" = 2\ncreate\np = 1\n",
         {}},
        {"a misspelt key, with the nearest option",
         "db = x\n\nprot = 7311\n",
         {{3, "prot", "unknown key", "port"}}},
        {"a key far from every option", "database-name = x\n", {{1, "database-name", "unknown key", ""}}},
        {"a line without = is a key too", "db = x\nport 7311\n", {{2, "port 7311", "unknown key", ""}}},
        {"a list over several lines keeps the count",
         "library-dir = [\"a\",\n  \"b\",\n  \"c\"]\nworkrs = 3\n",
         {{4, "workrs", "unknown key", "workers"}}},
        {"a section names a subcommand",
         "[produce]\nuntil-idle = true\nuntil-idel = true\n",
         {{3, "produce.until-idel", "unknown key", "until-idle"}}},
        {"a dotted key, and a section that is none",
         "produce.until-idle = true\n[serve]\nport = 1\n",
         {{3, "serve.port", "unknown section", ""}}},
        {"[default] is the program's own", "[produce]\nuntil-idle = 1\n[default]\nport = 1\n", {}},
        {"the configuration option itself cannot be set",
         "config = other.ini\n",
         {{1, "config", "not allowed in a configuration file", ""}}},
        {"every bad key, in order",
         "wrkers = 1\nporrt = 2\n",
         {{1, "wrkers", "unknown key", "workers"}, {2, "porrt", "unknown key", "port"}}},
        {"Windows line ends", "db = x\r\nprot = 1\r\n", {{2, "prot", "unknown key", "port"}}},
    };
    for (const Case& c : cases) {
        std::istringstream text(c.Text);
        EXPECT_EQ(kvx::cli::CheckConfigKeys(app, text), c.Expected) << c.Name;
    }
    // A line of something else altogether: named, no option guessed for it.
    std::istringstream noise(std::string(200000, 'x') + "\n");
    const auto bad = kvx::cli::CheckConfigKeys(app, noise);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].Suggestion, "");
}

TEST(ConfigKeys, TheFileIsReadAfterTheCheck) {
    struct Settings {
        int Port = 0;
        std::vector<std::string> Libs;
        std::string Error;
    };
    // Each call builds a fresh App and Settings, so no value carries over from one file to the
    // next.
    const auto read = [](const std::string& text) {
        Settings s;
        CLI::App app;
        app.add_option("--port", s.Port);
        app.add_option("--library-dir", s.Libs);
        // The error text begins with this name followed by " file", as the expected messages below
        // show.
        kvx::cli::AddConfigFile(app, "configuration");
        std::istringstream in(text);
        try {
            app.parse_from_stream(in);
        } catch (const CLI::ConfigError& e) {
            s.Error = e.what();
        }
        return s;
    };
    const Settings good = read("port = 7311\nlibrary-dir = [\"a\",\n \"b\"]\n");
    EXPECT_EQ(good.Error, "");
    EXPECT_EQ(good.Port, 7311);
    EXPECT_EQ(good.Libs, (std::vector<std::string>{"a", "b"}));

    // Nothing of a file with a bad key is taken.
    const Settings bad = read("port = 1\nprot = 2\n");
    EXPECT_EQ(bad.Error, "configuration file:2: unknown key \"prot\" (did you mean \"port\"?)");
    EXPECT_EQ(bad.Port, 0);

    // A file of something else altogether: its first bad lines, and how many more.
    std::string noise;
    for (int i = 0; i < 25; ++i) noise += "junk" + std::to_string(i) + "\n";
    const std::string error = read(noise).Error;
    EXPECT_NE(error.find("configuration file:10: unknown key \"junk9\""), std::string::npos) << error;
    EXPECT_EQ(error.find("junk10"), std::string::npos) << error;
    EXPECT_NE(error.find("configuration file: 15 more lines like these"), std::string::npos) << error;
}

} // namespace
