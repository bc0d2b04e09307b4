// Fuzzes the job reader with job arrays as the wire brings them (the codec's tagged JSON of a Variant):
// an array the reader refuses raises EJobInvalid and nothing else; one it reads is written back by the
// job writer into an array that reads back to the same job, and writes the same again.
#include "data/WireCodec.h"
#include "support/Job.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Variant job;
    try {
        job = rt::wire::DecodeVariant(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const rt::wire::EWireError&) {
        return 0;
    }
    kvx::TJob read;
    try {
        read = kvx::ReadJob(job);
    } catch (const kvx::EJobInvalid&) {
        return 0;
    }
    const std::string written = rt::wire::EncodeVariant(kvx::WriteJob(read));
    const kvx::TJob again = kvx::ReadJob(rt::wire::DecodeVariant(written));
    if (rt::wire::EncodeVariant(kvx::WriteJob(again)) != written || again.Notify() != read.Notify() ||
        again.Periodic != read.Periodic || again.CodePage != read.CodePage)
        std::abort();
    return 0;
}
