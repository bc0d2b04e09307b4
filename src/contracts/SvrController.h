#pragma once
// The interface of a report's server-side library (KTVR08S.so and its kind): one C export,
// GetSvrController, answering a new controller object. The caller runs the job through the controller,
// reads its last error and releases it; the library frees the object itself, so the caller never
// deletes it and the two sides need not share an allocator.
//
//   using GetSvrControllerFn = kvx::report::TSvrController* (*)();
//   auto* c = reinterpret_cast<GetSvrControllerFn>(dlsym(lib, "GetSvrController"))();
//   const bool ok = c->Run(params);   // the 12- or 7-element parameter array
//   std::u16string text;
//   c->GetLastError(text);            // empty when the run had nothing to report
//   c->Release();
//
// Run never raises: a failure makes it answer false and GetLastError tells why. The controller is
// used from one thread at a time; separate controllers may run at the same time.
#include "core/Variant.h"

#include <string>

namespace kvx::report {

class TSvrController {
public:
    // Runs the job of the parameter array; true when the report was produced.
    virtual bool Run(const rt::Variant& Params) = 0;
    // The text of the last run's failure, or empty.
    virtual void GetLastError(std::u16string& Text) = 0;
    // Frees the controller; it must not be used afterwards.
    virtual void Release() = 0;

protected:
    TSvrController() = default;
    ~TSvrController() = default; // only Release frees a controller
    TSvrController(const TSvrController&) = delete;
    TSvrController& operator=(const TSvrController&) = delete;
};

using GetSvrControllerFn = TSvrController* (*)();

} // namespace kvx::report

// The library's one export: a new controller, or null when none can be made.
extern "C" kvx::report::TSvrController* GetSvrController();
