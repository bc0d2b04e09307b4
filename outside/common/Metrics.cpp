/*
 * Keeps a daemon's metrics in a registry and writes them in the Prometheus text format. Each Get
 * call finds or creates a family by name under the registry lock, checking names, type and
 * buckets, and returns a metric held by unique_ptr, so its address stays fixed for updates made
 * later without that lock. Render first runs the collectors, then, under the lock, walks the
 * families in creation order and prints each sample. A histogram is copied out through its own
 * lock as cumulative counts.
 */
#include "Metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kvx::metrics {

namespace {

// Metric names may hold a colon and label names may not; a digit is never allowed first.
bool IsNameStart(char c, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
}

bool IsName(const std::string& name, bool colon) {
    if (name.empty() || !IsNameStart(name[0], colon)) return false;
    return std::all_of(name.begin(), name.end(),
                       [colon](char c) { return IsNameStart(c, colon) || (c >= '0' && c <= '9'); });
}

// Label values escape backslash, double quote and line feed; help texts backslash and line feed.
std::string Escape(const std::string& text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (quotes && c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

std::string LabelText(const Labels& labels, const char* extraName = nullptr,
                      const std::string& extraValue = {}) {
    // An empty text means a sample with no labels is written as the bare name.
    if (labels.empty() && !extraName) return {};
    std::string out = "{";
    for (const auto& [name, value] : labels) {
        if (out.size() > 1) out += ',';
        out += name + "=\"" + Escape(value, true) + "\"";
    }
    if (extraName) {
        if (out.size() > 1) out += ',';
        // Only Render passes an extra label, and its value comes from FormatValue or is "+Inf".
        out += std::string(extraName) + "=\"" + extraValue + "\"";
    }
    return out + "}";
}

} // namespace

std::string FormatValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char buf[64];
    // 3.0 prints as "3". 2.5, and an integral value as large as 1e20, go to to_chars, which gives
    // "2.5" and "1e+20".
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

void Counter::Add(double amount) {
    // A NaN also fails the test, so it never reaches the counter.
    if (amount > 0) FValue.fetch_add(amount);
}

Histogram::Histogram(std::vector<double> bounds)
    : FBounds(std::move(bounds)), FCounts(FBounds.size() + 1, 0) {}

void Histogram::Observe(double value) {
    if (std::isnan(value)) return;
    // lower_bound finds the first bound not below the value, so a value equal to a bound counts in
    // that bound's bucket, as "le" requires. With bounds {0.1, 1}, 1 goes to bucket 1 and 5 to
    // bucket 2. The bounds never change, so the search needs no lock.
    const size_t bucket =
        static_cast<size_t>(std::lower_bound(FBounds.begin(), FBounds.end(), value) - FBounds.begin());
    std::lock_guard lock(FMutex);
    ++FCounts[bucket];
    FSum += value;
}

Histogram::Snapshot Histogram::Read() const {
    Snapshot s;
    s.Bounds = FBounds;
    std::lock_guard lock(FMutex);
    uint64_t total = 0;
    // Running totals: counts {2, 0, 3} give {2, 2, 5}, and the last total is the count.
    for (const uint64_t n : FCounts) s.Cumulative.push_back(total += n);
    s.Count = total;
    s.Sum = FSum;
    return s;
}

Registry::Family& Registry::FamilyOf(const std::string& name, const std::string& help, Type kind,
                                     const Labels& labels, const std::vector<double>* bounds) {
    if (!IsName(name, true)) throw std::invalid_argument("not a metric name: " + name);
    // Label names starting with "__" are refused, and so is "le" on a histogram, where Render adds
    // it itself.
    for (const auto& [label, value] : labels)
        if (!IsName(label, false) || label.rfind("__", 0) == 0 || (kind == Type::Histogram && label == "le"))
            throw std::invalid_argument("not a label name of " + name + ": " + label);
    // Only the first call's help text is kept. The same name with other label sets shares the
    // family.
    for (auto& f : FFamilies)
        if (f->Name == name) {
            if (f->Kind != kind || (bounds && f->Bounds != *bounds))
                throw std::invalid_argument("the metric " + name + " is already of another kind");
            return *f;
        }
    // Checked only when the family is created: bounds must be strictly ascending and free of NaN.
    if (bounds && (!std::is_sorted(bounds->begin(), bounds->end()) ||
                   std::adjacent_find(bounds->begin(), bounds->end()) != bounds->end() ||
                   std::any_of(bounds->begin(), bounds->end(), [](double b) { return std::isnan(b); })))
        throw std::invalid_argument("the buckets of " + name + " are not ascending");
    auto family = std::make_unique<Family>();
    family->Name = name;
    family->Help = help;
    family->Kind = kind;
    if (bounds) family->Bounds = *bounds;
    FFamilies.push_back(std::move(family));
    return *FFamilies.back();
}

Counter& Registry::GetCounter(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(FMutex);
    // operator[] makes an empty slot for a new label set, which is then filled once.
    auto& slot = FamilyOf(name, help, Type::Counter, labels, nullptr).Counters[labels];
    if (!slot) slot = std::make_unique<Counter>();
    return *slot;
}

Gauge& Registry::GetGauge(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(FMutex);
    auto& slot = FamilyOf(name, help, Type::Gauge, labels, nullptr).Gauges[labels];
    if (!slot) slot = std::make_unique<Gauge>();
    return *slot;
}

Histogram& Registry::GetHistogram(const std::string& name, const std::string& help,
                                  const std::vector<double>& bounds, const Labels& labels) {
    std::lock_guard lock(FMutex);
    auto& slot = FamilyOf(name, help, Type::Histogram, labels, &bounds).Histograms[labels];
    if (!slot) slot = std::make_unique<Histogram>(bounds);
    return *slot;
}

void Registry::AddCollector(std::function<void()> collect) {
    std::lock_guard lock(FMutex);
    FCollectors.push_back(std::move(collect));
}

std::string Registry::Render() const {
    std::vector<std::function<void()>> collectors;
    {
        std::lock_guard lock(FMutex);
        // The list is copied so that collectors run without FMutex held. It is not recursive, so a
        // collector calling GetGauge would otherwise block forever.
        collectors = FCollectors;
    }
    for (const auto& collect : collectors) collect(); // they may ask for metrics: not under the lock
    std::lock_guard lock(FMutex);
    std::string out;
    for (const auto& f : FFamilies) {
        // Indexed by the Type enum, whose order must match.
        static const char* const types[] = {"counter", "gauge", "histogram"};
        out += "# HELP " + f->Name + " " + Escape(f->Help, false) + "\n";
        out += "# TYPE " + f->Name + " " + types[static_cast<int>(f->Kind)] + "\n";
        for (const auto& [labels, c] : f->Counters)
            out += f->Name + LabelText(labels) + " " + FormatValue(c->Value()) + "\n";
        for (const auto& [labels, g] : f->Gauges)
            out += f->Name + LabelText(labels) + " " + FormatValue(g->Value()) + "\n";
        for (const auto& [labels, h] : f->Histograms) {
            const Histogram::Snapshot s = h->Read();
            for (size_t i = 0; i < s.Bounds.size(); ++i)
                out += f->Name + "_bucket" + LabelText(labels, "le", FormatValue(s.Bounds[i])) + " " +
                       std::to_string(s.Cumulative[i]) + "\n";
            // The +Inf bucket is always the full count, equal to the last cumulative total.
            out +=
                f->Name + "_bucket" + LabelText(labels, "le", "+Inf") + " " + std::to_string(s.Count) + "\n";
            out += f->Name + "_sum" + LabelText(labels) + " " + FormatValue(s.Sum) + "\n";
            out += f->Name + "_count" + LabelText(labels) + " " + std::to_string(s.Count) + "\n";
        }
    }
    return out;
}

} // namespace kvx::metrics
