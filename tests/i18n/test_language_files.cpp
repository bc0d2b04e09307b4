// The language files of the demo installation against the form resources of the module: every file
// parses, names only components that exist, and the English files translate every caption and hint;
// every message text the module's code names has its text in the traditional-Chinese and English files.
#include "I18nTestEnv.h"
#include "i18n/LanguageController.h"
#include "ui/FormResourceParser.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace kvx {
namespace {

const std::string Source = KVX_SOURCE_DIR;

// Component name (the form as "") -> the Caption and Hint properties its resource gives.
using TextsOfForm = std::map<std::string, std::set<std::string>>;

void Collect(const rt::TResObject& object, bool root, TextsOfForm& texts) {
    std::set<std::string>& props = texts[root ? "" : object.Name];
    for (const rt::TResProperty& p : object.Properties)
        if (p.Name == "Caption" || p.Name == "Hint") props.insert(p.Name);
    for (const rt::TResObject& child : object.Children) Collect(child, false, texts);
}

TextsOfForm FormTexts(const std::string& dfm) {
    TextsOfForm texts;
    const std::string file = Source + "/src/forms/" + dfm;
    Collect(rt::ParseFormResource(kvx::testing::ReadFile(file), file), true, texts);
    return texts;
}

TEST(LanguageFilesTest, EveryFormClassHasAFileInEveryLanguage) {
    const std::map<std::string, std::string> classes = {{"TfrmBaseGene", "BaseGene.dfm"},
                                                        {"TfrmBaseOpt", "BaseOpt.dfm"},
                                                        {"TfrmBaseRpt", "BaseRpt.dfm"},
                                                        {"TfrmKtvr08", "Ktvr08CF.dfm"},
                                                        {"TfrmGeneCondition", "GeneConditionCF.dfm"},
                                                        {"TfrmNotify", "QvNotify.dfm"},
                                                        {"TfrmPortalUser", "PortalUser.dfm"},
                                                        {"TfrmRunningWinC", "RunningWinCF.dfm"}};
    const TextsOfForm base = FormTexts("BaseGene.dfm");
    for (const char* folder : {"CHS", "CHT", "ENG"}) {
        for (const auto& [cls, dfm] : classes) {
            SCOPED_TRACE(std::string(folder) + "/" + cls);
            const std::string file =
                Source + "/examples/install/MultiLanguage/" + folder + "/" + cls + ".Lng";
            pugi::xml_document doc;
            const std::string text = LangFileText(kvx::testing::ReadFile(file));
            ASSERT_TRUE(doc.load_string(text.c_str())) << file;
            ASSERT_EQ(std::string(doc.document_element().name()), cls);

            // The form's own texts and those of the classes it derives from.
            TextsOfForm texts = FormTexts(dfm);
            if (cls != "TfrmBaseGene" && cls != "TfrmRunningWinC")
                for (const auto& [name, props] : base) texts[name].insert(props.begin(), props.end());
            for (pugi::xml_node node : doc.document_element().children()) {
                if (std::string(node.name()) == "Messages") continue;
                EXPECT_TRUE(texts.count(node.name())) << "no component " << node.name();
            }
            if (std::string(folder) != "ENG") continue;
            // English replaces every Chinese text of the form's own resource.
            for (const auto& [name, props] : FormTexts(dfm)) {
                // The job and report layers are never shown by themselves: their caption is the report's.
                if (name.empty() && (cls == "TfrmBaseOpt" || cls == "TfrmBaseRpt")) continue;
                const pugi::xml_node node =
                    name.empty() ? doc.document_element() : doc.document_element().child(name.c_str());
                for (const std::string& prop : props)
                    EXPECT_TRUE(node.attribute(prop.c_str())) << (name.empty() ? cls : name) << "." << prop;
            }
        }
    }
    // The framework's texts by id.
    EXPECT_EQ(GetLangMsg(Source + "/examples/install/MultiLanguage/ENG/TfrmBaseGene.Lng", "sExeVer", ""),
              "[You are running the Exe version!]");
}

// The code names a message by package and key, with its built-in simplified-Chinese text: a call
// GetLangText("TfrmX", "sKey", ...), or a key with its Chinese default ({"sKey", "默认"}, ("sKey", "默认"))
// in a file whose calls all name one package. A language without the key would show the Chinese text.
TEST(LanguageFilesTest, EveryMessageTheCodeNamesHasItsTextInEveryLanguage) {
    const std::regex call(R"re(GetLangText\("(T\w+)",\s*"(\w+)",)re");
    const std::regex package(R"re(GetLangText\("(T\w+)")re");
    const std::regex keyWithDefault(R"re("(s[A-Z]\w*)",\s*"[^"]*[\x80-\xff])re");
    std::set<std::pair<std::string, std::string>> named;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Source + "/src")) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = kvx::testing::ReadFile(entry.path().string());
        std::set<std::string> packages;
        for (std::sregex_iterator m(text.begin(), text.end(), package), end; m != end; ++m)
            packages.insert((*m)[1]);
        if (text.find("OptLangText(") != std::string::npos) packages.insert("TfrmBaseOpt");
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m)
            named.insert({(*m)[1], (*m)[2]});
        if (packages.size() == 1)
            for (std::sregex_iterator m(text.begin(), text.end(), keyWithDefault), end; m != end; ++m)
                named.insert({*packages.begin(), (*m)[1]});
    }
    ASSERT_TRUE(named.count({"TfrmBaseGene", "sPublicVer"}));
    ASSERT_TRUE(named.count({"TfrmBaseGene", "sEnvSetting"}));
    for (const char* folder : {"CHT", "ENG"})
        for (const auto& [cls, key] : named) {
            const std::string file =
                Source + "/examples/install/MultiLanguage/" + folder + "/" + cls + ".Lng";
            EXPECT_NE(GetLangMsg(file, key, "\x01missing"), "\x01missing")
                << folder << "/" << cls << " " << key;
        }
}

} // namespace
} // namespace kvx
