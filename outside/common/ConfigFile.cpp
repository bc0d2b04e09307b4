/*
 * Checks a configuration file's keys against a CLI11 app before CLI11 reads the values.
 * AddConfigFile installs CheckedConfig as the app's config formatter. Its from_config buffers the
 * whole stream and runs CheckConfigKeys over it; it then either throws one ConfigError built from
 * Describe lines, or rewinds the buffer and hands it to CLI11's own ConfigBase. CheckConfigKeys
 * tracks the current section, resolves the section and the dotted key to a subcommand, and looks
 * up the last part with OptionOfKey. For an unknown key, NearestKey offers the configurable long
 * name closest by EditDistance.
 */
#include "ConfigFile.h"

#include <algorithm>
#include <memory>
#include <sstream>

namespace kvx::cli {

namespace {

std::string Trimmed(const std::string& text) {
    // An all-blank text gives "", so substr is never called with npos.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Unquoted(std::string text) {
    // Only a matching pair is stripped, so a one-character quote or "'abc" stays as written.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// Edits from a to b, a swap of two neighbours counting as one (the commonest slip of a typist).
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance from the first i characters of a to the first j of b; row and column
    // 0 count pure deletions and insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit: "prot" to "port" gets d[3][3] = d[1][1] + 1 = 1
            // and ends at 1, where plain insert, delete and replace give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option a configuration key names, looked up as CLI11 looks it up.
const CLI::Option* OptionOfKey(const CLI::App& app, const std::string& key) {
    // The key is tried as "--key", then as "-k" when it is one letter, then as the bare name.
    const CLI::Option* option = app.get_option_no_throw("--" + key);
    if (!option && key.size() == 1) option = app.get_option_no_throw("-" + key);
    if (!option) option = app.get_option_no_throw(key);
    return option;
}

// The configurable long name nearest to key, within a typo's reach.
std::string NearestKey(const CLI::App& app, const std::string& key) {
    // No option's name is this long: a line of something else altogether.
    if (key.size() > 64) return {};
    std::string best;
    // The bar is one above the allowed distance, key.size()/3 clamped to 1..2. For "prot", 4/3 = 1
    // gives a bar of 2, so only distance 1 is taken; "adress" allows 2. The strict < keeps the
    // first of equal candidates.
    size_t bestDistance = std::max<size_t>(1, std::min<size_t>(2, key.size() / 3)) + 1;
    for (const CLI::Option* option : app.get_options()) {
        // Only configurable options are offered, so a suggestion is never itself refused as not
        // allowed.
        if (!option->get_configurable()) continue;
        for (const std::string& name : option->get_lnames()) {
            const size_t d = EditDistance(key, name);
            if (d < bestDistance) {
                bestDistance = d;
                best = name;
            }
        }
    }
    return best;
}

// A configuration reader that checks the keys before CLI11 reads the values. CLI11 hands it the opened
// file without its name: the name is the --config option's value.
class CheckedConfig : public CLI::ConfigBase {
public:
    explicit CheckedConfig(const CLI::App& app) : FApp(app) {}

    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
        std::stringstream text;
        // The text is copied once so that it can be read twice: by the key check and then by
        // CLI11.
        text << input.rdbuf();
        const std::vector<BadKey> bad = CheckConfigKeys(FApp, text);
        if (!bad.empty()) {
            const CLI::Option* config = FApp.get_config_ptr();
            // The file is named by the last value given to --config, else by generic words.
            const std::string file = config && !config->results().empty() ? config->results().back()
                                                                          : std::string("configuration file");
            // A file of something else altogether is named by its first lines, not all of them.
            const size_t shown = std::min<size_t>(bad.size(), 10);
            std::string message;
            for (size_t i = 0; i < shown; ++i) message += (i ? "\n" : "") + Describe(bad[i], file);
            if (bad.size() > shown)
                message += "\n" + file + ": " + std::to_string(bad.size() - shown) + " more lines like these";
            throw CLI::ConfigError(message);
        }
        // The check's getline loop left the buffer at end of file; without clear(), seekg fails
        // and CLI11 would read nothing.
        text.clear();
        text.seekg(0);
        return CLI::ConfigBase::from_config(text);
    }

private:
    // The app is held by reference and must outlive the formatter; AddConfigFile gives it the app
    // that owns it.
    const CLI::App& FApp;
};

} // namespace

std::vector<BadKey> CheckConfigKeys(const CLI::App& app, std::istream& text) {
    std::vector<BadKey> bad;
    std::string section;
    int lineNo = 0;
    for (std::string raw; std::getline(text, raw);) {
        ++lineNo;
        // Saved before a list spanning lines advances lineNo, so a report names the line the key
        // stands on.
        const int keyLine = lineNo;
        const std::string line = Trimmed(raw);
        // CLI11 passes over lines of fewer than three characters.
        if (line.size() < 3 || line.front() == '#' || line.front() == ';') continue;
        // "[a.b]" and TOML's "[[a.b]]" both become "a.b"; "default" in any case returns to the top
        // level.
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            if (section.size() > 1 && section.front() == '[' && section.back() == ']')
                section = section.substr(1, section.size() - 2);
            if (CLI::detail::to_lower(section) == "default") section.clear();
            continue;
        }
        std::string key;
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            key = Trimmed(line.substr(0, equals));
            std::string value = Trimmed(line.substr(equals + 1));
            // The value matters only to spot a list that runs on, so that its later lines are
            // consumed here and not read as keys.
            if (const auto comment = value.find('#'); comment != std::string::npos)
                value = Trimmed(value.substr(0, comment));
            // A list opened on this line runs until its closing bracket.
            if (value.size() > 1 && value.front() == '[')
                for (std::string more; value.back() != ']' && std::getline(text, more); ++lineNo)
                    value += Trimmed(more);
        } else {
            // A line without "=" is a bare key, cut at any "#".
            key = Trimmed(line.substr(0, line.find('#')));
        }
        // Quotes are stripped only from an undotted key; a dotted one is split as written.
        if (key.find('.') == std::string::npos) key = Unquoted(key);

