/*
 * Times a measured path against one or more baselines and keeps a figure per case for the summary
 * at the end. runPairs() times every side once per iteration through timeMs(), forms a ratio per
 * pair and appends the medians to the list that results() holds for the whole process;
 * recordMemory() appends to the same list. printResults() then prints that list and counts the
 * entries beyond their bounds, so it has to run after the cases. The list is not locked, so cases
 * are to be recorded from one thread.
 */
#include "Pairs.h"

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <cstdio>
#include <vector>

namespace zybench {

namespace {

// runPairs() fills this by position, so the order of the fields matters there. For a memory entry
// ratio holds bytes per row and the times stay 0.
struct Result
{
    std::string name;
    double bound = 0;
    double ratio = 0;
    double baselineMs = 0;
    double measuredMs = 0;
    long rows = 0;
    bool memory = false;
};

std::vector<Result> &results()
{
    static std::vector<Result> r;
    return r;
}

// Only timed() lies between the two clock readings; prepare() and the row check stay outside. A
// negative rows turns the check off.
double timeMs(const Step &step, long rows, benchmark::State &state)
{
    if (step.prepare)
        step.prepare();
    const auto start = std::chrono::steady_clock::now();
    const long got = step.timed();
    const double ms
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    if (rows >= 0 && got != rows)
        state.SkipWithError(("wrong row count: " + std::to_string(got) + " instead of "
                             + std::to_string(rows))
                                .c_str());
    return ms;
}

} // namespace

// Takes a copy because it sorts. An even count gives the mean of the middle two: 10, 1, 3, 2 sorts
// to 1, 2, 3, 10 and gives 2.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int benchRows()
{
    const int rows = qEnvironmentVariableIntValue("ZY_BENCH_ROWS");
    return rows > 0 ? rows : 100000;
}

// Unset, zero or unreadable gives 7, while a small positive number is raised: 3 gives 5, and 9
// stays 9.
int benchPairs()
{
    const int pairs = qEnvironmentVariableIntValue("ZY_BENCH_PAIRS");
    return pairs > 0 ? std::max(pairs, 5) : 7;
}

// The filter is known only once the benchmark library has parsed its command line. The pattern may
// match anywhere in a name; with "-read", a name containing "read" is left out and any other name
// selects.
bool selected(const std::vector<std::string> &names)
{
    // The filter's own rules: empty or "all" selects everything, a leading '-' negates.
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all")
        return true;
    const bool negated = filter.front() == '-';
    if (negated)
        filter.erase(0, 1);
    const std::regex pattern(filter, std::regex::extended);
    return std::any_of(names.begin(), names.end(), [&](const std::string &name) {
        return std::regex_search(name, pattern) != negated;
    });
}

std::string engineName()
{
    return qgetenv("ZY_TEST_ENGINE") == "postgres" ? "postgres" : "sqlite";
}

void runPairs(benchmark::State &state, const std::string &name, double bound, long rows,
              const Step &baseline, const Step &measured)
{
    runPairs(state, name, bound, rows, std::vector<Step> {baseline}, measured);
}

void runPairs(benchmark::State &state, const std::string &name, double bound, long rows,
              const std::vector<Step> &baselines, const Step &measured)
{
    const size_t sides = baselines.size() + 1; // the measured path is the last side
    std::vector<std::vector<double>> ways(baselines.size());
    std::vector<double> base, screen, ratio;
    size_t pair = 0;
    for (auto _ : state) {
        std::vector<double> ms(sides);
        for (size_t i = 0; i < sides; ++i) {
            // Rotates the starting side: with two baselines (0, 1) and the measured path (2), the
            // first pair runs 0, 1, 2 and the second 1, 2, 0.
            const size_t side = (i + pair) % sides;
            ms[side] = timeMs(side < baselines.size() ? baselines[side] : measured, rows, state);
        }
        ++pair;
        const double m = ms.back();
        const double b = *std::min_element(ms.begin(), ms.end() - 1);
        for (size_t w = 0; w < baselines.size(); ++w)
            ways[w].push_back(ms[w]);
        // The library takes seconds.
        state.SetIterationTime(m / 1000);
        base.push_back(b);
        screen.push_back(m);
        ratio.push_back(b > 0 ? m / b : 0);
    }
    // The ratio is the median of the pairs' ratios, not the quotient of the medians. Baseline and
    // measured times of 10/12, 20/22 and 10/15 give 1.2, 1.1 and 1.5, hence 1.2, where the medians
    // 10 and 15 would give 1.5.
    Result r {name + "_" + engineName(), bound, median(ratio), median(base), median(screen),
              rows};
    state.counters["ratio"] = r.ratio;
    state.counters["baseline_ms"] = r.baselineMs;
    for (size_t w = 0; w < baselines.size() && baselines.size() > 1; ++w)
        state.counters[(baselines[w].label.empty() ? "way" + std::to_string(w)
                                                   : baselines[w].label)
                       + "_ms"]
            = median(ways[w]);
    results().push_back(r);
}

void recordMemory(const std::string &name, double bytesPerRow, double bound)
{
    Result r;
    r.name = name + "_" + engineName();
    r.bound = bound;
    r.ratio = bytesPerRow;
    r.memory = true;
    results().push_back(r);
}

// Adds the heap's bytes in use to those of blocks mapped on their own, since large allocations
// appear only in the second figure.
double allocatedBytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

int printResults()
{
    int over = 0;
    for (const Result &r : results()) {
        if (r.memory) {
            std::printf("%s bytes_per_row=%.0f bound=%.0f\n", r.name.c_str(), r.ratio, r.bound);
        } else {
            std::printf("%s ratio=%.2f bound=%.2f\n", r.name.c_str(), r.ratio, r.bound);
            std::printf("  %s measured_ms=%.1f baseline_ms=%.1f rows=%ld\n", r.name.c_str(),
                        r.measuredMs, r.baselineMs, r.rows);
        }
        // A figure equal to its bound still passes; memory entries are compared in the same way.
        if (r.ratio > r.bound)
            ++over;
    }
    std::fflush(stdout);
    return over;
}

} // namespace zybench
