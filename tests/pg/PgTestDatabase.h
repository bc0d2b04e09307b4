#pragma once
// A fresh, empty database of its own in the shared test cluster for each test that needs one.
#include "PgConnection.h"
#include "common/PgCluster.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace kvxtest {

// Creates the database and answers its name: prefix, the process and a counter.
inline std::string FreshPgDatabase(const PgCluster& cluster, const std::string& prefix) {
    static std::atomic<int> counter{0};
    const std::string name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    appsrv::pg::TPgConnection(cluster.ConnInfo()).ExecScript("CREATE DATABASE " + name);
    return name;
}

} // namespace kvxtest
