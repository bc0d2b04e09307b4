#pragma once
// TCodeConverter: the GB/BIG5 conversion of a form's texts, of Variant values between the program, the
// user interface and the database, and the fonts that show the texts. Every form carries one as
// QvConverter. The code pages and the two conversion modes come from the client (or server)
// configuration when the converter is made and stay fixed for its life.
#include "classes/Component.h"
#include "core/Variant.h"
#include "i18n/TranslatorU.h"
#include "kvx/Edition.h"
#include "rtti/TypInfo.h"
#include "ui/Dialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rt {
class TFont;
class TCustomForm;
} // namespace rt

namespace kvx {

KVRT_ENUM(TDesignType, dtClient, dtServer)

// Conversion types of Convert: BIG5 to GB, GB to BIG5; any other value leaves texts alone.
inline constexpr int ctBig5ToGB = 1;
inline constexpr int ctGBToBig5 = 2;

// The Chinese face every converted font gets, and its character sets.
inline constexpr const char* ConvertedFontName = "SimSun";
inline constexpr int CharsetGB2312 = 134;
inline constexpr int CharsetBig5 = 136;

// A control that keeps texts beyond its published properties (internal lists, per-cell texts) converts
// them itself when its form is converted GB to BIG5.
class IConvertibleTexts {
public:
    virtual ~IConvertibleTexts() = default;
    virtual void ConvertTexts(const std::function<std::string(const std::string&)>& Convert) = 0;
};

class TCodeConverter : public rt::TComponent {
    KVRT_CLASS(TCodeConverter, rt::TComponent)
public:
    // Reads the code pages and modes of the configuration DesignType selects; with a user-interface
    // mode other than 0 it loads the conversion library and raises when that fails (the owning form
    // cannot be made then; the reason is in the alert log).
    explicit TCodeConverter(rt::TComponent* AOwner);
    // A converter of the server installation (dtServer) reads the server configuration instead.
    TCodeConverter(rt::TComponent* AOwner, TDesignType Type);
    ~TCodeConverter() override;

    // Converts the whole form once: captions, hints, item lists, column titles, grid cells, fonts and
    // owner-drawn list painting. Only with a user-interface mode that needs it (2 or 4).
    void ConvertForm(rt::TCustomForm* Form, bool Deep);

    // A copy of Value with its texts converted (type ctBig5ToGB or ctGBToBig5), nested arrays included.
    rt::Variant Convert(int Type, const rt::Variant& Value) const;
    rt::Variant ToUI(const rt::Variant& Value) const;
    rt::Variant FromDB(const rt::Variant& Value) const;
    // Never raise: on any error the value comes back unconverted.
    rt::Variant ToDB(const rt::Variant& Value) const noexcept;
    // The earlier edition converts nothing from the screen back to program texts.
    template <bool Enabled = edition::LocalizedDataSets>
    requires Enabled rt::Variant FromUI(const rt::Variant& Value)
    const noexcept { return FromUIValue(Value); }

    std::string GBToBig5Text(const std::string& S) const;
    std::string Big5ToGBText(const std::string& S) const;

    // "SimSun" with the BIG5 character set for modes 2 and 3, the GB2312 set otherwise.
    static void ApplyModeFont(int Mode, rt::TFont* Font);

    // A message dialog in the converted font, captioned like the owning form; 0 for an empty text.
    int ShowConvertedMessage(const std::string& Text, rt::TMsgDlgType DlgType, rt::TMsgDlgButtons Buttons);

    // The property Name is published with a type of that name (ignoring case).
    static bool HasPropOfType(const rt::TObject* Component, const std::string& Name,
                              const std::string& TypeName);

    TDesignType DesignType() const { return FDesignType; }
    void SetDesignType(TDesignType v) { FDesignType = v; }
    const std::string& SysCodePage() const { return FSysCodePage; }
    const std::string& UICodePage() const { return FUICodePage; }
    const std::string& DBCodePage() const { return FDBCodePage; }
    uint8_t UIConvertMode() const { return FUIConvertMode; }
    uint8_t DBConvertMode() const { return FDBConvertMode; }
    const TTranslator* Translator() const { return FTranslator.get(); }

private:
    void LoadCodePages();
    rt::Variant FromUIValue(const rt::Variant& Value) const noexcept;
    std::string ConvertText(int Type, const std::string& S) const;
    rt::Variant ConvertArray(int Type, const rt::Variant& Value) const;
    void ConvertStrProp(rt::TObject* Obj, const char* Name, int Type);
    void ConvertComponent(rt::TComponent* Component, bool Deep);

    std::unique_ptr<TTranslator> FTranslator;
    std::string FSysCodePage = "936";
    std::string FUICodePage = "936";
    std::string FDBCodePage = "936";
    uint8_t FUIConvertMode = 0;
    uint8_t FDBConvertMode = 0;
    TDesignType FDesignType = dtClient;
};

} // namespace kvx
