#pragma once
// Shared by the tests of the job form in-process (TfrmBaseOpt and forms derived from it): the set-up
// SetParams would have made, and a fixture that owns the form under test.
#include "common/ServerInstall.h"
#include "framework/BaseOpt.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

namespace kvx::test {

// A job form with Prepare: what SetParams would have set up for the report BASR08 (user DS, company C1,
// database DB1, one fixed condition), Server standing for the application server, and the print date
// 2026/12/01 entered.
template <class TForm> class PreparedJobForm : public TForm {
public:
    using TForm::TForm;
    void Prepare(const rt::Variant& Server) {
        this->FEnvCount = 12;
        this->FFixedConditions = 1;
        this->FConditionCount = 1;
        this->FProgramID = "BASR08";
        this->FServerProgID = "BASR08S.Class1";
        this->FReportKind = "R";
        this->FUserID = "DS";
        this->FCompanyID = "C1";
        this->FDbName = "DB1";
        this->Server().SetAppServer(Server);
        this->edPrintDate->SetText("2026/12/01");
    }
};

// The form under test in a client installation whose application server is the one in this process;
// the headless dialogs start empty, and the form is freed when the test ends, before the members of a
// derived fixture go.
template <class TForm> class JobFormTest : public ::testing::Test {
protected:
    JobFormTest() { rt::HeadlessDialogs()->Reset(); }
    void TearDown() override {
        if (Form) rt::Free(Form.get());
        rt::Application->ProcessMessages();
    }
    // A new form without owner, kept in Form.
    TForm* Make() {
        Form = rt::New<TForm>(nullptr);
        return Form.get();
    }

    kvxtest::ServerInstall Install;
    rt::TComponentPtr<TForm> Form;
};

} // namespace kvx::test
