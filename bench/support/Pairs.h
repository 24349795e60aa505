#pragma once

#include <functional>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

// Interleaved measurement: each iteration of a Google Benchmark case times the baseline and the
// measured path one after the other, so that a busy machine slows both alike, the side that
// runs first rotating from pair to pair; the case's figure is the median of the per-pair
// ratios. A baseline may come in several ways to the same result (a read of the whole result
// and one row by row, say): each runs in every pair and the pair's baseline is the fastest. Results print at the end as "<case> ratio=<x.xx> bound=<y.yy>" with
// the medians in milliseconds on the next line.
namespace zybench {

// 100,000 unless ZY_BENCH_ROWS says otherwise (quick runs while developing).
int benchRows();
// Pairs per case: ZY_BENCH_PAIRS, at least 5 (default 7).
int benchPairs();
// Whether --benchmark_filter selects any of these case names: a program whose cases are all
// filtered out skips building its data (minutes at 100,000 rows).
bool selected(const std::vector<std::string> &names);
// "sqlite" or "postgres", from ZY_TEST_ENGINE.
std::string engineName();

struct Step
{
    std::function<void()> prepare; // untimed, before the timed part; may be empty
    std::function<long()> timed; // returns its row count (checked against the expected one)
    std::string label = {}; // a baseline's way, named in the case's counters
};

// Runs state's iterations as pairs and records the case under name + "_" + engineName().
// Each step's prepare readies what its own timed part needs: the order varies.
void runPairs(benchmark::State &state, const std::string &name, double bound, long rows,
              const Step &baseline, const Step &measured);
void runPairs(benchmark::State &state, const std::string &name, double bound, long rows,
              const std::vector<Step> &baselines, const Step &measured);
// The median of the values (0 for none).
double median(std::vector<double> values);
// A memory figure: bytes held per row.
void recordMemory(const std::string &name, double bytesPerRow, double bound);
// Bytes currently allocated by malloc in this process.
double allocatedBytes();

// Prints every recorded case; returns the number of cases beyond their bounds.
int printResults();

} // namespace zybench
