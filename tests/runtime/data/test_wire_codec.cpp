/*
 * Checks the wire codec, which turns variants into typed JSON objects (a "t" tag with "v", "b" or
 * "u" payloads, plus bounds and an element type for arrays) and back. Round trips must give
 * identical values, and EncodedSize must equal the encoded length. Malformed or hostile texts must
 * fail only with EWireError. The JSON-RPC request, response and error envelopes are checked for
 * the id, method, kind, arguments, changed by-reference arguments and rpc.open's code page.
 * DecodeLimits caps the memory a decoder may take, both by a maximum and by a grant callback; the
 * Granted helper records every grant so tests can compare the total with a bound.
 */
#include "data/WireCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace rt;
using rt::wire::EWireError;

namespace {

// Bounds {-2, 1, 3, 5} give 4 × 3 = 12 elements and keep the negative lower bound. Each element is
// i*10+j, so a(-2,3) is -17. One element is replaced by a nested array holding a Null and an empty
// array.
Variant TwoDimensional() {
    Variant a = VarArrayCreate({-2, 1, 3, 5});
    for (int i = -2; i <= 1; ++i)
        for (int j = 3; j <= 5; ++j) a(i, j) = Variant(i * 10 + j);
    a(0, 4) = VarArrayOf({Variant(u"嵌套"), Variant::Null(), VarArrayOf({})});
    return a;
}

struct RoundTripCase {
    const char* name;
    Variant value;
};

class WireRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Identical alone is not enough: VarType must match too, so an int that came back as a double
// would still fail.
TEST_P(WireRoundTrip, DecodesToAnIdenticalVariant) {
    const Variant& v = GetParam().value;
    const Variant back = wire::DecodeVariant(wire::EncodeVariant(v));
    EXPECT_TRUE(back.Identical(v)) << wire::EncodeVariant(v);
    EXPECT_EQ(back.VarType(), v.VarType());
    // What a caller bounds an answer by is what encoding writes.
    EXPECT_EQ(wire::EncodedSize(v), wire::EncodeVariant(v).size());
}

// The values sit at the edges of each type: the extreme integers, denorm_min, infinity, NaN,
// unpaired surrogates, and a string given an explicit length of 14 so its embedded zero is kept.
// The lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WireRoundTrip,
    ::testing::Values(
        RoundTripCase{"empty", Variant()}, RoundTripCase{"null", Variant::Null()},
        RoundTripCase{"smallint", Variant(short{-32768})},
        RoundTripCase{"integer", Variant(std::numeric_limits<int>::min())},
        RoundTripCase{"int64", Variant(std::numeric_limits<long long>::max())},
        RoundTripCase{"byte", Variant(static_cast<unsigned char>(255))},
        RoundTripCase{"longword", Variant(4294967295u)}, RoundTripCase{"double", Variant(0.1)},
        RoundTripCase{"tinyDouble", Variant(std::numeric_limits<double>::denorm_min())},
        RoundTripCase{"hugeDouble", Variant(-1.7976931348623157e308)},
        RoundTripCase{"infinity", Variant(std::numeric_limits<double>::infinity())},
        RoundTripCase{"nan", Variant(std::numeric_limits<double>::quiet_NaN())},
        RoundTripCase{"currency", Variant::Currency(-922337203685477580LL)},
        RoundTripCase{"date", Variant(TDateTime(46365.123456789))}, RoundTripCase{"true", Variant(true)},
        RoundTripCase{"false", Variant(false)}, RoundTripCase{"text", Variant("入库单 \"A\"\t\\")},
        RoundTripCase{"emptyText", Variant("")},
        RoundTripCase{"gbBytes", Variant(std::string("\xC8\xEB\xBF\xE2\xff\x00z", 7))},
        RoundTripCase{"wide", Variant(u"條件方案 😀")},
        RoundTripCase{"wideControls", Variant(std::u16string(u"\x01\x1f\x7f\"\\\b\f\n\r\t/é\0", 14))},
        RoundTripCase{"wideEmpty", Variant(std::u16string())},
        RoundTripCase{"loneSurrogates", Variant(std::u16string(u"\xDC00\x09\x63\x3e7\xFFFF\xD801"))},
        RoundTripCase{"loneSurrogate", Variant(std::u16string(u"a\xD800"
                                                              u"b"))},
        RoundTripCase{"emptyArray", VarArrayCreate({0, -1})},
        RoundTripCase{"typedArray", VarArrayCreate({1, 3}, varInteger)},
        RoundTripCase{"doubleArray", VarArrayCreate({0, 1}, varDouble)},
        RoundTripCase{"twoDimensional", TwoDimensional()},
        RoundTripCase{"nested", VarArrayOf({VarArrayOf({VarArrayOf({Variant(1)})}), Variant(u"x")})}),
    [](const auto& info) { return std::string(info.param.name); });

