#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velkast {

// How a picture looks to the generic detectors of bits replaced in its lowest bit
// planes: the weighted-stego (WS) estimate of the share of channel values whose bit was
// replaced by message bits, on bit plane 0 and on bit plane 1.
//
// WS (after Fridrich and Goljan, 2004, with the predictor of Ker and Boehme, 2008): of
// each channel value v the cover value is predicted from the eight neighbours in the same
// channel, F = (sum of the four beside, above and below) / 2 - (sum of the four diagonal)
// / 4. Where a share p of the values had their low bit replaced by random bits, half of
// those flipped it, so on average (v - v') (v - F), v' being v with the low bit flipped,
// is p / 2. Each value is weighted by 1 / (5 + the variance of its eight neighbours),
// which trusts smooth places more; values with a neighbour (or themselves) in a pair of
// values at either end of the range are left out, as the range's end shifts F there. The
// estimate is
//   p = 2 sum(w (v - v') (v - F)) / sum(w).
// On plane 1 the same holds in steps of 2: v' is v with bit 1 flipped, and the terms are
// halved. (A correction for the flips of the neighbours' bits, which F takes in, made no
// difference on photo-like pictures and overshot on pictures of little noise, whose
// variance, and so weight, follows the flips: it is left out.)

inline constexpr int kWsPlanes = 2;

// The sums of one row (or of many) on one plane.
struct WsSums {
  double residual = 0;  // sum of w (v - v') (v - F)
  double weight = 0;    // sum of w
  double values = 0;    // how many values were weighed

  WsSums& operator+=(const WsSums& other) noexcept {
    residual += other.residual;
    weight += other.weight;
    values += other.values;
    return *this;
  }
  // The estimated share of values carrying data; 0 where no value was weighed.
  double Rate() const noexcept;
};

using WsRowSums = std::array<WsSums, kWsPlanes>;

// Adds to `sums` the row `row` (width pixels of blue, green, red bytes) of a picture,
// whose rows next to it are `above` and `below` (either way up: the sums are the same).
// Columns 0 and width - 1 have no neighbours on one side and are not weighed.
void AddWsRow(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, int width, WsRowSums& sums);

// Takes a picture's rows one at a time, from the top or from the bottom, and keeps the sums
// of every row (of every group of rows, for a picture of more than kMaxWsBins rows).
// Holds two rows besides the sums.
class WsScan {
 public:
  static constexpr int kMaxWsBins = 65536;

  WsScan(int width, int height, bool bottomUp);
  // The next row: width pixels of blue, green, red bytes.
  void Add(const std::uint8_t* row);
  // Rows per group: 1 up to kMaxWsBins rows.
  int RowsPerBin() const noexcept { return perBin_; }
  // The sums of each group of rows, top group first; the top and the bottom row add none.
  const std::vector<WsRowSums>& Bins() const noexcept { return bins_; }

 private:
  int width_;
  int height_;
  bool bottomUp_;
  int perBin_;
  int added_ = 0;
  std::vector<std::uint8_t> previous_;  // the two rows before the next, older first
  std::vector<WsRowSums> bins_;
};

// The share of a picture's rows at its top that `exposure` reports on its own: where the
// payload of a carrier of a short message lies. The top twentieth, and at least 8 rows.
int WsTopRows(int height) noexcept;

// What a scan tells.
struct WsExposure {
  std::array<double, kWsPlanes> rate{};     // the whole picture
  std::array<double, kWsPlanes> topRate{};  // its top WsTopRows rows
  int topRows = 0;
  // Where a scan of the rows from the top puts the end of embedded data: the first row
  // below it, where the rows above estimate a clearly higher share than those below;
  // none where no row parts them so.
  std::optional<int> dataEnd;
  // Whether a generic detector would flag the picture: an estimate of kWsFlagRate or
  // more on either plane over the whole picture, or over its top rows where that
  // estimate is also kWsTopScore times its standard error (from the spread of the top
  // rows' own estimates) or more.
  bool flagged = false;
};

// The estimate at which a picture counts as carrying data: natural covers estimate
// within a few hundredths of 0 over the whole picture, a little more over its top rows.
inline constexpr double kWsFlagRate = 0.1;
// A picture, or its top rows, with fewer values weighed estimates 0: a few values say
// nothing, and any one of them can move the ratio by any amount.
inline constexpr double kWsLeastValues = 1024;
inline constexpr double kWsTopScore = 4;

WsExposure SummarizeWs(const WsScan& scan, int height);

}  // namespace velkast
