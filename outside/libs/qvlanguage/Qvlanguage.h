#pragma once
// The C contract of Qvlanguage.so, the GB <-> BIG5 text conversion library.
//
// GBtoBIG5 takes a simplified-Chinese text encoded in code page 936 (GBK) and answers the same text in
// traditional characters (Taiwan standard) encoded in code page 950 (BIG5); BIG5toGB goes the other way.
// Both take length bytes at text (embedded zero bytes are allowed) and answer a buffer of *resultLength
// bytes followed by a zero byte, allocated with malloc: the caller releases it with free(). An input
// byte sequence that is invalid in the source code page, and a character the target code page lacks,
// become "?". A null answer means the conversion itself is unavailable (QvLanguageLastError tells why);
// the caller then keeps its text.
#include <cstddef>

extern "C" {
using QvConvertTextFn = char* (*)(const char* text, size_t length, size_t* resultLength);

char* GBtoBIG5(const char* text, size_t length, size_t* resultLength);
char* BIG5toGB(const char* text, size_t length, size_t* resultLength);
// The reason of the last null answer on this thread; empty when there was none.
const char* QvLanguageLastError();
}
