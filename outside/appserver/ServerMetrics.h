#pragma once
// What the application server shows a scraper and a health check: the jobs due and scheduled (counted
// by the store at most every few seconds, whatever the number of scrapes; the jobs of every server
// sharing the store), the runs produced and failed by this server with their durations, the runs missed, the
// attempts tried again, the mail and print failures, the connections, sessions, requests and refusals by
// reason; and whether the store answers.
#include "Metrics.h"
#include "Producer.h"
#include "RpcServer.h"
#include "Scheduler.h"
#include "StoreInterface.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace appsrv {

class TServerMetrics {
public:
    // The job gauges are counted again by a scrape that finds them older than countSeconds; the scrapes
    // in between, and those that come while one counts, show the last count.
    TServerMetrics(std::shared_ptr<IStore> store, TClock clock, double countSeconds = 15);

    kvx::metrics::Registry& Registry() { return FRegistry; }

    // Counts what the session server and the producer tell, besides what their options already do
    // with it (the log).
    void Attach(RpcServerOptions& options);
    void Attach(ProducerOptions& options);
    // The open connections of server, read at each scrape; server must outlive the scrapes.
    void Watch(TRpcServer& server);

    // Empty when the store answers with this server's schema, else what is wrong.
    std::string StoreProblem() const;

    // The upper bounds of the run duration histogram's buckets, in seconds.
    static const std::vector<double>& RunDurationBuckets();

private:
    std::shared_ptr<IStore> FStore;
    TClock FClock;
    double FCountSeconds;
    std::mutex FCountMutex; // one count at a time; held while it runs
    std::optional<std::chrono::steady_clock::time_point> FCounted;
    kvx::metrics::Registry FRegistry;
};

} // namespace appsrv
