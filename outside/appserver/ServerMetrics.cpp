/*
 * Builds the server's metrics registry and feeds it. The constructor registers every counter,
 * histogram and gauge up front. It also adds a collector that asks the store for job counts at
 * scrape time, throttled by FCountSeconds and guarded by FCountMutex. The Attach overloads wrap
 * the callbacks in the session server's and the producer's options, so each event bumps a counter
 * before the callback already there runs. Watch adds a gauge read from the server at each scrape.
 * StoreProblem turns the store's schema version, or its failure to answer, into a health-check
 * text.
 */
#include "ServerMetrics.h"

#include "core/DateTime.h"

#include <map>

namespace appsrv {

namespace {

// Each reason here gets its refusal counter at construction, so it shows as 0 before any refusal.
// Refused still counts a reason outside this list, under a series first asked for when that reason
// arrives.
const char* const kRefusalReasons[] = {"too_many_from_peer", "too_many_clients", "no_key",
                                       "wrong_key",          "protocol_version", "unknown_server",
                                       "server_failed",      "frame_too_large",  "busy"};

// The counters of what went wrong beside a run's own outcome, by ProducerEvent.
struct EventCounter {
    ProducerEvent Event;
    const char* Name;
    const char* Help;
};
// Attach(ProducerOptions) counts only the events listed here; any other event is passed on to the
// earlier callback uncounted.
const EventCounter kEventCounters[] = {
    {ProducerEvent::RunsMissed, "kvx_appserver_runs_missed_total",
     "Runs recorded as missed: not produced in time and left out by their policy"},
    {ProducerEvent::Retry, "kvx_appserver_run_retries_total", "Failed attempts put back to be tried again"},
    {ProducerEvent::MailFailed, "kvx_appserver_mail_failures_total", "Mail notices that were not delivered"},
    {ProducerEvent::PrintFailed, "kvx_appserver_print_failures_total",
     "Runs asked to be printed that were not printed"},
};

const char* kRefusals = "kvx_appserver_refusals_total";
const char* kRefusalsHelp = "Connections, sessions and requests turned away, by reason";

} // namespace

const std::vector<double>& TServerMetrics::RunDurationBuckets() {
    // Built once on first call; the constructor and Attach both pass these same bounds when they
    // name the histogram.
    static const std::vector<double> buckets = {0.1, 0.5, 1, 5, 15, 60, 300, 900, 3600};
    return buckets;
}

TServerMetrics::TServerMetrics(std::shared_ptr<IStore> store, TClock clock, double countSeconds)
    : FStore(std::move(store)), FClock(std::move(clock)), FCountSeconds(countSeconds) {
    // The three gauge references are captured by the collector below, which sets them at scrape
    // time.
    auto& due = FRegistry.GetGauge("kvx_appserver_jobs_due",
                                   "Jobs whose next run is due now, or that wait to be planned (the whole "
                                   "store's, counted at most every few seconds)");
    auto& scheduled = FRegistry.GetGauge("kvx_appserver_jobs_scheduled",
                                         "Jobs whose next run lies ahead (the whole store's, counted at most "
                                         "every few seconds)");
    auto& up =
        FRegistry.GetGauge("kvx_appserver_store_up", "1 when the store answered the last count, else 0");
    // The counters exist from the start, so that a scraper sees them at 0 rather than missing.
    for (const char* outcome : {"produced", "failed"})
        FRegistry.GetCounter("kvx_appserver_runs_total", "Runs recorded, by outcome", {{"outcome", outcome}});
    FRegistry.GetHistogram("kvx_appserver_run_duration_seconds", "Seconds from a run's start to its record",
                           RunDurationBuckets());
    for (const EventCounter& c : kEventCounters) FRegistry.GetCounter(c.Name, c.Help);
    FRegistry.GetCounter("kvx_appserver_connections_total", "Client connections accepted");
    FRegistry.GetCounter("kvx_appserver_sessions_opened_total", "Sessions opened (rpc.open accepted)");
    FRegistry.GetCounter("kvx_appserver_requests_total", "Request frames read from clients");
    for (const char* reason : kRefusalReasons)
        FRegistry.GetCounter(kRefusals, kRefusalsHelp, {{"reason", reason}});

    // A scrape never reads the jobs: the database counts them, and only when the last count is older
    // than FCountSeconds (or failed). Scrapes that come while one counts do not wait for it.
    FRegistry.AddCollector([this, &due, &scheduled, &up] {
        // try_to_lock: a scrape arriving while another one counts returns at once, so the gauges
        // keep showing the last values.
        std::unique_lock lock(FCountMutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        const auto started = std::chrono::steady_clock::now();
        // Example with the default 15 seconds: a count started at t=0 makes scrapes at t=5 and
        // t=14 return early, and the first scrape at or after t=15 counts again. The start time is
        // stored, not the end, so a slow count does not push the next one later.
        if (FCounted && std::chrono::duration<double>(started - *FCounted).count() < FCountSeconds) return;
        FCounted = started;
        try {
            // An empty clock falls back to the platform's current time; the store receives the raw
            // date-time number (Val).
            const ActiveJobCounts counts = FStore->CountActiveJobs((FClock ? FClock() : rt::Now()).Val);
            due.Set(static_cast<double>(counts.Due));
            scheduled.Set(static_cast<double>(counts.Scheduled));
            up.Set(1);
        } catch (const std::exception&) {
            up.Set(0);        // the job gauges keep the last values read
            FCounted.reset(); // the next scrape asks again: a store back up shows at once
        }
    });
}

void TServerMetrics::Attach(RpcServerOptions& options) {
    // These are the same names the constructor registered, where their help texts were given;
    // these calls fetch those counters for the callbacks.
    auto& connections = FRegistry.GetCounter("kvx_appserver_connections_total", "");
    auto& sessions = FRegistry.GetCounter("kvx_appserver_sessions_opened_total", "");
    auto& requests = FRegistry.GetCounter("kvx_appserver_requests_total", "");
    // Each wrapper keeps the callback that was already in options (then) by value and calls it
    // after counting, so what that callback does, such as logging, still happens.
    options.Connected = [&connections, then = options.Connected](const std::string& peer) {
        connections.Add();
        if (then) then(peer);
    };
    options.SessionOpened = [&sessions, then = options.SessionOpened](const std::string& peer,
                                                                      const std::string& module) {
        sessions.Add();
        if (then) then(peer, module);
    };
    options.Request = [&requests, then = options.Request] {
        requests.Add();
        if (then) then();
    };
    options.Refused = [this, then = options.Refused](const std::string& reason) {
        // Looked up at each refusal, since the reason label is only known then.
        FRegistry.GetCounter(kRefusals, kRefusalsHelp, {{"reason", reason}}).Add();
        if (then) then(reason);
    };
}

void TServerMetrics::Attach(ProducerOptions& options) {
    auto& produced = FRegistry.GetCounter("kvx_appserver_runs_total", "", {{"outcome", "produced"}});
    auto& failed = FRegistry.GetCounter("kvx_appserver_runs_total", "", {{"outcome", "failed"}});
    auto& duration = FRegistry.GetHistogram("kvx_appserver_run_duration_seconds", "", RunDurationBuckets());
    options.RunRecorded = [&produced, &failed, &duration, then = options.RunRecorded](bool ok,
                                                                                      double seconds) {
        (ok ? produced : failed).Add();
        duration.Observe(seconds);
        if (then) then(ok, seconds);
    };
    // Built once here and copied into the callback, so each event costs a map lookup rather than a
    // registry lookup.
    std::map<ProducerEvent, kvx::metrics::Counter*> counters;
    for (const EventCounter& c : kEventCounters) counters[c.Event] = &FRegistry.GetCounter(c.Name, "");
    options.Event = [counters, then = options.Event](ProducerEvent event, size_t count) {
        if (const auto it = counters.find(event); it != counters.end())
            it->second->Add(static_cast<double>(count));
        if (then) then(event, count);
    };
}

void TServerMetrics::Watch(TRpcServer& server) {
    auto& open = FRegistry.GetGauge("kvx_appserver_connections_open", "Client connections being served");
    // server is captured by reference and read at every later scrape.
    FRegistry.AddCollector([&open, &server] { open.Set(static_cast<double>(server.ActiveSessions())); });
}

std::string TServerMetrics::StoreProblem() const {
    try {
        const int version = FStore->SchemaVersion();
        // A store that answers with another schema version is reported as a problem, with both
        // versions in the text.
        if (version != kSchemaVersion)
            return "the store " + FStore->Describe() + " has schema version " + std::to_string(version) +
                   ", this server writes " + std::to_string(kSchemaVersion);
        return {};
    } catch (const std::exception& e) {
        // Any exception from the store, whether from opening or querying, becomes the
        // does-not-answer text with its message.
        return "the store " + FStore->Describe() + " does not answer: " + e.what();
    }
}

} // namespace appsrv
