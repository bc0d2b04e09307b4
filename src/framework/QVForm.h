#pragma once
// TQVForm: the ancestor of every window of the module. It carries the form's code-page converter and
// language controller; on creation it clears input-method settings, gives English mode its fonts and
// makes two-state glyphs for buttons; on show it applies the language files of its class chain and
// converts its texts to the screen's code page once.
#include "i18n/CodeConverter.h"
#include "i18n/LanguageController.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <string>

namespace rt {
class TBitmap;
class TLabel;
class TAnimate;
} // namespace rt

namespace kvx {

class TQVForm : public rt::TForm {
    KVRT_CLASS(TQVForm, rt::TForm)
public:
    explicit TQVForm(rt::TComponent* AOwner);

    // Applies the language files of Target's classes (base first) or of its own class only. The walk
    // stops at the platform's form class; ApplyLanguageOwn stops at TQVForm too.
    virtual void ApplyLanguage(rt::TComponent* Target, bool WithAncestors);
    virtual void ApplyLanguageOwn(rt::TComponent* Target, bool WithAncestors);

    // Converts the whole form once (later calls do nothing).
    void ConvertFormTexts();
    int ShowMsg(const std::string& Text, rt::TMsgDlgType DlgType, rt::TMsgDlgButtons Buttons);
    std::string GetSysCodePage() const;
    // "437" English, "936" simplified Chinese, "950" traditional Chinese.
    std::string GetLangCodePage() const;
    int GetScreenConversion() const;
    // Value := the text Ident of Package's language file, else Default (passed through the converter's
    // ToUI first when ConvertDefault is true).
    void GetLangText(const std::string& Package, const std::string& Ident, std::string& Value,
                     bool ConvertDefault, const std::string& Default) const;

    bool TextsConverted() const { return FTextsConverted; }
    bool TranslateOnShow() const { return FTranslateOnShow; }
    void SetTranslateOnShow(bool Value) { FTranslateOnShow = Value; }

    // Published components.
    TCodeConverter* QvConverter = nullptr;
    TQvLangController* LangController = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormShow(rt::TObject* Sender);

private:
    bool FTextsConverted = false;
    bool FTranslateOnShow = true;
};

// A bitmap of Source's size: the embossed disabled look of Source's figure (dark pixels and light
// pixels at its edge), a highlight copy one pixel down and right under a shadow copy, on button face.
rt::TBitmap* MakeDisabledImage(rt::TBitmap* Source);
// Glyph becomes twice as wide: the normal image on the left, the disabled one on the right.
void MakeTwoStateGlyph(rt::TBitmap* Glyph);

// The small borderless window shown while a report is being opened.
class TfrmRunningWinC : public TQVForm {
    KVRT_CLASS(TfrmRunningWinC, TQVForm)
public:
    explicit TfrmRunningWinC(rt::TComponent* AOwner) : TQVForm(AOwner) {}
    void SetAnimating(bool Value);

    rt::TLabel* Label1 = nullptr;
    rt::TAnimate* Animate1 = nullptr;
};

} // namespace kvx
