// The conversion library through its C contract, loaded as the module loads it.
#include "Qvlanguage.h"

#include "os/CodePage.h"
#include "os/DynLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Loads the library once for the whole suite and looks up GBtoBIG5 and BIG5toGB through one
// function type. A failed lookup stops the suite before any test calls a null pointer.
class QvlanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Lib = rt::LoadLibrary(std::string(KVX_BIN_DIR) + "/Qvlanguage.so");
        ASSERT_NE(Lib, nullptr) << rt::LastLibraryError();
        ToBig5 = rt::GetProcAddressAs<QvConvertTextFn>(Lib, "GBtoBIG5");
        ToGB = rt::GetProcAddressAs<QvConvertTextFn>(Lib, "BIG5toGB");
        ASSERT_NE(ToBig5, nullptr);
        ASSERT_NE(ToGB, nullptr);
    }
    // The converter pointers point into the library, so they are only valid until this runs.
    static void TearDownTestSuite() { rt::FreeLibrary(Lib); }

    // UTF-8 in, UTF-8 out, with the legacy encodings on the library's side.
    static std::string Call(QvConvertTextFn fn, const std::string& utf8, int from, int to) {
        const std::string bytes = rt::Utf8ToCodePage(utf8, from);
        // Preset to a nonzero value, so the empty case passes only if the converter writes the
        // length back.
        size_t length = 99;
        char* result = fn(bytes.data(), bytes.size(), &length);
        EXPECT_NE(result, nullptr);
        if (!result) return "<null>";
        const std::string out = rt::CodePageToUtf8(std::string_view(result, length), to);
        std::free(result);
        return out;
    }

    static inline rt::HMODULE Lib = nullptr;
    static inline QvConvertTextFn ToBig5 = nullptr;
    static inline QvConvertTextFn ToGB = nullptr;
};

// Every pair is converted both ways. Empty and ASCII text must come back unchanged.
TEST_F(QvlanguageTest, ConvertsWithTaiwanTablesBothWays) {
    struct Case {
        const char* gb;
        const char* big5;
    };
    const Case cases[] = {
        {"", ""},
        {"ABC 123;", "ABC 123;"},
        {"生产入库单", "生產入庫單"},
        {"条件方案", "條件方案"},
        {"报表开启中，请稍候...", "報表開啟中，請稍候..."},
        {"后台", "後臺"}, // Taiwan standard (not the plain traditional table)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(ToBig5, c.gb, 936, 950), c.big5) << c.gb;
        EXPECT_EQ(Call(ToGB, c.big5, 950, 936), c.gb) << c.big5;
    }
}

// A zero byte inside the text is kept. The decoded result is 7 UTF-8 bytes (3, 1, 3), and the
// buffer still ends with a terminator.
TEST_F(QvlanguageTest, KeepsZeroBytesAndReplacesInvalidInput) {
    size_t length = 0;
    const std::string withZero("\xC9\xFA\0\xB2\xFA", 5); // 生 NUL 产 in GBK
    char* result = ToBig5(withZero.data(), withZero.size(), &length);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(rt::CodePageToUtf8(std::string_view(result, length), 950), std::string("生\0產", 7));
    EXPECT_EQ(result[length], '\0');
    std::free(result);

    // An invalid byte becomes '?' instead of failing the call.
    const std::string broken("A\xFF", 2); // 0xFF is no lead byte in GBK
    result = ToBig5(broken.data(), broken.size(), &length);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result, length), "A?");
    std::free(result);

    // A null input of length 0 still yields a buffer of length 0 that must be freed. A null input
    // with a nonzero length returns nullptr, and QvLanguageLastError reports "no text".
    result = ToGB(nullptr, 0, &length);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(length, 0u);
    std::free(result);
    EXPECT_EQ(ToGB(nullptr, 3, &length), nullptr);
    EXPECT_STREQ(rt::GetProcAddressAs<const char* (*)()>(Lib, "QvLanguageLastError")(), "no text");
}

} // namespace