// A dispatch value cannot be encoded, and wrapping it two array levels deep does not get it
// through either.
TEST(WireCodec, DispatchValuesCannotTravelAnywhereInAValue) {
    class Dummy : public TAutoObject {};
    const Variant object(DispatchPtr(std::make_shared<Dummy>()));
    EXPECT_THROW(wire::EncodeVariant(object), EWireError);
    EXPECT_THROW(wire::EncodeVariant(VarArrayOf({Variant(1), VarArrayOf({object})})), EWireError);
}

// Any other std::exception counts as a failure. The cases include: texts that are not objects, a
// missing or unknown tag, values out of range for their tag, a fraction for i4, an overflowing i8,
// the wrong JSON type for bool and r8, malformed base64, a code unit above 0xFFFF, element counts
// that do not match the bounds, an upper bound below the lower one, missing bounds, and a badly
// typed element.
TEST(WireCodec, MalformedVariantsRaiseOnlyWireErrors) {
    const char* cases[] = {
        "",
        "{",
        "[]",
        "null",
        R"({"v":1})",
        R"({"t":"i9","v":1})",
        R"({"t":"i2","v":40000})",
        R"({"t":"u1","v":-1})",
        R"({"t":"i4","v":1.5})",
        R"({"t":"i8","v":18446744073709551615})",
        R"({"t":"bool","v":1})",
        R"({"t":"str","b":"@@@="})",
        R"({"t":"str","b":"QQ"})",
        R"({"t":"wstr","u":[65536]})",
        R"({"t":"r8","v":"Inf"})",
        R"({"t":"array","et":"variant","b":[[0,1]],"v":[]})",
        R"({"t":"array","et":"variant","b":[[0,2000000000],[0,2000000000]],"v":[]})",
        R"({"t":"array","et":"variant","b":[[5,3]],"v":[]})",
        R"({"t":"array","et":"variant","b":[],"v":[]})",
        R"({"t":"array","et":"empty","b":[[0,0]],"v":[{"t":"empty"}]})",
        R"({"t":"array","et":"i4","b":[[0,0]],"v":[{"t":"str","v":"abc"}]})",
        R"({"t":"array","et":"variant","b":[[0,0]],"v":[7]})",
    };
    for (const char* text : cases) {
        try {
            wire::DecodeVariant(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EWireError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "wrong exception for " << text << ": " << e.what();
        }
    }
}

TEST(WireCodec, NestingDepthIsBounded) {
    std::string deep;
    // This builds 200 levels of one-element variant arrays around a single empty value, deeper
    // than the decoder accepts.
    for (int i = 0; i < 200; ++i) deep += R"({"t":"array","et":"variant","b":[[0,0]],"v":[)";
    deep += R"({"t":"empty"})";
    for (int i = 0; i < 200; ++i) deep += "]}";
    EXPECT_THROW(wire::DecodeVariant(deep), EWireError);
}

// Texts as another writer may put them (members in another order, blanks, escapes, a name given twice)
// read as the same value as the plain form.
TEST(WireCodec, EquivalentTextsReadAlike) {
    struct Case {
        const char* plain;
        const char* other;
    };
    // Each plain text is exactly what EncodeVariant writes, so these cases also pin the encoder's
    // member order. Of a repeated member the last counts. Unknown members such as "x" are ignored.
    // An i2 element inside an i4 array reads as i4.
    const Case cases[] = {
        {R"({"t":"i4","v":7})", R"({ "v" : 7 , "t" : "i4" })"},
        {R"({"t":"i4","v":7})", R"({"t":"i4","v":-0,"v":7})"}, // the last one counts
        {R"({"t":"wstr","v":"a\"é😀"})", R"({"t":"wstr","v":"a\u0022\u00e9\ud83d\ude00"})"},
        {R"({"b":[[1,2]],"et":"i4","t":"array","v":[{"t":"i4","v":1},{"t":"i4","v":2}]})",
         R"({"v":[{"v":1,"t":"i4"},{"t":"i2","v":2}],"t":"array","b":[[1,2]],"et":"i4","x":[null,true]})"},
        {R"({"t":"r8","v":1.5})", R"({"t":"r8","v":15e-1})"},
        {R"({"t":"str","v":"ab"})", R"({"t":"str","b":"YWI=","v":"ab"})"},
    };
    for (const auto& c : cases) {
        const Variant plain = wire::DecodeVariant(c.plain);
        EXPECT_TRUE(plain.Identical(wire::DecodeVariant(c.other))) << c.other;
        EXPECT_EQ(wire::EncodeVariant(plain), c.plain);
    }
    // Members in any order still decode. IdJson keeps the id as JSON text, so the escaped id
    // becomes "\"A\"", and "get" maps to PropertyGet.
    const wire::CallRequest r = wire::DecodeRequest(
        R"({"params":{"args":[{"t":"null"}],"kind":"get"},"method":"M","jsonrpc":"2.0","id":"\u0041"})");
    EXPECT_EQ(r.IdJson, "\"A\"");
    EXPECT_EQ(r.Kind, DispatchKind::PropertyGet);
    ASSERT_EQ(r.Args.size(), 1u);
    EXPECT_TRUE(r.Args[0].IsNull());
}

