#include "platform/qt/TextLayout.h"

#include <algorithm>
#include <utility>

namespace velkast {

TextLayout::TextLayout(const QString& text)
    : text_(text), measure_([](char16_t) { return 1.0; }), advances_(0x10000, -1.0f) {}

void TextLayout::SetMeasure(Measure measure) {
  measure_ = std::move(measure);
  std::fill(advances_.begin(), advances_.end(), -1.0f);
}

bool TextLayout::SetWrapWidth(double width) {
  if (width == wrapWidth_) return false;
  wrapWidth_ = width;
  return true;
}

double TextLayout::Advance(char16_t c) const {
  float& a = advances_[c];
  if (a < 0) a = static_cast<float>(measure_(c));
  return a;
}

// Greedy: as many words as fit, spaces hanging past the edge; a word longer than the line
// is broken where the edge falls.
int TextLayout::NextLineStart(int start) const {
  const int n = static_cast<int>(text_.size());
  const QChar* t = text_.constData();
  double width = 0;
  int brk = -1;  // after the last space or hyphen
  for (int i = start; i < n; ++i) {
    const char16_t c = t[i].unicode();
    if (c == u'\n') return i + 1;
    const double a = Advance(c);
    if (c == u' ' || c == u'\t') {
      width += a;
      brk = i + 1;
      continue;
    }
    if (width + a > wrapWidth_ && i > start) return brk > start ? brk : i;
    width += a;
    if (c == u'-') brk = i + 1;
  }
  return -1;
}

void TextLayout::LayoutAll() {
  lines_.assign(1, 0);
  for (int s = 0; (s = NextLineStart(s)) >= 0;) lines_.push_back(s);
}

// A line's breaks follow from the text from its start on, and the first word of a line
// decides where the line above ends; so the lines from the one above the edit are laid
// out again until one starts after the edit where a line started before it.
void TextLayout::Relayout(int position, int removed, int inserted) {
  const int delta = inserted - removed;
  const int first = std::max(0, LineAt(position) - 1);
  std::vector<int> fresh;
  std::size_t old = static_cast<std::size_t>(first) + 1;
  int s = lines_[static_cast<std::size_t>(first)];
  while ((s = NextLineStart(s)) >= 0) {
    if (s >= position + inserted) {
      while (old < lines_.size() && lines_[old] < s - delta) ++old;
      if (old < lines_.size() && lines_[old] == s - delta) {
        for (std::size_t j = old; j < lines_.size(); ++j) fresh.push_back(lines_[j] + delta);
        break;
      }
    }
    fresh.push_back(s);
  }
  lines_.erase(lines_.begin() + first + 1, lines_.end());
  lines_.insert(lines_.end(), fresh.begin(), fresh.end());
}

int TextLayout::LineAt(int position) const {
  const auto it = std::upper_bound(lines_.begin(), lines_.end(), position);
  return std::max(0, static_cast<int>(it - lines_.begin()) - 1);
}

int TextLayout::LineEnd(int line) const {
  if (line + 1 >= LineCount()) return static_cast<int>(text_.size());
  const int next = LineStart(line + 1);
  return text_.at(next - 1) == u'\n' ? next - 1 : next;
}

QString TextLayout::LineText(int line) const {
  if (line < 0 || line >= LineCount()) return QString();
  return text_.mid(LineStart(line), LineEnd(line) - LineStart(line));
}

double TextLayout::XOf(int line, int position) const {
  double x = 0;
  const int end = std::min(position, LineEnd(line));
  for (int i = LineStart(line); i < end; ++i) x += Advance(text_.at(i).unicode());
  return x;
}

int TextLayout::PositionInLine(int line, double x) const {
  double at = 0;
  const int end = LineEnd(line);
  int i = LineStart(line);
  for (; i < end; ++i) {
    const double a = Advance(text_.at(i).unicode());
    if (x < at + a / 2) break;
    at += a;
  }
  if (i == end && end < text_.size() && text_.at(end) != u'\n' && i > LineStart(line) && line + 1 < LineCount() &&
      text_.at(i - 1) == u' ')
    --i;
  return i;
}

}  // namespace velkast
