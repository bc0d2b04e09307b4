#pragma once
// What the application server shows a scraper and a health check: the jobs due and scheduled (read from
// the store at each scrape), the runs produced and failed with their durations, the runs missed, the
// attempts tried again, the mail and print failures, the connections, sessions, requests and refusals by
// reason; and whether the store answers.
#include "Metrics.h"
#include "Producer.h"
#include "RpcServer.h"
#include "Scheduler.h"
#include "StoreInterface.h"

#include <memory>
#include <string>

namespace appsrv {

class TServerMetrics {
public:
    TServerMetrics(std::shared_ptr<IStore> store, TClock clock);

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
    kvx::metrics::Registry FRegistry;
};

} // namespace appsrv
