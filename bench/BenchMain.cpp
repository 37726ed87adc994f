#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Ratios.h"

namespace velkast::bench {
namespace {

struct Ratio {
  std::string label, name, baseline;
};

std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

// Keeps each benchmark's real time per iteration, in seconds, besides the console output.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so a saved run stays plain text.
  RecordingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // Per benchmark, the time of each repetition; the aggregates (mean, median, stddev)
  // that --benchmark_repetitions adds are left out.
  std::map<std::string, std::vector<double>> seconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      seconds[run.run_name.function_name].push_back(perIteration);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

void AddRatio(std::string label, std::string name, std::string baseline) {
  Ratios().push_back({std::move(label), std::move(name), std::move(baseline)});
}

}  // namespace velkast::bench

int main(int argc, char** argv) {
  using velkast::bench::Median;
  using velkast::bench::Ratios;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velkast::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // With repetitions, each time is the median of the repetitions.
  std::printf("\n%-58s %10s %10s %7s %5s\n", "operation / plain copy of the same bytes", "ms", "copy ms", "ratio",
              "reps");
  for (const auto& r : Ratios()) {
    const auto a = reporter.seconds.find(r.name);
    const auto b = reporter.seconds.find(r.baseline);
    if (a == reporter.seconds.end() || b == reporter.seconds.end()) continue;
    const double op = Median(a->second);
    const double copy = Median(b->second);
    std::printf("%-58s %10.3f %10.3f %6.2fx %5zu\n", r.label.c_str(), op * 1e3, copy * 1e3, op / copy,
                std::min(a->second.size(), b->second.size()));
  }
  return 0;
}