TEST(WireMessages, RequestAndAnswerRoundTripWithByReferenceArguments) {
    wire::CallRequest r;
    r.IdJson = "17";
    r.Method = "Request";
    r.Kind = DispatchKind::PropertyGet;
    r.Args = {VarArrayOf({Variant(u"a"), Variant(2)}), Variant::Null()};
    const wire::CallRequest back = wire::DecodeRequest(wire::EncodeRequest(r));
    EXPECT_EQ(back.IdJson, "17");
    EXPECT_EQ(back.Method, "Request");
    EXPECT_EQ(back.Kind, DispatchKind::PropertyGet);
    ASSERT_EQ(back.Args.size(), 2u);
    EXPECT_TRUE(back.Args[0].Identical(r.Args[0]));

    wire::CallResponse a;
    a.IdJson = "17";
    a.Value = Variant(u"20261211000001");
    // Only argument 1 differs between before and after, so ChangedArguments yields a single pair:
    // index 1 with the value 42.
    std::vector<Variant> after = r.Args;
    after[1] = Variant(42);
    a.ByRef = wire::ChangedArguments(r.Args, after);
    const wire::CallResponse answer = wire::DecodeResponse(wire::EncodeResponse(a));
    ASSERT_TRUE(answer.Ok);
    EXPECT_TRUE(answer.Value.Identical(a.Value));
    ASSERT_EQ(answer.ByRef.size(), 1u);
    EXPECT_EQ(answer.ByRef[0].first, 1u);
    EXPECT_TRUE(answer.ByRef[0].second.Identical(Variant(42)));
}

// rpc.open's code page travels as params.codePage, whichever reader takes the message (an escaped text
// sends it to the general one); a request without it reads as before, and one of another type is skipped.
TEST(WireMessages, TheOpenCallsCodePageTravelsBesideItsArguments) {
    wire::CallRequest r;
    r.IdJson = "1";
    r.Method = wire::kOpenMethod;
    r.Args = {Variant(wire::kProtocolVersion), Variant(u"S")};
    // When CodePage is empty, no codePage member is written at all.
    EXPECT_EQ(wire::EncodeRequest(r).find("codePage"), std::string::npos);
    r.CodePage = "950";
    EXPECT_EQ(wire::DecodeRequest(wire::EncodeRequest(r)).CodePage, "950");
    // An escaped code page is still read. A numeric codePage or an absent one gives an empty
    // CodePage rather than an error.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"params":{"codePage":"437","args":[{"t":"i4","v":1}]},"method":"rpc.open","jsonrpc":"2.0","id":1})",
         "437"},
        {R"({"params":{"codePage":"\u0039\u0033\u0036","args":[]},"method":"rpc.open","jsonrpc":"2.0","id":1})",
         "936"},
        {R"({"params":{"codePage":437,"args":[]},"method":"rpc.open","jsonrpc":"2.0","id":1})", ""},
        {R"({"params":{"args":[]},"method":"rpc.open","jsonrpc":"2.0","id":1})", ""},
    };
    for (const auto& [text, codePage] : cases)
        EXPECT_EQ(wire::DecodeRequest(text).CodePage, codePage) << text;
}

