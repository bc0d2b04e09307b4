#pragma once
// How the look-up window's services ask the user. The host's services library answers as a user
// accepting the first offer would (TScriptedLookupPresenter, the default); the windowed program installs
// a presenter that shows real dialogs. The interface uses standard types only, so that a presenter can
// live in a library of its own (loaded at run time) that knows nothing of the host's other types.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kvx::host {

struct TLookupRequest {
    std::string Table; // look-up definition: table and key
    std::string Key;
    std::vector<std::string> Columns;           // column names of the look-up statement
    std::string Title;                          // the look-up's caption in the host's language, or ""
    std::vector<std::string> ColumnCaptions;    // the columns' captions by position ("" or missing: none)
    std::vector<std::vector<std::string>> Rows; // every row it returned, as texts
    std::string Filter;                         // the search text the caller offers
    bool Multiple = false;                      // the caller accepts several rows
};

class TLookupPresenter {
public:
    virtual ~TLookupPresenter() = default;
    // The chosen rows as indexes into request.Rows, in row order; empty when nothing is chosen.
    virtual std::vector<size_t> PickRows(const TLookupRequest& request) = 0;
    // The chosen date as YYYYMMDD, or nothing when the user cancels. offered is the caller's YYYYMMDD
    // text (possibly malformed).
    virtual std::optional<std::string> PickDate(const std::string& offered) = 0;
    // The index of the chosen phrase, or nothing.
    virtual std::optional<size_t> PickPhrase(const std::vector<std::string>& phrases) = 0;
};

// The answers of a user accepting the first offer: the rows whose first column starts with the filter
// (all of them for a multiple selection, the first otherwise), the offered date, the first phrase.
class TScriptedLookupPresenter : public TLookupPresenter {
public:
    std::vector<size_t> PickRows(const TLookupRequest& request) override;
    std::optional<std::string> PickDate(const std::string& offered) override;
    std::optional<size_t> PickPhrase(const std::vector<std::string>& phrases) override;
};

} // namespace kvx::host
