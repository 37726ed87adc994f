#include <benchmark/benchmark.h>
#include <unistd.h>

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

  std::map<std::string, double> seconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      seconds[run.run_name.function_name] = perIteration;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

void AddRatio(std::string label, std::string name, std::string baseline) {
  Ratios().push_back({std::move(label), std::move(name), std::move(baseline)});
}

}  // namespace velkast::bench

int main(int argc, char** argv) {
  using velkast::bench::Ratios;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velkast::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-58s %10s %10s %7s\n", "operation / plain copy of the same bytes", "ms", "copy ms", "ratio");
  for (const auto& r : Ratios()) {
    const auto a = reporter.seconds.find(r.name);
    const auto b = reporter.seconds.find(r.baseline);
    if (a == reporter.seconds.end() || b == reporter.seconds.end()) continue;
    std::printf("%-58s %10.3f %10.3f %6.2fx\n", r.label.c_str(), a->second * 1e3, b->second * 1e3,
                a->second / b->second);
  }
  return 0;
}
