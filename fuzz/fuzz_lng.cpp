// Language files of any content and encoding applied to a form: a parse error is reported, every
// attribute is applied or skipped, never a crash.
#include "i18n/LanguageController.h"
#include "ui/ComCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Target builds one form with four controls named frmFuzz, lbl01, cbo01, mmo01 and lv01, so that
// language attributes addressed by those names have something to land on. The combo has two items
// with index 1 and the list view has one column and one item, so captions and items can be set
// too.
struct Target {
    Target() : Form(rt::New<rt::TForm>(nullptr)) {
        Form->SetName("frmFuzz");
        auto* label = rt::New<rt::TLabel>(Form.get());
        label->SetName("lbl01");
        label->SetParent(Form.get());
        auto* combo = rt::New<rt::TComboBox>(Form.get());
        combo->SetName("cbo01");
        combo->SetParent(Form.get());
        combo->Items()->SetText("a\nb");
        combo->SetItemIndex(1);
        auto* memo = rt::New<rt::TMemo>(Form.get());
        memo->SetName("mmo01");
        memo->SetParent(Form.get());
        auto* view = rt::New<rt::TListView>(Form.get());
        view->SetName("lv01");
        view->SetParent(Form.get());
        view->Columns()->Add()->SetCaption("c");
        view->Items()->Add()->SetCaption("i");
        Lang = rt::New<kvx::TQvLangController>(Form.get());
    }
    rt::TOwnedPtr<rt::TForm> Form;
    kvx::TQvLangController* Lang;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The target is static, so the form is built once and every input applies to the form the
    // earlier inputs left behind.
    static Target target;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The raw bytes go through LangFileText before they become the controller's XML lines.
    target.Lang->XMLLines()->SetText(kvx::LangFileText(bytes));
    try {
        // A parse error surfaces as LanguageControllerError, either on activation or while
        // applying, and is the accepted outcome. Any other exception leaves the function and fails
        // the run.
        target.Lang->SetActive(true);
        target.Lang->Reader().ApplyTo(target.Form.get());
    } catch (const kvx::LanguageControllerError&) {
    }
    // The controller is deactivated after every input, also after a caught error, so each input
    // starts from an inactive controller.
    target.Lang->SetActive(false);
    return 0;
}