TEST(WireMessages, ErrorsCarryCodeMessageAndClass) {
    // EncodeError takes the id as JSON text, then the code, the message and the exception class
    // name; each comes back unchanged and Ok is false.
    const wire::CallResponse e = wire::DecodeResponse(
        wire::EncodeError("\"x\"", wire::errApplication, "条件方案不存在", "EOleException"));
    EXPECT_FALSE(e.Ok);
    EXPECT_EQ(e.IdJson, "\"x\"");
    EXPECT_EQ(e.ErrorCode, wire::errApplication);
    EXPECT_EQ(e.ErrorMessage, "条件方案不存在");
    EXPECT_EQ(e.ErrorClass, "EOleException");
}

TEST(WireMessages, BadRequestsGiveTheirCodeAndKeepTheId) {
    struct Case {
        const char* text;
        int code;
        const char* id;
    };
    // The id is kept whenever it can be read. Unparsable JSON, a batch array and an object id give
    // "null". Bad params (an array, an unknown kind, a mistyped argument) give errInvalidParams.
    const Case cases[] = {
        {"not json", wire::errParse, "null"},
        {R"([{"jsonrpc":"2.0","id":1,"method":"x"}])", wire::errInvalidRequest, "null"},
        {R"({"jsonrpc":"1.0","id":3,"method":"x"})", wire::errInvalidRequest, "3"},
        {R"({"jsonrpc":"2.0","id":4,"method":""})", wire::errInvalidRequest, "4"},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"x"})", wire::errInvalidRequest, "null"},
        {R"({"jsonrpc":"2.0","id":5,"method":"x","params":[1]})", wire::errInvalidParams, "5"},
        {R"({"jsonrpc":"2.0","id":6,"method":"x","params":{"kind":"poke"}})", wire::errInvalidParams, "6"},
        {R"({"jsonrpc":"2.0","id":7,"method":"x","params":{"args":[{"t":"i4","v":"1"}]}})",
         wire::errInvalidParams, "7"},
    };
    for (const auto& c : cases) {
        try {
            wire::DecodeRequest(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EWireError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.text;
            EXPECT_EQ(e.IdJson(), c.id) << c.text;
        }
    }
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// What a decoder asked for, in all.
struct Granted {
    size_t Bytes = 0;
    size_t Refuse = SIZE_MAX; // grants stop beyond this
    wire::DecodeLimits Limits(size_t maxMemory = 0) {
        return {maxMemory, [this](size_t bytes) {
                    if (Bytes + bytes > Refuse) return false;
                    Bytes += bytes;
                    return true;
                }};
    }
};

// Messages made to cost the decoder memory out of all proportion to their size: each is refused, the
// deep ones before anything of size is built, the wide ones once what they built reaches the bound, and
// a decoder that is refused more memory says the server is busy.
TEST(WireBounds, HostileMessagesAreRefusedWithinTheirBound) {
    const size_t n = size_t{1} << 20;
    struct Case {
        const char* name;
        std::string text;
        size_t maxTaken; // of the decoder's grants
    };
    // n is 1 MiB and nesting is 128 KiB: the most that allowed nesting may have taken, and the
    // bound for the deep cases.
    const size_t nesting = size_t{128} << 10; // what the deepest nesting allowed may build
    // Each text is about n bytes long; for example, the five-byte object opener is repeated n/5
    // times. The wide cases may take up to the 8n maximum plus one kDecodeStep of overshoot.
    const Case cases[] = {
        {"deep lists", std::string(n, '['), nesting},
        {"deep objects", Repeat(R"({"a":)", n / 5), nesting},
        {"deep variant arrays",
         R"({"jsonrpc":"2.0","id":1,"method":"M","params":{"args":[)" +
             Repeat(R"({"t":"array","et":"variant","b":[[0,0]],"v":[)", n / 44) + "]}}",
         nesting},
        {"wide lists", "[" + Repeat("[],", n / 3) + "[]]", 8 * n + wire::kDecodeStep},
        {"wide objects", "[" + Repeat("{},", n / 3) + "{}]", 8 * n + wire::kDecodeStep},
        {"many members", "{" + Repeat(R"("a":{},)", n / 7) + R"("b":0})", 8 * n + wire::kDecodeStep},
        {"empty variants out of order",
         R"({"jsonrpc":"2.0","id":1,"method":"M","params":{"args":[)" +
             Repeat(R"({"v":null,"t":"empty"},)", n / 23) + R"({"t":"empty"}]}})",
         8 * n + wire::kDecodeStep},
    };
    for (const auto& c : cases) {
        // The unary + turns each captureless lambda into a function pointer, so all three have one
        // type for the initializer list.
        for (const auto decode :
             {+[](std::string_view t, const wire::DecodeLimits&l) { wire::DecodeRequest(t, l); },
              +[](std::string_view t, const wire::DecodeLimits&l) { wire::DecodeResponse(t, l); },
              +[](std::string_view t, const wire::DecodeLimits&l) { wire::DecodeVariant(t, l); }}) {
            Granted granted;
            try {
                decode(c.text, granted.Limits(8 * n));
                ADD_FAILURE() << c.name << " decoded";
            } catch (const EWireError& e) {
                // With memory granted freely, a refusal must come from the message itself, never
                // as server busy.
                EXPECT_NE(e.Code(), wire::errServerBusy) << c.name;
            }
            EXPECT_LE(granted.Bytes, c.maxTaken) << c.name;
        }
        // With the memory not to be had, the same message finds the server busy unless it was refused
        // for its nesting first.
        Granted scarce;
        scarce.Refuse = nesting;
        try {
            wire::DecodeRequest(c.text, scarce.Limits());
            ADD_FAILURE() << c.name << " decoded";
        } catch (const EWireError& e) {
            // Only cases whose bound exceeds nesting can reach the refused grant and must report
            // errServerBusy. The deep ones may be refused for their depth first.
            if (c.maxTaken > nesting) {
                EXPECT_EQ(e.Code(), wire::errServerBusy) << c.name;
            }
        }
        EXPECT_LE(scarce.Bytes, nesting) << c.name;
    }
}

// The bound leaves room for large messages of every form a writer may give them: this writer's own, and
// members out of order (read through the document).
TEST(WireBounds, LargeWellFormedMessagesDecodeUnderTheDefaultBound) {
    // Four pieces of about 4 MiB each: this writer's own form, members reversed, wstr as "v" text,
    // and wstr as "u" code units.
    const size_t n = size_t{4} << 20;
    std::vector<Variant> args;
    for (const char* piece : {R"({"t":"i4","v":1},)", R"({"v":1,"t":"i4"},)", R"({"t":"wstr","v":"ab"},)",
                              R"({"t":"wstr","u":[97,98]},)"}) {
        const std::string text = R"({"jsonrpc":"2.0","id":1,"method":"M","params":{"args":[)" +
                                 Repeat(piece, n / std::strlen(piece)) + R"({"t":"empty"}]}})";
        Granted granted;
        const wire::CallRequest r = wire::DecodeRequest(text, granted.Limits());
        // The expected count is the number of repetitions plus the trailing empty value.
        EXPECT_EQ(r.Args.size(), n / std::strlen(piece) + 1) << piece;
        EXPECT_LE(granted.Bytes, wire::kDecodeFactor * text.size() + wire::kDecodeAllowance) << piece;
    }
    // A 4 Mi-character wide string round trips, and so does a narrow str whose "v" comes before
    // "t".
    const std::string text(n, 'x');
    const Variant big(std::u16string(n, u'x'));
    EXPECT_TRUE(wire::DecodeVariant(wire::EncodeVariant(big)).Identical(big));
    EXPECT_TRUE(wire::DecodeVariant(R"({"v":")" + text + R"(","t":"str"})").Identical(Variant(text)));
}

} // namespace
