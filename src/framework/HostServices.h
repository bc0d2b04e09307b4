#pragma once
// THostServices: the host's automation objects as the option form uses them: the host object itself
// (messages, help, file descriptions), its counter (system parameters and counters), its validator
// (look-ups of codes) and its look-up window (F2 pick lists, the calendar, phrases). Every call is
// late-bound and gives a neutral answer when the object is missing or fails.
//
// The services answer for the user, company and database the form was given; texts cross in the
// database's code page and are shown in the screen's once the form's texts are converted.
#include "core/Variant.h"

#include <memory>
#include <string>

namespace rt {
class TStringList;
class TControl;
} // namespace rt

namespace kvx {

class TfrmBaseGene;

class THostServices {
public:
    explicit THostServices(TfrmBaseGene& Form);
    ~THostServices();
    THostServices(const THostServices&) = delete;
    THostServices& operator=(const THostServices&) = delete;

    const rt::Variant& App() const { return FApp; }
    const rt::Variant& Counter() const { return FCounter; }
    const rt::Variant& Validator() const { return FValidator; }
    const rt::Variant& F2Window() const { return FF2Window; }
    void SetApp(const rt::Variant& App) { FApp = App; }
    void SetCounter(const rt::Variant& Counter) { FCounter = Counter; }
    void SetValidator(const rt::Variant& Validator) { FValidator = Validator; }
    void SetF2Window(const rt::Variant& F2Window) { FF2Window = F2Window; }

    // Lets go of the counter, validator and look-up window and forgets the system parameters (the host
    // object stays).
    void Reset();
    // The counter (with the company's system parameters) and the validator of the host object.
    // CompanyName gets the company's name when the counter answered.
    void Connect(std::string& CompanyName);
    // The host's look-up window.
    void ConnectF2Window();

    // A system parameter of the company; the empty name loads them all from the counter.
    std::string SysParam(const std::string& Name);
    // Date style 1..5 ("Sys001", 1 when unreadable) and date separator ("Sys002", "/" when empty).
    int DateStyle();
    std::string DateSeparator();

    // The text of message Type/Number, in the screen's code page.
    std::string MessageText(const std::string& Type, const std::string& Number) const;
    // The validator's record for Table/Key (QueryData when UseQuery, else CheckValue); false when there
    // is none or no validator.
    bool Query(const std::string& Table, const std::string& Key, const rt::Variant& Params,
               rt::Variant& Result, bool UseQuery);
    // The answer of the counter's service Name.
    void CounterValue(const std::string& Name, const rt::Variant& Arg, rt::Variant& Result);
    // The pick list of the look-up window for Table/Key; unassigned without a look-up window.
    void Lookup(const std::string& Table, const std::string& Key, const rt::Variant& Params,
                const std::string& Filter, bool Multi, rt::Variant& Result);
    // The date the user picks in the calendar, in the company's date style; Text when cancelled, empty
    // without a look-up window.
    void PickDate(const std::string& Text, std::string& Result);
    // The phrase the user picks; empty when none (or no look-up window).
    std::string PickPhrase();
    // Opens help Topic of the program group Group; nothing without a host object.
    void CallHelp(const std::string& Group, const std::string& Topic);

private:
    rt::Variant FromDBWhenShown(const rt::Variant& Value) const;

    TfrmBaseGene& FForm;
    rt::Variant FApp;
    rt::Variant FCounter;
    rt::Variant FValidator;
    rt::Variant FF2Window;
    std::unique_ptr<rt::TStringList> FSysInfo;
};

} // namespace kvx