        // The section parts, then the key parts: the last is the option's name, the rest
        // subcommand names. Section "serve" with key "until-idle" and key "serve.until-idle" both
        // give path ["serve"] and name "until-idle".
        std::vector<std::string> path = section.empty() ? std::vector<std::string>{} : Split(section, '.');
        const std::vector<std::string> keyParts = Split(key, '.');
        path.insert(path.end(), keyParts.begin(), keyParts.end());
        const std::string name = path.empty() ? std::string() : path.back();
        if (!path.empty()) path.pop_back();
        const std::string written = section.empty() ? key : section + "." + key;

        const CLI::App* owner = &app;
        for (const std::string& parent : path) {
            const CLI::App* next = nullptr;
            // The all-true filter lists every subcommand; check_name also matches aliases, and the
            // last match wins.
            for (const CLI::App* sub : owner->get_subcommands([](const CLI::App*) { return true; }))
                if (sub->check_name(parent)) next = sub;
            if (!next) {
                owner = nullptr;
                break;
            }
            owner = next;
        }
        // A path naming no subcommand marks the line "unknown section", with no suggestion.
        if (!owner) {
            bad.push_back({keyLine, written, "unknown section", ""});
            continue;
        }
        // An empty name, as in a line "= 5", counts as an unknown key.
        const CLI::Option* option = name.empty() ? nullptr : OptionOfKey(*owner, name);
        if (!option)
            bad.push_back({keyLine, written, "unknown key", NearestKey(*owner, name)});
        else if (!option->get_configurable())
            bad.push_back({keyLine, written, "not allowed in a configuration file", ""});
    }
    return bad;
}

std::string Describe(const BadKey& bad, const std::string& file) {
    std::string text = file + ":" + std::to_string(bad.Line) + ": " + bad.Reason + " \"" + bad.Key + "\"";
    if (!bad.Suggestion.empty()) text += " (did you mean \"" + bad.Suggestion + "\"?)";
    return text;
}

CLI::Option* AddConfigFile(CLI::App& app, const std::string& help) {
    // With an empty default no file is read unless --config is given.
    CLI::Option* option = app.set_config("--config", "", help);
    // CLI11's own refusal of extra keys stays on behind the check, which adds the line and the
    // suggestion.
    app.allow_config_extras(CLI::config_extras_mode::error);
    app.config_formatter(std::make_shared<CheckedConfig>(app));
    return option;
}

} // namespace kvx::cli
