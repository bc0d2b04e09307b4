#pragma once
// TSchemeList: the user's condition schemes for this program, kept by the application server and shown
// in the form's scheme list view: loading the list, storing, opening, deleting and renaming a scheme,
// and the list's columns and view styles.
//
// The schemes are read through the form's client dataset; names and values cross to the server in the
// database's code page.
#include <cstddef>
#include <string>
#include <vector>

namespace rt {
class TListItem;
class TMenuItem;
} // namespace rt

namespace kvx {

class TfrmBaseGene;

class TSchemeList {
public:
    explicit TSchemeList(TfrmBaseGene& Form) : FForm(Form) {}
    TSchemeList(const TSchemeList&) = delete;
    TSchemeList& operator=(const TSchemeList&) = delete;

    // Reads the user's schemes into the list; false without a server, list or dataset. Raises when the
    // server fails (the list then shows what it showed before).
    bool Load();
    // Stores Values (the captured lines of PropList) as the scheme SchemeName; false with Error() set
    // when the server refuses.
    bool Store(const std::string& PropList, const std::string& Values, const std::string& SchemeName,
               bool Replace);
    // Restores the selected scheme into the form.
    void OpenSelected();
    // Deletes the selected scheme once the user confirms, and reloads the list.
    void DeleteSelected();
    // The user renamed Item to S in place: S is checked and stored, or put back to the old name.
    void Rename(rt::TListItem* Item, std::string& S);

    // The list's two columns, in the interface's language.
    void SetupColumns();
    void SetViewStyle(int Style, rt::TMenuItem* Item);

    // The server's text of the last store that failed (empty after a store that succeeded).
    const std::string& Error() const { return FError; }
    // The scheme captions of the list, in list order.
    std::vector<std::string> Names() const;
    // Bytes of Text in the interface's code page (a Chinese character counts two).
    size_t NameBytes(const std::string& Text) const;

private:
    TfrmBaseGene& FForm;
    std::string FError;
};

} // namespace kvx
