#pragma once
// The jobs a host session submitted, as the application server stored them: the session's output names
// each by the number the server answered ("作业已提交：<number>").
#include "Store.h"
#include "core/Variant.h"
#include "data/WireCodec.h"

#include <regex>
#include <string>
#include <vector>

namespace kvx::host::test {

// The request numbers the server answered in out, in the order of the submissions.
inline std::vector<std::string> SubmittedNumbers(const std::string& out) {
    std::vector<std::string> numbers;
    const std::regex answer("作业已提交：([0-9]{14})");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), answer); it != std::sregex_iterator(); ++it)
        numbers.push_back((*it)[1]);
    return numbers;
}

// The job stored under number in the server's store at serverDb, decoded; empty when there is none.
inline rt::Variant StoredJob(const std::string& serverDb, const std::string& number) {
    appsrv::TStore store(serverDb);
    const auto job = store.FindJob(number);
    return job ? rt::wire::DecodeVariant(job->ParamsText) : rt::Variant();
}

// The jobs of every answer in out, decoded, in the order of the submissions.
inline std::vector<rt::Variant> StoredJobs(const std::string& serverDb, const std::string& out) {
    std::vector<rt::Variant> jobs;
    for (const std::string& number : SubmittedNumbers(out)) jobs.push_back(StoredJob(serverDb, number));
    return jobs;
}

} // namespace kvx::host::test
