#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velkast {

// The screen lines of a text wrapped at a width: where each line starts, and where a
// position stands within its line. Long lines wrap at a space where a word fits and
// anywhere within a word longer than a line; a line feed ends its line.
//
// It measures with a table of the advances of the few characters a message holds, filled
// on first use from the measure it is given, and after an edit lays out again only the
// lines from the one before the edit up to where the old line breaks resume. So an edit
// in a paragraph of the longest message costs a few lines, not the whole text. It knows
// nothing of widgets: x counts from a line's left end, in the measure's units.
class TextLayout {
 public:
  using Measure = std::function<double(char16_t)>;

  // Lays out `text`, which the caller owns and changes, telling each change to Relayout.
  explicit TextLayout(const QString& text);

  // A new measure (a new font): forgets the advances measured with the old one. The
  // caller lays out again.
  void SetMeasure(Measure measure);
  // Returns whether the width changed; the caller lays out again when it did.
  bool SetWrapWidth(double width);
  double WrapWidth() const { return wrapWidth_; }
  double Advance(char16_t c) const;

  void LayoutAll();
  // After `removed` characters at `position` were replaced by `inserted` ones.
  void Relayout(int position, int removed, int inserted);

  int LineCount() const { return static_cast<int>(lines_.size()); }
  int LineStart(int line) const { return lines_[static_cast<std::size_t>(line)]; }
  // Its last position, before any line break.
  int LineEnd(int line) const;
  // The line that holds the position; at a wrap, the line it starts.
  int LineAt(int position) const;
  // The text of the line, without its line break; empty past the last line.
  QString LineText(int line) const;
  // The x of a position in its line: the advances before it.
  double XOf(int line, int position) const;
  // The position in the line nearest to x. A wrapped line's last position is the next
  // line's first; a line ending in spaces keeps the position before the last one.
  int PositionInLine(int line, double x) const;

 private:
  int NextLineStart(int start) const;  // -1 after the last line

  const QString& text_;
  Measure measure_;
  mutable std::vector<float> advances_;  // by UTF-16 code, < 0 until measured
  double wrapWidth_ = 1;
  std::vector<int> lines_{0};  // where each line starts
};

}  // namespace velkast
