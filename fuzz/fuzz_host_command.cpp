// libFuzzer target: host commands. The bytes spell a tree of Variants (empty, null, numbers, booleans,
// texts, names of the form's components, nested arrays) handed to the option form's ExecuteHostCommand.
// A malformed command may be refused with one of the platform's exceptions (the controller reports it
// to the host) but never crashes; a request that is no array changes nothing.
#include "framework/BaseGene.h"
#include "rtti/Publish.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kvx {

class TfrmFuzzGene : public TfrmBaseGene {
    KVRT_CLASS(TfrmFuzzGene, TfrmBaseGene)
public:
    explicit TfrmFuzzGene(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
    bool ApplyHostConditions(const rt::Variant& Data) override { return Data.IsArray(); }
};

KVRT_PUBLISHED(TfrmFuzzGene) {}

} // namespace kvx

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool AtEnd() const { return FPos >= FSize; }
    uint8_t Byte() { return AtEnd() ? 0 : FData[FPos++]; }

    rt::Variant Value(int depth) {
        static const char* const kNames[] = {"edPrintDate", "btnOk",  "lstCondition",
                                             "pgOption",    "noSuch", ""};
        switch (Byte() % 9) {
        case 0:
            return rt::Variant();
        case 1:
            return rt::Null();
        case 2:
            return rt::Variant(static_cast<int>(static_cast<int8_t>(Byte())));
        case 3:
            return rt::Variant((Byte() & 1) != 0);
        case 4: {
            std::string text;
            for (int n = Byte() % 16; n > 0 && !AtEnd(); --n) text += static_cast<char>(Byte());
            return rt::Variant(text);
        }
        case 5:
            return rt::Variant(static_cast<double>(static_cast<int8_t>(Byte())) / 4);
        case 6:
            return rt::Variant(kNames[Byte() % 6]);
        default: {
            if (depth >= 8) return rt::Variant();
            std::vector<rt::Variant> items;
            for (int n = Byte() % 5; n > 0 && !AtEnd(); --n) items.push_back(Value(depth + 1));
            return rt::VarArrayOf(items);
        }
        }
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kvx::TfrmFuzzGene* form = rt::New<kvx::TfrmFuzzGene>(nullptr);
    rt::HeadlessDialogs()->Reset();
    Reader reader(data, size);
    const rt::Variant request = reader.Value(0);
    const bool autoRun = form->AutoRun();
    try {
        form->ExecuteHostCommand(request);
    } catch (const rt::Exception&) {
        return 0;
    }
    if (!request.IsArray() && form->AutoRun() != autoRun) std::abort();
    return 0;
}
