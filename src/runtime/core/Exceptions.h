#pragma once
// The platform's exception hierarchy. Module code catches Exception at operation boundaries and lets
// anything else propagate.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace rt {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string FMessage;
};

#define KVRT_EXCEPTION(Name, Base)                                                                           \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* ClassName() const noexcept override { return #Name; }                                    \
    };

KVRT_EXCEPTION(EConvertError, Exception)
KVRT_EXCEPTION(EVariantError, Exception)
KVRT_EXCEPTION(EVariantTypeCastError, EVariantError)
KVRT_EXCEPTION(EVariantBadIndexError, EVariantError)
KVRT_EXCEPTION(EVariantArrayCreateError, EVariantError)
KVRT_EXCEPTION(EVariantArrayLockedError, EVariantError)
KVRT_EXCEPTION(EOleError, Exception)

// Status codes of automation failures (the platform's HRESULT values, as signed 32-bit numbers).
namespace hr {
constexpr int32_t Code(uint32_t value) {
    return static_cast<int32_t>(value);
}
constexpr int32_t E_FAIL = Code(0x80004005);
constexpr int32_t DISP_E_MEMBERNOTFOUND = Code(0x80020003); // the member exists, not for this kind of call
constexpr int32_t DISP_E_TYPEMISMATCH = Code(0x80020005);
constexpr int32_t DISP_E_UNKNOWNNAME = Code(0x80020006);
constexpr int32_t DISP_E_BADPARAMCOUNT = Code(0x8002000E);
constexpr int32_t REGDB_E_CLASSNOTREG = Code(0x80040154);
constexpr int32_t CO_E_CLASSSTRING = Code(0x800401F3);
constexpr int32_t MK_E_UNAVAILABLE = Code(0x800401E3);
} // namespace hr

// An automation failure with its status code. The automation layer raises it for an unknown member
// name, a call the member does not support and a wrong number or type of arguments, in-process and
// (carried by the wire) over TCP alike.
class EOleSysError : public EOleError {
public:
    explicit EOleSysError(std::string message, int32_t errorCode = hr::E_FAIL)
        : EOleError(std::move(message)), FErrorCode(errorCode) {}
    int32_t ErrorCode() const noexcept { return FErrorCode; }
    const char* ClassName() const noexcept override { return "EOleSysError"; }

private:
    int32_t FErrorCode;
};

// An exception raised by the automation object itself, as its caller sees it. Source names the class
// of the original exception when it crossed a process boundary (empty in-process).
class EOleException : public EOleError {
public:
    explicit EOleException(std::string message, std::string source = {})
        : EOleError(std::move(message)), FSource(std::move(source)) {}
    const std::string& Source() const noexcept { return FSource; }
    const char* ClassName() const noexcept override { return "EOleException"; }

private:
    std::string FSource;
};

KVRT_EXCEPTION(EInvalidOperation, Exception)
KVRT_EXCEPTION(EInvalidPointer, Exception)
KVRT_EXCEPTION(EAbstractError, Exception)
KVRT_EXCEPTION(EListError, Exception)
KVRT_EXCEPTION(EStringListError, EListError)
KVRT_EXCEPTION(EComponentError, Exception)
KVRT_EXCEPTION(EPropertyError, Exception)
KVRT_EXCEPTION(EReadError, Exception)
KVRT_EXCEPTION(EResNotFound, Exception)
KVRT_EXCEPTION(EOSError, Exception)
KVRT_EXCEPTION(ERegistryException, Exception)
KVRT_EXCEPTION(EIniFileException, Exception)
KVRT_EXCEPTION(EDBEditError, Exception)
KVRT_EXCEPTION(EAbort, Exception)
KVRT_EXCEPTION(EStreamError, Exception)
KVRT_EXCEPTION(EFOpenError, EStreamError)
KVRT_EXCEPTION(EFCreateError, EStreamError)
KVRT_EXCEPTION(ESocketConnectionError, Exception)

// The server could not be reached at all (no TCP connection, so nothing was sent): another server may be
// tried. Its texts and class name are those of ESocketConnectionError.
class ESocketUnreachableError : public ESocketConnectionError {
public:
    using ESocketConnectionError::ESocketConnectionError;
};

} // namespace rt
