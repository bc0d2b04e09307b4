// A report library whose controller raises from Run something other than the platform's exceptions:
// the caller must still release the controller (which leaves a mark in $KVX_TEST_RELEASE_MARK) and
// unload the library.
#include "contracts/SvrController.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

class TThrowingController final : public kvx::report::TSvrController {
public:
    bool Run(const rt::Variant&) override { throw std::runtime_error("unexpected"); }
    void GetLastError(std::u16string& Text) override { Text.clear(); }
    void Release() override {
        if (const char* mark = std::getenv("KVX_TEST_RELEASE_MARK")) std::ofstream(mark) << "released";
        delete this;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) kvx::report::TSvrController* GetSvrController() {
    return new TThrowingController();
}
