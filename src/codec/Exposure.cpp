#include "codec/Exposure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/Carrier.h"

namespace velkast {

double WsSums::Rate() const noexcept {
  return weight > 0 ? 2 * residual / weight : 0.0;
}

namespace {

// Both planes of one row. The values keep all their bits, so that the prediction is as
// fine on plane 1 as on plane 0; on plane 1 a flip moves a value by 2, and its sums are
// kept in units of that step. Both planes weigh a value alike. Plain arithmetic on every
// value and float sums (a row's few thousand terms lose nothing that shows), so that the
// compiler can do many values at a time.
__attribute__((target_clones("avx2", "default"))) WsRowSums Row(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, int width) {
  float residual0 = 0, weight0 = 0, values0 = 0;
  float residual1 = 0, weight1 = 0, values1 = 0;
  const int end = 3 * (width - 1);
#pragma omp simd reduction(+ : residual0, weight0, values0, residual1, weight1, values1)
  for (int i = 3; i < end; ++i) {
    const int v = row[i];
    const int n0 = row[i - 3], n1 = row[i + 3], n2 = above[i], n3 = below[i];
    const int g0 = above[i - 3], g1 = above[i + 3], g2 = below[i - 3], g3 = below[i + 3];
    const int sumN = n0 + n1 + n2 + n3;
    const int sumG = g0 + g1 + g2 + g3;
    const int sum = sumN + sumG;
    const int squares = n0 * n0 + n1 * n1 + n2 * n2 + n3 * n3 + g0 * g0 + g1 * g1 + g2 * g2 + g3 * g3;
    const int variance64 = 8 * squares - sum * sum;  // 64 times the variance of the eight
    const float w = 64.0f / static_cast<float>(320 + variance64);
    // A value whose neighbourhood reaches a pair of values at an end of the range (0 and
    // 1, or 254 and 255; on plane 1, 0 to 3 or 252 to 255) is left out.
    const int low = std::min(std::min(std::min(v, n0), std::min(n1, n2)),
                             std::min(std::min(n3, g0), std::min(std::min(g1, g2), g3)));
    const int high = std::max(std::max(std::max(v, n0), std::max(n1, n2)),
                              std::max(std::max(n3, g0), std::max(std::max(g1, g2), g3)));
    const float in0 = static_cast<float>(static_cast<int>(low >= 2) & static_cast<int>(high <= 253));
    const float in1 = static_cast<float>(static_cast<int>(low >= 4) & static_cast<int>(high <= 251));
    const float w0 = w * in0;
    const float w1 = w * in1;
    values0 += in0;
    values1 += in1;
    const int error4 = 4 * v - PredictTimesFour(above, row, below, static_cast<std::size_t>(i));  // 4 (v - F)
    // d is (v' - v) / step: +1 where the plane's bit is 0, -1 where it is 1.
    const int d0 = 1 - 2 * (v & 1);
    const int d1 = 1 - 2 * ((v >> 1) & 1);
    residual0 += w0 * static_cast<float>(-d0 * error4);
    weight0 += 4.0f * w0;
    residual1 += w1 * static_cast<float>(-d1 * error4) * 0.5f;
    weight1 += 4.0f * w1;
  }
  // All are four times their sums, so their ratios hold.
  return {WsSums{residual0, weight0, values0}, WsSums{residual1, weight1, values1}};
}

}  // namespace

void AddWsRow(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, int width, WsRowSums& sums) {
  if (width < 3) return;
  const WsRowSums more = Row(above, row, below, width);
  sums[0] += more[0];
  sums[1] += more[1];
}

WsScan::WsScan(int width, int height, bool bottomUp)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bottomUp_(bottomUp),
      perBin_(std::max(1, (height_ + kMaxWsBins - 1) / kMaxWsBins)),
      previous_(2 * 3 * static_cast<std::size_t>(width_)),
      bins_(static_cast<std::size_t>((height_ + perBin_ - 1) / perBin_)) {}

void WsScan::Add(const std::uint8_t* row) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(width_);
  std::uint8_t* older = previous_.data();
  std::uint8_t* middle = previous_.data() + bytes;
  if (added_ >= 2 && added_ < height_) {
    // The middle row has its neighbours now.
    const int fed = added_ - 1;
    const int y = bottomUp_ ? height_ - 1 - fed : fed;
    AddWsRow(older, middle, row, width_, bins_[static_cast<std::size_t>(y / perBin_)]);
  }
  if (added_ >= height_) return;
  ++added_;
  std::memmove(older, middle, bytes);
  std::memcpy(middle, row, bytes);
}

int WsTopRows(int height) noexcept { return std::min(height, std::max(8, (height + 19) / 20)); }

