#pragma once
// Counters, gauges and histograms of a daemon, written in the Prometheus text format (version 0.0.4) for
// a scraper: one family per name with its HELP and TYPE lines, one sample per set of labels.
//
// A metric is looked up once by name and labels and kept; updating it is a lock-free atomic operation
// (a histogram takes a short lock). Names and label names that the format does not allow are refused
// with std::invalid_argument, as is a name used again for a metric of another type or other buckets;
// label values may hold anything and are escaped.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kvx::metrics {

using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
public:
    // A counter only goes up: a negative amount is ignored.
    void Add(double amount = 1);
    double Value() const { return FValue.load(); }

private:
    std::atomic<double> FValue{0};
};

class Gauge {
public:
    void Set(double value) { FValue.store(value); }
    void Add(double amount) { FValue.fetch_add(amount); }
    double Value() const { return FValue.load(); }

private:
    std::atomic<double> FValue{0};
};

class Histogram {
public:
    // Upper bounds of the buckets, ascending; +Inf is implied.
    explicit Histogram(std::vector<double> bounds);
    void Observe(double value);

    struct Snapshot {
        std::vector<double> Bounds;
        std::vector<uint64_t> Cumulative; // one per bound, then +Inf (= Count)
        double Sum = 0;
        uint64_t Count = 0;
    };
    Snapshot Read() const;

private:
    std::vector<double> FBounds;
    mutable std::mutex FMutex;
    std::vector<uint64_t> FCounts; // per bucket, the last one beyond every bound
    double FSum = 0;
};

class Registry {
public:
    Counter& GetCounter(const std::string& name, const std::string& help, const Labels& labels = {});
    Gauge& GetGauge(const std::string& name, const std::string& help, const Labels& labels = {});
    Histogram& GetHistogram(const std::string& name, const std::string& help,
                            const std::vector<double>& bounds, const Labels& labels = {});
    // Called at the start of every Render, for values that are read rather than counted (they set gauges).
    void AddCollector(std::function<void()> collect);

    // Every family in the order they were first asked for, samples by their labels.
    std::string Render() const;

private:
    enum class Type { Counter, Gauge, Histogram };
    struct Family {
        std::string Name, Help;
        Type Kind;
        std::vector<double> Bounds;
        std::map<Labels, std::unique_ptr<Counter>> Counters;
        std::map<Labels, std::unique_ptr<Gauge>> Gauges;
        std::map<Labels, std::unique_ptr<Histogram>> Histograms;
    };
    Family& FamilyOf(const std::string& name, const std::string& help, Type kind, const Labels& labels,
                     const std::vector<double>* bounds);

    mutable std::mutex FMutex;
    std::vector<std::unique_ptr<Family>> FFamilies;
    std::vector<std::function<void()>> FCollectors;
};

// The text of a sample value: integers without a fraction, +Inf, -Inf, NaN, otherwise the shortest text
// that reads back to the same double.
std::string FormatValue(double value);

// The content type of Render's text.
inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

} // namespace kvx::metrics
