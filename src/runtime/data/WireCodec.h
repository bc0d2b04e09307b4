#pragma once
// The remote-data wire format: Variants as tagged JSON values and the JSON-RPC 2.0 messages that carry
// automation calls between a client and an application server. docs/wire-protocol.md describes it; the
// client (TSocketConnection) and the server program both use these functions, so the two sides cannot
// drift apart. JSON stays inside this unit: callers see texts and Variants only.
#include "automation/Dispatch.h"
#include "core/Exceptions.h"
#include "core/Variant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt::wire {

// Version of the protocol, exchanged by "rpc.open".
constexpr int kProtocolVersion = 1;
// The port an application-server daemon listens on unless told otherwise.
constexpr int kDefaultPort = 7311;
// Largest frame a client accepts (the payload, without the 4-byte length): answers may be large.
constexpr size_t kMaxFrameSize = size_t{64} << 20;
// Largest request a server accepts unless configured otherwise.
constexpr size_t kMaxRequestSize = size_t{4} << 20;
// Deepest nesting of arrays a decoded Variant may have.
constexpr int kMaxNesting = 64;
// Deepest JSON nesting a message may have: a Variant nested kMaxNesting deep inside a request or an
// answer, with room to spare.
constexpr int kMaxJsonDepth = 2 * kMaxNesting + 8;
// Decoded memory a message may take unless told otherwise: this many bytes per byte of its text, plus
// kDecodeAllowance. Messages this writer produces take a fraction of it.
constexpr size_t kDecodeFactor = 48;
constexpr size_t kDecodeAllowance = size_t{1} << 20;

// JSON-RPC error codes used on the wire.
enum ErrorCode : int {
    errParse = -32700,          // the frame is not JSON
    errInvalidRequest = -32600, // JSON, but not a request of this protocol
    errMethodNotFound = -32601, // no such member on the server object
    errInvalidParams = -32602,  // arguments of the wrong shape or a Variant that cannot be decoded
    errInternal = -32603,       // the server failed for a reason of its own
    errApplication = -32000,    // the server object raised an exception: message and class travel
    errSessionNotOpen = -32001, // a call before "rpc.open"
    errUnknownServer = -32002,  // "rpc.open" named a server this daemon does not serve
    errProtocolVersion = -32003,
    errFrameTooLarge = -32004,
    errServerBusy = -32005,    // too many clients, too many request bytes in flight, out of memory
    errNotAuthorised = -32006, // "rpc.open" without the key this server requires
};

// A fault in a message: the JSON-RPC code, and the id of the request when it could be read (as JSON
// text, "null" otherwise) so that the answer can name it.
class EWireError : public Exception {
public:
    EWireError(int code, std::string message, std::string idJson = "null")
        : Exception(std::move(message)), FCode(code), FIdJson(std::move(idJson)) {}
    int Code() const noexcept { return FCode; }
    const std::string& IdJson() const noexcept { return FIdJson; }
    const char* ClassName() const noexcept override { return "EWireError"; }

private:
    int FCode;
    std::string FIdJson;
};

// What decoding one message may cost. The decoders estimate the memory of what they build (the JSON
// document when the message needs one, and the Variants) as they go, and stop with EWireError when a
// bound is passed: errInvalidRequest for nesting or memory beyond the limits, errServerBusy when Take
// refuses. No message, however made, costs more than these bounds allow.
// Nesting deeper than kMaxJsonDepth is refused before it is built.
struct DecodeLimits {
    size_t MaxMemory = 0; // estimated bytes; 0: kDecodeFactor times the text's size + kDecodeAllowance
    // Asked for more memory before it is used, in steps of at least kDecodeStep bytes; false: there is
    // none to be had now. Empty: only MaxMemory counts.
    std::function<bool(size_t)> Take;
};
constexpr size_t kDecodeStep = size_t{16} << 10;

// One Variant as JSON text. A dispatch value (anywhere inside) raises EWireError(errInvalidParams):
// an object reference cannot travel.
std::string EncodeVariant(const Variant& v);
// The inverse; malformed input raises EWireError(errParse or errInvalidParams), never anything else.
Variant DecodeVariant(std::string_view json, const DecodeLimits& limits = {});
// The size of EncodeVariant(v), counted without writing it for a wide text (escapes of control
// characters and lone surrogates included), so that a caller can bound what it is about to build.
size_t EncodedSize(const Variant& v);

// Method names of the session itself (JSON-RPC reserves the "rpc." prefix for them).
// args: protocol version (integer), server name, and the server's key (text) when it requires one.
inline constexpr const char* kOpenMethod = "rpc.open";

// A call of an automation member, or of a session method.
struct CallRequest {
    std::string IdJson; // JSON text of the id; empty for a notification (which gets no answer)
    std::string Method;
    DispatchKind Kind = DispatchKind::Method;
    std::vector<Variant> Args;
    // "rpc.open" only, optional: the client's user-interface code page ("936", "950", "437"), which the
    // server answers the session in. Travels as params.codePage; a server that knows none skips it.
    std::string CodePage = {};
};

// The answer to one call: a value and the by-reference arguments that changed, or an error.
struct CallResponse {
    std::string IdJson = "null";
    bool Ok = true;
    Variant Value;
    std::vector<std::pair<size_t, Variant>> ByRef; // argument index and its final value
    int ErrorCode = 0;
    std::string ErrorMessage;
    std::string ErrorClass;  // exception class name on the server, when known
    int32_t ErrorStatus = 0; // the automation status code (EOleSysError::ErrorCode) when there was one
};

std::string EncodeRequest(const CallRequest& r);
// Raises EWireError with the code the answer should carry (and the id once it was read).
CallRequest DecodeRequest(std::string_view json, const DecodeLimits& limits = {});

std::string EncodeResponse(const CallResponse& r);
CallResponse DecodeResponse(std::string_view json, const DecodeLimits& limits = {});
// An error answer; never raises. status: an automation status code to carry (0: none).
std::string EncodeError(const std::string& idJson, int code, const std::string& message,
                        const std::string& errorClass = {}, int32_t status = 0);
// The wire code of an automation failure: an unknown member and a call the member does not support
// are errMethodNotFound, wrong arguments errInvalidParams, anything else errApplication.
int ErrorCodeOf(int32_t status);
// The exception a caller sees for an error answer, as an in-process call would have raised it where the
// server said how: EOleSysError with the status code, else EOleException with the server's class name.
[[noreturn]] void RaiseCallError(const CallResponse& r);

// The by-reference part of an answer: the arguments that differ from what was sent.
std::vector<std::pair<size_t, Variant>> ChangedArguments(const std::vector<Variant>& before,
                                                         const std::vector<Variant>& after);

} // namespace rt::wire
