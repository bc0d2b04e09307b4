#pragma once
// The tour of the module's forms that the layout and the language checks share: a host session script
// that visits every page and state of the report form and opens its dialogs, and a form driver that
// hands a form to the check when the script shows "FORM#MARK STATE", and each message dialog while it is
// up. The checks run in both editions; the script leaves out what the earlier edition lacks.
#include "RuntimeFormDriver.h"
#include "common/PortalProcess.h"
#include "host/HostProcess.h"
#include "kvx/Edition.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvxtest {

// Checks a form in a state; what it answers is the text the script's "show" prints.
using FormCheck = std::function<std::string(rt::TCustomForm& form, const std::string& state)>;

// What the tour needs before its host session starts: the demo host database seeded at db (with the extra
// seed options, such as --language) and, in the current edition, the portal whose users the recipients
// dialog lists, named in that database. The answer is empty when all of it is in place, else what failed.
inline std::string PrepareTourHost(const std::filesystem::path& dir, const std::string& db,
                                   const std::vector<std::string>& seedOptions,
                                   std::optional<PortalProcess>& portal) {
    namespace ht = kvx::host::test;
    std::vector<std::string> seed{"--db", db, "--seed",
                                  (ht::SourceRoot() / "outside/host/sql/demo.sql").string()};
    seed.insert(seed.end(), seedOptions.begin(), seedOptions.end());
    const ht::SessionRun seeded =
        ht::Finish(dir, "seed", ht::Start(dir, "seed", ht::BinDir() + "/kvx-host", seed));
    if (seeded.Status != 0) return "seeding the host database failed: " + seeded.Err;
    if constexpr (kvx::edition::Notification) {
        portal.emplace(dir, ht::ReadFile(ht::SourceRoot() / "outside/portal/sql/demo.sql"));
        if (portal->Port() == 0) return "the portal did not start: " + portal->Errors();
        const ht::SessionRun set = ht::Finish(dir, "portal",
                                              ht::Start(dir, "portal", ht::BinDir() + "/kvx-host",
                                                        {"--db", db, "--portal", portal->Address()}));
        if (set.Status != 0) return "naming the portal failed: " + set.Err;
    }
    return {};
}

class TourDriver : public kvx::host::RuntimeFormDriver {
public:
    TourDriver(std::string mark, FormCheck check) : FMark("#" + std::move(mark)), FCheck(std::move(check)) {}

    std::string Text(const std::string& path) override {
        const size_t mark = path.find(FMark);
        if (mark == std::string::npos) return RuntimeFormDriver::Text(path);
        auto* form = dynamic_cast<rt::TCustomForm*>(rt::FindComponentByPath(path.substr(0, mark)));
        if (!form) throw std::runtime_error("no form " + path.substr(0, mark));
        return FCheck(*form, path.substr(std::min(path.size(), mark + FMark.size() + 1)));
    }

    void SetObserver(Observer observer) override {
        observer.DialogShown = [this, shown = observer.DialogShown](const std::string& type,
                                                                    const std::string& text, int answer) {
            for (int i = 0; i < rt::Screen->FormCount(); ++i)
                if (auto* box = dynamic_cast<rt::TMessageForm*>(rt::Screen->Forms(i)))
                    FCheck(*box, text.substr(0, rt::Utf8Offset(text, 12)));
            if (shown) shown(type, text, answer);
        };
        RuntimeFormDriver::SetObserver(std::move(observer));
    }

private:
    std::string FMark;
    FormCheck FCheck;
};

// The report form's pages and states and its dialogs, each shown with the mark.
inline std::string FormTourScript(const std::string& mark) {
    const std::string m = "#" + mark + " ";
    std::string s = R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
modal
  show "frmKtvr08)" +
                    m + R"(basic page"
  type frmKtvr08/ed03 "09"
  key frmKtvr08/ed03 Tab
  set frmKtvr08/ed03 ""
  key frmKtvr08/pgOption Ctrl+Tab
  show "frmKtvr08)" +
                    m + R"(system page"
)";
    if constexpr (kvx::edition::Notification)
        s += R"(  type frmKtvr08/edPrintDate "20261201"
  check frmKtvr08/chkNotify true
  show "frmKtvr08)" +
             m + R"(system page, notification"
  on-modal TfrmNotify
    show "frmNotify)" +
             m + R"(recipients"
    on-modal TfrmPortalUser
      show "frmPortalUser)" +
             m + R"(portal users"
      click frmPortalUser/BitBtn2
    end
    cell frmNotify/grReceive 0 1
    button frmNotify/grReceive
    click frmNotify/BitBtn2
  end
  click frmKtvr08/btnNotify
)";
    s += R"(  key frmKtvr08/pgOption Ctrl+Tab
  show "frmKtvr08)" +
         m + R"(advanced page"
  click frmKtvr08/btnPeriod
  show "frmKtvr08)" +
         m + R"(periodic, weekly"
  click frmKtvr08/rdoEveryday
  show "frmKtvr08)" +
         m + R"(periodic, daily"
  click frmKtvr08/rdoEveryMonth
  show "frmKtvr08)" +
         m + R"(periodic, monthly"
)";
    if constexpr (kvx::edition::HourlyCycle)
        s += "  click frmKtvr08/rbEveryHour\n  show \"frmKtvr08" + m + "periodic, hourly\"\n";
    s += R"(  choose frmKtvr08/cbocondition 0
  show "frmKtvr08)" +
         m + R"(periodic, a date range"
  click frmKtvr08/btnPreviewRuns
  show "frmKtvr08)" +
         m + R"(periodic, preview"
  click frmKtvr08/btnPeriod
  on-modal TfrmGeneCondition
    show "frmGeneCondition)" +
         m + R"(scheme"
    click frmGeneCondition/btnCancel
  end
  click frmKtvr08/btnInsert
  click frmKtvr08/btnCancel
end
)";
    return s;
}

} // namespace kvxtest