namespace {

// The weighted moments of rows' own estimates, each row's variance taken as inversely
// proportional to its weight: how far the rows' estimates spread tells how surely a sum
// of them estimates.
struct Moments {
  double w = 0, wr = 0, wr2 = 0;
  int bins = 0;
  void Add(const WsSums& sums) {
    if (sums.weight <= 0) return;
    const double r = sums.Rate();
    w += sums.weight;
    wr += sums.weight * r;
    wr2 += sums.weight * r * r;
    ++bins;
  }
  // The weighted sum of squares about the weighted mean.
  double Spread() const { return w > 0 ? wr2 - wr * wr / w : 0; }
  // The standard error of the estimate of all of these rows, from their own spread.
  double Error() const { return bins > 1 ? std::sqrt(Spread() / (bins - 1) / w) : 0; }
};


}  // namespace

WsExposure SummarizeWs(const WsScan& scan, int height) {
  const std::vector<WsRowSums>& bins = scan.Bins();
  const int perBin = scan.RowsPerBin();
  WsExposure out;
  out.topRows = WsTopRows(height);
  WsRowSums total{};
  WsRowSums top{};
  std::array<Moments, kWsPlanes> topRows{};
  for (std::size_t k = 0; k < bins.size(); ++k) {
    for (int p = 0; p < kWsPlanes; ++p) {
      total[p] += bins[k][p];
      if (static_cast<int>(k) * perBin >= out.topRows) continue;
      top[p] += bins[k][p];
      topRows[p].Add(bins[k][p]);
    }
  }
  bool topFlagged = false;
  for (int p = 0; p < kWsPlanes; ++p) {
    out.rate[p] = total[p].values >= kWsLeastValues ? total[p].Rate() : 0.0;
    out.topRate[p] = top[p].values >= kWsLeastValues ? top[p].Rate() : 0.0;
    // So few rows estimate far less surely than the whole picture: they count only where
    // their estimate also stands clear of their own spread.
    topFlagged = topFlagged || (out.topRate[p] >= kWsFlagRate && out.topRate[p] >= kWsTopScore * topRows[p].Error());
  }
  // The estimates shown decide, so that too few values (shown as 0) flag nothing.
  out.flagged = std::max(out.rate[0], out.rate[1]) >= kWsFlagRate || topFlagged;
  // They are shares of the values: where the prediction fails (noise, a texture finer
  // than a pixel) the ratio strays beyond 0 or 1, and the nearest share is shown.
  for (int p = 0; p < kWsPlanes; ++p) {
    out.rate[p] = std::clamp(out.rate[p], 0.0, 1.0);
    out.topRate[p] = std::clamp(out.topRate[p], 0.0, 1.0);
  }
  // The row scan: of every split of the rows into those above and those below, the one
  // whose two estimates differ most surely, as a test of two means tells it: the
  // difference over its standard error, from the spread of the rows' own estimates about
  // their side's (each row's variance taken as inversely proportional to its weight).
  // Embedded data ends there when the rows above estimate a share clearly above the flag
  // and above the rows below, at a score no split of a cover's rows comes near (the best
  // of some thousand splits of noise scores about 4).
  constexpr double kScore = 8;
  std::array<Moments, kWsPlanes> all{};
  for (const WsRowSums& bin : bins)
    for (int p = 0; p < kWsPlanes; ++p) all[p].Add(bin[p]);
  WsRowSums above{};
  std::array<Moments, kWsPlanes> upper{};
  double best = kScore;
  for (std::size_t k = 0; k + 1 < bins.size(); ++k) {
    for (int p = 0; p < kWsPlanes; ++p) {
      above[p] += bins[k][p];
      upper[p].Add(bins[k][p]);
      const WsSums below{total[p].residual - above[p].residual, total[p].weight - above[p].weight,
                         total[p].values - above[p].values};
      const Moments lower{all[p].w - upper[p].w, all[p].wr - upper[p].wr, all[p].wr2 - upper[p].wr2,
                          all[p].bins - upper[p].bins};
      const int freedom = all[p].bins - 2;
      if (upper[p].bins == 0 || lower.bins == 0 || freedom <= 0) continue;
      const double perWeight = (upper[p].Spread() + lower.Spread()) / freedom;
      const double gap = above[p].Rate() - below.Rate();
      const double error = std::sqrt(std::max(perWeight, 1e-12) * (1 / upper[p].w + 1 / lower.w));
      const double score = gap / error;
      if (above[p].Rate() >= 2 * kWsFlagRate && gap >= 0.25 && score > best) {
        best = score;
        out.dataEnd = static_cast<int>(k + 1) * perBin;
      }
    }
  }
  return out;
}

}  // namespace velkast
