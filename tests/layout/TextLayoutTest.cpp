// Wrapping a text into lines and finding positions in them, measured in whole units so
// every break is known in advance: each character is 1 wide, 'W' 3.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/qt/TextLayout.h"

namespace velkast {
namespace {

double Units(char16_t c) { return c == u'W' ? 3 : 1; }

QStringList Lines(const TextLayout& layout) {
  QStringList lines;
  for (int i = 0; i < layout.LineCount(); ++i) lines << layout.LineText(i);
  return lines;
}

TEST(TextLayoutTest, BreaksAfterSpacesHyphensAndInsideLongWords) {
  const struct {
    QString text;
    double width;
    QStringList lines;
  } cases[] = {
      // Spaces hang past the edge; the word that does not fit starts the next line.
      {QStringLiteral("short words here and there"), 10,
       {QStringLiteral("short "), QStringLiteral("words here "), QStringLiteral("and there")}},
      {QStringLiteral("abcdefghijklmnopqrstuvwxy"), 10,
       {QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst"), QStringLiteral("uvwxy")}},
      {QStringLiteral("well-known words"), 8,
       {QStringLiteral("well-"), QStringLiteral("known "), QStringLiteral("words")}},
      {QStringLiteral("ab\ncd\n"), 10, {QStringLiteral("ab"), QStringLiteral("cd"), QString()}},
      {QStringLiteral("\n\n"), 10, {QString(), QString(), QString()}},
      {QString(), 10, {QString()}},
      // A character wider than the line still takes a line of its own.
      {QStringLiteral("WWaW"), 2, {QStringLiteral("W"), QStringLiteral("W"), QStringLiteral("a"), QStringLiteral("W")}},
      {QStringLiteral("WaW b"), 7, {QStringLiteral("WaW "), QStringLiteral("b")}},
  };
  for (const auto& c : cases) {
    QString text = c.text;
    TextLayout layout(text);
    layout.SetMeasure(Units);
    layout.SetWrapWidth(c.width);
    layout.LayoutAll();
    EXPECT_EQ(Lines(layout), c.lines) << c.text.toStdString();
  }
}

// Every small edit at every position of a text whose lines wrap in each way: the lines
// laid out again around the edit are the lines of the whole text laid out afresh.
TEST(TextLayoutTest, LinesAfterAnEditAreTheWholeTextsLines) {
  const QString start = QStringLiteral("aa bb-cc dddddddddddd ee\nff gg h i j kkk");
  const struct {
    int removed;
    QString inserted;
  } edits[] = {{0, QStringLiteral("x")},  {0, QStringLiteral(" ")}, {0, QStringLiteral("\n")}, {1, QString()},
               {3, QString()},            {0, QStringLiteral("yyyyyyy")}, {2, QStringLiteral("z z")},
               {1, QStringLiteral("\n")}, {0, QStringLiteral("q-")}};
  for (const auto& edit : edits) {
    for (int at = 0; at + edit.removed <= start.size(); ++at) {
      QString text = start;
      TextLayout layout(text);
      layout.SetMeasure(Units);
      layout.SetWrapWidth(5);
      layout.LayoutAll();
      text.replace(at, edit.removed, edit.inserted);
      layout.Relayout(at, edit.removed, static_cast<int>(edit.inserted.size()));
      QString same = text;
      TextLayout fresh(same);
      fresh.SetMeasure(Units);
      fresh.SetWrapWidth(5);
      fresh.LayoutAll();
      ASSERT_EQ(Lines(layout), Lines(fresh)) << "at " << at << " inserted " << edit.inserted.toStdString();
      for (int i = 0; i < fresh.LineCount(); ++i) ASSERT_EQ(layout.LineStart(i), fresh.LineStart(i));
    }
  }
}

TEST(TextLayoutTest, PositionsAndTheirPlacesInALine) {
  QString text = QStringLiteral("aWb cd\nef");
  TextLayout layout(text);
  layout.SetMeasure(Units);
  layout.SetWrapWidth(5);
  layout.LayoutAll();
  ASSERT_EQ(Lines(layout), (QStringList{QStringLiteral("aWb "), QStringLiteral("cd"), QStringLiteral("ef")}));
  EXPECT_EQ(layout.XOf(0, 0), 0);
  EXPECT_EQ(layout.XOf(0, 2), 4);
  EXPECT_EQ(layout.XOf(1, 99), 2);  // past the line: its end
  const struct {
    int line;
    double x;
    int position;
  } cases[] = {
      {0, 0.4, 0}, {0, 0.6, 1}, {0, 2.4, 1}, {0, 2.6, 2},  // nearer the left or the right of 'W'
      {0, 99, 3},  // a wrapped line ending in a space: before the space, not at the next line
      {1, 99, 6},  // a line ending in a line feed: before it
      {2, 99, 9},  // the last line: the end of the text
      {2, -5, 7},
      {1, 1.4, 5},
      {1, 1.5, 6},  // halfway: the right
  };
  for (const auto& c : cases) EXPECT_EQ(layout.PositionInLine(c.line, c.x), c.position) << c.line << " " << c.x;
  EXPECT_EQ(layout.LineAt(4), 1);  // a wrap's position starts the next line
  EXPECT_EQ(layout.LineAt(6), 1);
  EXPECT_EQ(layout.LineAt(7), 2);
  EXPECT_EQ(layout.LineEnd(0), 4);
  EXPECT_EQ(layout.LineEnd(1), 6);
  EXPECT_EQ(layout.LineText(3), QString());
}

// Each character is measured once, however long the text, until the measure changes.
TEST(TextLayoutTest, MeasuresEachCharacterOnceUntilTheMeasureChanges) {
  QString text = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(20000);
  TextLayout layout(text);
  int measured = 0;
  layout.SetMeasure([&](char16_t c) {
    ++measured;
    return Units(c);
  });
  layout.SetWrapWidth(40);
  layout.LayoutAll();
  EXPECT_EQ(measured, 27);  // 26 letters and the space
  EXPECT_EQ(layout.LineText(0), QStringLiteral("the quick brown fox jumps over the lazy "));
  layout.LayoutAll();
  EXPECT_EQ(measured, 27);
  layout.SetMeasure([](char16_t) { return 2.0; });
  layout.LayoutAll();
  EXPECT_EQ(layout.LineText(0), QStringLiteral("the quick brown fox "));
  EXPECT_FALSE(layout.SetWrapWidth(40));
  EXPECT_TRUE(layout.SetWrapWidth(41));
}

}  // namespace
}  // namespace velkast
