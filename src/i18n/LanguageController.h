#pragma once
// The language controller: language files (".Lng", XML) that set the texts and other published
// properties of a form's components, and the translatable texts of the module looked up by id.
//
// A file is one XML document. Its document element's attributes apply to the form itself; the first
// element anywhere in the document whose tag is a component's name carries that component's texts, one
// property per attribute (attribute name = property path, attribute value = text). Paths: "Caption",
// "Font.Name" (dotted through object properties), "Items_2" / "Lines_0" (a line of the component's
// string list, the list growing to hold it, up to line 65535; the lines of one element are set in one
// update block, so that the control shows its list again once), "Items_1.Caption" / "Columns_0.Caption"
// (an item of a collection or list view). A message is an element named after its id with the attribute
// "Msg".
//
// Files are in one folder per user-interface language: <installation>/MultiLanguage/<CHS|CHT|ENG>/,
// one file per form class, named after the class. Files in a legacy encoding (GB2312, GBK, BIG5) are
// decoded before parsing.
#include "classes/Component.h"
#include "core/Exceptions.h"
#include "i18n/CodeConverter.h"
#include "rtti/Method.h"

#include <memory>
#include <string>
#include <string_view>

namespace rt {
class TStringsObject;
}

namespace kvx {

class LanguageControllerError : public rt::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "LanguageControllerError"; }
};

// Before and after a component takes the texts of its element (named ElementName).
KVRT_EVENT(TLangLoadEvent,
           void(rt::TObject* Sender, rt::TComponent* Component, const std::string& ElementName))

// The folder of a user-interface code page: "936" CHS, "950" CHT, "437" ENG, else empty.
std::string LangFolderName(const std::string& CodePage);
// <installation>/MultiLanguage/<folder>/ of the client (or server) installation; empty when the code
// page has no folder or the folder does not exist.
std::string GetLangDir(bool Server);
// The "Msg" attribute of the element named Id in the file; Default when the file is missing, does not
// parse, or holds no such text. Never raises.
std::string GetLangMsg(const std::string& FileName, const std::string& Id, const std::string& Default);
// GetLangMsg on the file of PackageName in the language folder.
std::string GetLangText(bool Server, const std::string& PackageName, const std::string& Id,
                        const std::string& Default);

// The text of a language file's bytes as UTF-8: a byte-order mark, else the encoding its XML declaration
// names (GB2312, GBK, GB18030, BIG5, UTF-8), else UTF-8 when the bytes are valid UTF-8, else the legacy
// code pages. The declaration is left as it is.
std::string LangFileText(std::string_view Bytes);

// The object held by the published class property Name of Object; null when there is none.
rt::TObject* GetObjectPropByName(rt::TObject* Object, const std::string& Name);
// Sets a dotted property path from text (colour and cursor names, enumerations, sets, numbers, texts).
// A property the object does not publish changes nothing; a text that does not convert raises.
void SetPropPath(rt::TObject* Object, const std::string& Path, const std::string& Value);
// The same, answering false (with the reason in Why) instead of raising or skipping silently.
bool TrySetPropPath(rt::TObject* Object, const std::string& Path, const std::string& Value,
                    std::string* Why = nullptr) noexcept;

// A parsed language file.
struct TLangDocument;

// Applies a parsed file to a component and everything it owns.
class TLangReader {
public:
    explicit TLangReader(std::shared_ptr<const TLangDocument> Document);
    virtual ~TLangReader();
    TLangReader(const TLangReader&) = delete;
    TLangReader& operator=(const TLangReader&) = delete;

    virtual void ApplyTo(rt::TComponent* Component);

    // Names of components whose elements are not applied (compared trimmed and ignoring case).
    rt::TStringList ExcludeControls;
    TLangLoadEvent BeforeLoadComponent;
    TLangLoadEvent AfterLoadComponent;
    rt::TObject* Sender = nullptr;

private:
    void ApplyElement(rt::TComponent* Component, const void* Element);
    bool Excluded(const std::string& Name) const;
    void ReportUnknownElements(rt::TComponent* Root) const;

    std::shared_ptr<const TLangDocument> FDocument;
};

class TLanguageController : public rt::TComponent {
    KVRT_CLASS(TLanguageController, rt::TComponent)
public:
    explicit TLanguageController(rt::TComponent* AOwner);
    ~TLanguageController() override;

    // True when a document with a document element is loaded. Setting it true parses XMLLines (when not
    // empty) or FileName and raises LanguageControllerError with the parser's reason when the text does
    // not parse (nothing changes then); setting it false releases the document.
    bool Active() const;
    void SetActive(bool Value);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    // Text parsed instead of the file when not empty. Changing it deactivates the controller and, when
    // it holds text, clears FileName.
    rt::TStringsObject* XMLLines() const { return FXMLLines.get(); }
    void SetXMLLines(rt::TStringsObject* Value);
    rt::TStringsObject* ExcludeControls() const { return FExcludeControls.get(); }
    void SetExcludeControls(rt::TStringsObject* Value);
    // The reader of the active document; raises LanguageControllerError when inactive.
    TLangReader& Reader() const;

    rt::TNotifyEvent BeforeOpen;
    rt::TNotifyEvent AfterOpen;
    rt::TNotifyEvent BeforeClose;
    rt::TNotifyEvent AfterClose;
    TLangLoadEvent BeforeLoadComponent;
    TLangLoadEvent AfterLoadComponent;

protected:
    void Loaded() override;
    void Open();
    void Close();

private:
    void XMLLinesChanged(rt::TObject* Sender);
    void ExcludeChanged(rt::TObject* Sender);

    std::string FFileName;
    std::unique_ptr<rt::TStringsObject> FXMLLines;
    std::unique_ptr<rt::TStringsObject> FExcludeControls;
    std::shared_ptr<const TLangDocument> FDocument;
    std::unique_ptr<TLangReader> FReader;
    bool FStreamedActive = false;
};

class TQvLangController : public TLanguageController {
    KVRT_CLASS(TQvLangController, TLanguageController)
public:
    explicit TQvLangController(rt::TComponent* AOwner) : TLanguageController(AOwner) {}

    TDesignType DesignType() const { return FDesignType; }
    void SetDesignType(TDesignType Value) { FDesignType = Value; }
    // The base name of the file: a new name makes FileName the file of that name in the language folder
    // and deactivates the controller.
    const std::string& LangPackageName() const { return FLangPackageName; }
    void SetLangPackageName(const std::string& Value);
    // The same with the language folder found already (GetLangDir), for many names in a row.
    void SetLangPackageNameIn(const std::string& Value, const std::string& LangDir);

private:
    TDesignType FDesignType = dtClient;
    std::string FLangPackageName;
};

// Applies the files of Target's classes in order, the most basic class first, so that a derived class's
// file wins: with ancestors every class from the one below StopAt (exclusive) down to Target's own,
// otherwise Target's class alone. A class without a file is skipped; a file that does not parse is
// reported in the alert log with its reason and changes nothing.
void ApplyLanguageFiles(TQvLangController& Controller, rt::TComponent* Target, bool WithAncestors,
                        rt::TClass StopAt);

} // namespace kvx
