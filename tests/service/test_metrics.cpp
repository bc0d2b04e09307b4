// The metrics text a scraper reads, and the health and metrics pages of a daemon.
#include "HttpDaemon.h"
#include "Metrics.h"

#include "common/HttpGet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

using kvx::metrics::Registry;

namespace {

// Each histogram value counts in every bucket whose bound is at or above it. 0.25 and 0.5 give
// le="0.5" 2; adding 1.0 gives le="1" 3; le="5" stays 3 because 7.5 is past it; +Inf holds all
// four numbers. The sum is 0.25+0.5+1+7.5 = 9.25 and the count is 4, so the NaN is left out of
// buckets, sum and count alike.
TEST(Metrics, TheTextFormatOfEveryKind) {
    Registry r;
    // The help's line break is written as the two characters \n in the HELP line. The first help
    // given for a name is the one rendered; the later calls with "" leave it in place.
    r.GetCounter("kvx_runs_total", "Runs recorded,\nby outcome", {{"outcome", "produced"}}).Add(2);
    r.GetCounter("kvx_runs_total", "", {{"outcome", "failed"}}).Add();
    // A negative amount is dropped, so the "produced" series still renders 2 and not -3.
    r.GetCounter("kvx_runs_total", "", {{"outcome", "produced"}}).Add(-5); // a counter never goes down
    r.GetGauge("kvx_jobs_due", "Jobs due").Set(3);
    r.GetCounter("kvx_refusals_total", "Refusals", {{"reason", "peer \"a\\b\"\n"}}).Add();
    auto& h = r.GetHistogram("kvx_run_seconds", "Run seconds", {0.5, 1, 5});
    for (double v : {0.25, 0.5, 1.0, 7.5, std::nan("")}) h.Observe(v); // a value on a bound is in it
    // Families come out in the order they were first asked for, but the series inside one family
    // are sorted by their labels: "failed" precedes "produced" though it was registered second.
    EXPECT_EQ(r.Render(), "# HELP kvx_runs_total Runs recorded,\\nby outcome\n"
                          "# TYPE kvx_runs_total counter\n"
                          "kvx_runs_total{outcome=\"failed\"} 1\n"
                          "kvx_runs_total{outcome=\"produced\"} 2\n"
                          "# HELP kvx_jobs_due Jobs due\n"
                          "# TYPE kvx_jobs_due gauge\n"
                          "kvx_jobs_due 3\n"
                          "# HELP kvx_refusals_total Refusals\n"
                          "# TYPE kvx_refusals_total counter\n"
                          "kvx_refusals_total{reason=\"peer \\\"a\\\\b\\\"\\n\"} 1\n"
                          "# HELP kvx_run_seconds Run seconds\n"
                          "# TYPE kvx_run_seconds histogram\n"
                          "kvx_run_seconds_bucket{le=\"0.5\"} 2\n"
                          "kvx_run_seconds_bucket{le=\"1\"} 3\n"
                          "kvx_run_seconds_bucket{le=\"5\"} 3\n"
                          "kvx_run_seconds_bucket{le=\"+Inf\"} 4\n"
                          "kvx_run_seconds_sum 9.25\n"
                          "kvx_run_seconds_count 4\n");
}

// Whole numbers carry no decimal point, a fraction gets the shortest digits that read back to the
// same double (1/3 needs sixteen), a huge value takes exponent form, and the infinities and NaN
// use the text format's own spellings.
TEST(Metrics, ValuesAreWrittenSoThatTheyReadBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {{0, "0"},
                                                    {42, "42"},
                                                    {-3, "-3"},
                                                    {0.1, "0.1"},
                                                    {1.0 / 3, "0.3333333333333333"},
                                                    {1e300, "1e+300"},
                                                    {inf, "+Inf"},
                                                    {-inf, "-Inf"},
                                                    {std::nan(""), "NaN"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(kvx::metrics::FormatValue(value), text);
}

// Metric names may not start with a digit or hold a hyphen. Label names may not hold a space or
// use the reserved "__name__", and a histogram may not take "le", which names its bucket bounds.
// Bounds must rise. A name already taken cannot come back as another kind, or as a histogram with
// other bounds. A colon in a name, an underscore-led label and any label value pass.
TEST(Metrics, NamesTheFormatDoesNotAllowAreRefused) {
    Registry r;
    EXPECT_THROW(r.GetCounter("9lives", ""), std::invalid_argument);
    EXPECT_THROW(r.GetCounter("runs-total", ""), std::invalid_argument);
    EXPECT_THROW(r.GetCounter("runs", "", {{"a b", "x"}}), std::invalid_argument);
    EXPECT_THROW(r.GetCounter("runs", "", {{"__name__", "x"}}), std::invalid_argument);
    EXPECT_THROW(r.GetHistogram("seconds", "", {1, 0.5}), std::invalid_argument);
    EXPECT_THROW(r.GetHistogram("seconds", "", {1}, {{"le", "2"}}), std::invalid_argument);
    r.GetCounter("runs", "");
    EXPECT_THROW(r.GetGauge("runs", ""), std::invalid_argument);
    r.GetHistogram("seconds", "", {1, 2});
    EXPECT_THROW(r.GetHistogram("seconds", "", {1, 3}), std::invalid_argument);
    EXPECT_NO_THROW(r.GetCounter("ns:runs_total", "", {{"_x1", "any \"value\""}}));
}

TEST(Metrics, CollectorsSetTheirGaugesAtEachScrape) {
    Registry r;
    int scrapes = 0;
    auto& g = r.GetGauge("kvx_scrapes", "Scrapes so far");
    // The collector runs at each Render before the text is written, so the gauge shows the scrape
    // that produced it: 1, then 2.
    r.AddCollector([&] { g.Set(++scrapes); });
    EXPECT_NE(r.Render().find("kvx_scrapes 1\n"), std::string::npos);
    EXPECT_NE(r.Render().find("kvx_scrapes 2\n"), std::string::npos);
}

// Updates from many threads at once are all counted.
TEST(Metrics, ConcurrentUpdatesAreAllCounted) {
    Registry r;
    auto& c = r.GetCounter("kvx_requests_total", "");
    auto& h = r.GetHistogram("kvx_seconds", "", {1});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                c.Add();
                h.Observe(0.5);
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads times 10000 updates is 40000. Every observation of 0.5 falls under the only bound,
    // 1, so the first cumulative bucket equals the count.
    EXPECT_EQ(c.Value(), 40000);
    EXPECT_EQ(h.Read().Count, 40000u);
    EXPECT_EQ(h.Read().Cumulative[0], 40000u);
}

// The check returns an empty text when all is well, giving 200 "ok\n". A non-empty text, or the
// message of an exception it throws, gives 503 with "unhealthy: " in front. /metrics renders the
// registry, and any other path is 404.
TEST(HealthAndMetricsPages, TheHealthPageTellsWhatIsWrongWithStatus503) {
    Registry r;
    r.GetCounter("kvx_up_total", "").Add(7);
    std::string problem;
    bool raise = false;
    kvx::httpd::Server server;
    kvx::httpd::AddHealthAndMetrics(
        server,
        [&] {
            // The lambda captures problem and raise by reference, so changing them between
            // requests changes the next answer without restarting the server.
            if (raise) throw std::runtime_error("connection refused");
            return problem;
        },
        r);
    const int port = server.Bind({"127.0.0.1", 0});
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.Start());
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    EXPECT_EQ(kvxtest::HttpGet(base + "/health"), std::make_pair(200, std::string("ok\n")));
    problem = "the store does not answer";
    EXPECT_EQ(kvxtest::HttpGet(base + "/health"),
              std::make_pair(503, std::string("unhealthy: the store does not answer\n")));
    raise = true;
    EXPECT_EQ(kvxtest::HttpGet(base + "/health"),
              std::make_pair(503, std::string("unhealthy: connection refused\n")));
    const auto [status, text] = kvxtest::HttpGet(base + "/metrics");
    EXPECT_EQ(status, 200);
    EXPECT_NE(text.find("\nkvx_up_total 7\n"), std::string::npos) << text;
    EXPECT_EQ(kvxtest::HttpGet(base + "/other").first, 404);

    server.Stop();
}

// An IPv6 address must be in brackets: "::1:9464" is refused. Both parts must be present, the port
// all digits and at most 65535, and 0 is accepted. A host name such as localhost is kept as text.
TEST(HealthAndMetricsPages, TheListenAddressIsReadAsAddressColonPort) {
    struct Case {
        const char* Text;
        bool Ok;
        const char* Address;
        int Port;
    } cases[] = {{"127.0.0.1:9464", true, "127.0.0.1", 9464},
                 {"0.0.0.0:0", true, "0.0.0.0", 0},
                 {"[::1]:9464", true, "::1", 9464},
                 {"localhost:80", true, "localhost", 80},
                 {"9464", false, "", 0},
                 {":9464", false, "", 0},
                 {"127.0.0.1:", false, "", 0},
                 {"127.0.0.1:65536", false, "", 0},
                 {"127.0.0.1:94a", false, "", 0},
                 {"::1:9464", false, "", 0},
                 {"127.0.0.1:99999999999", false, "", 0}};
    for (const Case& c : cases) {
        kvx::httpd::Listen l;
        EXPECT_EQ(l.Parse(c.Text), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(l.Address, c.Address) << c.Text;
            EXPECT_EQ(l.Port, c.Port) << c.Text;
        }
    }
}

} // namespace
