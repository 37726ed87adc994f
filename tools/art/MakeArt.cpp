// Draws Velkast's pictures: the 16 x 16 glyphs and cue hands from the pixel grids below,
// the same motifs drawn again at 32 x 32 for screens of twice the pixels ("name@2x.png",
// the toolkit's convention), the greyed looks of both, and the program icon at every
// size. Writes PNG files under the folder given on the command line (the project's
// resources/).
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

using Grid = std::vector<const char*>;

// '.' is transparent; every other letter is one colour.
QColor Ink(char c) {
  static const std::map<char, QColor> kInks = {
      {'k', QColor(0, 0, 0)},        {'g', QColor(128, 128, 128)}, {'s', QColor(192, 192, 192)},
      {'w', QColor(255, 255, 255)},  {'r', QColor(230, 0, 0)},     {'m', QColor(128, 0, 0)},
      {'b', QColor(0, 64, 200)},     {'n', QColor(0, 0, 128)},     {'c', QColor(128, 200, 255)},
      {'G', QColor(0, 140, 0)},      {'l', QColor(80, 200, 40)},   {'y', QColor(255, 230, 0)},
      {'o', QColor(150, 100, 30)},   {'O', QColor(200, 150, 60)},  {'f', QColor(255, 222, 180)},
      {'F', QColor(215, 160, 110)},  {'d', QColor(64, 64, 64)},    {'Y', QColor(200, 160, 0)},
  };
  auto it = kInks.find(c);
  if (it == kInks.end()) {
    std::fprintf(stderr, "unknown ink '%c'\n", c);
    std::exit(1);
  }
  return it->second;
}

QImage FromGrid(const Grid& grid) {
  const int h = static_cast<int>(grid.size());
  const int w = static_cast<int>(std::strlen(grid.front()));
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < h; ++y) {
    if (static_cast<int>(std::strlen(grid[y])) != w) {
      std::fprintf(stderr, "row %d is %zu wide, not %d\n", y, std::strlen(grid[y]), w);
      std::exit(1);
    }
    for (int x = 0; x < w; ++x)
      if (grid[y][x] != '.') image.setPixelColor(x, y, Ink(grid[y][x]));
  }
  return image;
}

// The greyed look of a glyph, as disabled buttons drew it: every pixel darker than the
// paper becomes dark grey, with a white copy one picture pixel (`shift` image pixels)
// down and right under it; the light parts vanish. Each keeps its pixel's opacity.
QImage Greyed(const QImage& image, int shift = 1) {
  QImage out(image.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  auto ink = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 0 && qGray(c.rgb()) < 160;
  };
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (ink(x, y) && x + shift < image.width() && y + shift < image.height())
        out.setPixelColor(x + shift, y + shift, QColor(255, 255, 255, image.pixelColor(x, y).alpha()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (ink(x, y)) out.setPixelColor(x, y, QColor(128, 128, 128, image.pixelColor(x, y).alpha()));
  return out;
}

void Save(const QImage& image, const QString& path) {
  QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
}

// Button glyphs. A "picture" is a framed landscape: sky, sun and a green hill.
const Grid kOpen = {  // a picture with a walking figure
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kcccccccccyyck.",
    ".kccccckkccyyck.",
    ".kccccckkccccck.",
    ".kccccckcccccck.",
    ".kcccckkkccccck.",
    ".kccckckckcccck.",
    ".kccccckcccccck.",
    ".kcccckckccccck.",
    ".klllklllkllllk.",
    ".kGGkGGGGGkGGGk.",
    ".kGGGGGGGGGGGGk.",
    ".kkkkkkkkkkkkkk.",
    "................",
};

const Grid kExtract = {  // a picture, a red arrow, a page of text
    "kkkkkkkk........",
    "kccccyyk........",
    "kccccyyk........",
    "kcccccck........",
    "kcclccck.kkkkk..",
    "kclGlcck.kwwwkk.",
    "klGGGlck.kwwwkwk",
    "kGGGGGlk.kwwwkkk",
    "kkkkkkkk.kwwwwwk",
    "....r....kddddwk",
    "....rr...kwwwwwk",
    "rrrrrrr..kddddwk",
    "rrrrrrrr.kwwwwwk",
    "rrrrrrr..kdddwwk",
    "....rr...kwwwwwk",
    "....r....kkkkkkk",
};

const Grid kHide = {  // a page of text, a red arrow, a picture
    "kkkkk...........",
    "kwwwkk..........",
    "kdddkwk.........",
    "kwwwkkk.........",
    "kddddwk.........",
    "kwwwwwk.........",
    "kddddwk..kkkkkkk",
    "kwwwwwk..kcccyyk",
    "kkkkkkk..kcccyyk",
    "....r....kccccck",
    "....rr...kclccck",
    "rrrrrrr..klGlcck",
    "rrrrrrrr.kGGGlck",
    "rrrrrrr..kGGGGlk",
    "....rr...kGGGGGk",
    "....r....kkkkkkk",
};

const Grid kSave = {  // a picture, a red arrow, a diskette
    "kkkkkkkk........",
    "kccccyyk........",
    "kccccyyk........",
    "kcccccck........",
    "kcclccck........",
    "kclGlcck........",
    "klGGGlck........",
    "kGGGGGlk........",
    "kkkkkkkk.kkkkkkk",
    "....r....knwwwnk",
    "....rr...knwwwnk",
    "rrrrrrr..knnnnnk",
    "rrrrrrrr.knnnnnk",
    "rrrrrrr..knsdsnk",
    "....rr...knsdsnk",
    "....r....kkkkkkk",
};

const Grid kSaveText = {  // a page of text, a red arrow down into a diskette
    "................",
    "kkkkk.....rrr...",
    "kwwwkk....rrr...",
    "kdddkwk...rrr...",
    "kwwwkkk...rrr...",
    "kddddwk.rrrrrrr.",
    "kwwwwwk..rrrrr..",
    "kddddwk...rrr...",
    "kwwwwwk....r....",
    "kdddwwk.kkkkkkk.",
    "kwwwwwk.knwwwnk.",
    "kkkkkkk.knwwwnk.",
    "........knnnnnk.",
    "........knsdsnk.",
    "........knsdsnk.",
    "........kkkkkkk.",
};

const Grid kHelp = {  // a question mark in a blue circle
    ".....kkkkkk.....",
    "...kkbbbbbbkk...",
    "..kbbbbbbbbbbk..",
    ".kbbbbwwwwbbbbk.",
    ".kbbbwwbbwwbbbk.",
    "kbbbbwwbbwwbbbbk",
    "kbbbbbbbbwwbbbbk",
    "kbbbbbbbwwbbbbbk",
    "kbbbbbbwwbbbbbbk",
    "kbbbbbbwwbbbbbbk",
    "kbbbbbbbbbbbbbbk",
    ".kbbbbbwwbbbbbk.",
    ".kbbbbbwwbbbbbk.",
    "..kbbbbbbbbbbk..",
    "...kkbbbbbbkk...",
    ".....kkkkkk.....",
};

const Grid kClose = {  // an open door, light behind it
    "................",
    ".....kkkkkkkkk..",
    "...kkkyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kkokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokyyyyyyyk..",
    "..kOokkkkkkkkk..",
    "..kkkk..........",
};

const Grid kOk = {  // a green check mark
    "................",
    "................",
    "................",
    ".............GG.",
    "............GGG.",
    "...........GGG..",
    "..........GGG...",
    "..GG.....GGG....",
    "..GGG...GGG.....",
    "...GGG.GGG......",
    "....GGGGG.......",
    ".....GGG........",
    "......G.........",
    "................",
    "................",
    "................",
};

const Grid kCancel = {  // a red cross
    "................",
    "................",
    "..rr........rr..",
    "..rrr......rrr..",
    "...rrr....rrr...",
    "....rrr..rrr....",
    ".....rrrrrr.....",
    "......rrrr......",
    "......rrrr......",
    ".....rrrrrr.....",
    "....rrr..rrr....",
    "...rrr....rrr...",
    "..rrr......rrr..",
    "..rr........rr..",
    "................",
    "................",
};

const Grid kPadlock = {  // a closed padlock
    "................",
    "......kkkk......",
    ".....kssssk.....",
    "....ksk..ksk....",
    "....ksk..ksk....",
    "....ksk..ksk....",
    "..kkkkkkkkkkkk..",
    "..kyyyyyyyyyyk..",
    "..kyyyykkyyyyk..",
    "..kyyyykkyyyyk..",
    "..kyyyyykyyyyk..",
    "..kYYYYYkYYYYk..",
    "..kYYYYYYYYYYk..",
    "..kYYYYYYYYYYk..",
    "..kkkkkkkkkkkk..",
    "................",
};

// The cue hand, index finger up; the other directions are turned or mirrored from it.
const Grid kHandUp = {
    ".....kk.........",
    "....kffk........",
    "....kffk........",
    "....kffk........",
    "....kffkkk......",
    "....kffkffkkk...",
    "....kffkffkffkk.",
    ".kk.kffkffkffkfk",
    "kffkkffffffffkfk",
    "kfffkffffffffffk",
    ".kffkffffffffffk",
    "..kffffffffffffk",
    "..kfffffffffffk.",
    "...kffffffffffk.",
    "....kffffffffk..",
    "....kkkkkkkkkk..",
};

// The program icon at 16 x 16: a framed picture with a page of text over its corner.
const Grid kIcon16 = {
    "................",
    "kkkkkkkkkkkkkk..",
    "kOOOOOOOOOOOOk..",
    "kOcccccccyycOk..",
    "kOcccccccyycOk..",
    "kOccccccccccOk..",
    "kOcclccccckkkkk.",
    "kOclGlccckwwwkk.",
    "kOlGGGlcckgggkwk",
    "kOGGGGGlckwwwkkk",
    "kOGGGGGGGkggggwk",
    "kOGGGGGGGkwwwwwk",
    "kOOOOOOOOkggggwk",
    "kkkkkkkkkkwwwwwk",
    ".........kgggwwk",
    ".........kkkkkkk",
};

// The program icon drawn for a size of 32 pixels and up, on a 256-unit canvas.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);
  const double px = 256.0 / size;  // one device pixel in canvas units
  const double line = std::max(2.5, px);

  // Frame: warm wood with a dark edge, and a bevel around the picture.
  const QRectF frame(8, 20, 204, 180);
  QLinearGradient wood(frame.topLeft(), frame.bottomRight());
  wood.setColorAt(0, QColor(226, 170, 84));
  wood.setColorAt(1, QColor(150, 92, 30));
  p.setPen(QPen(QColor(70, 40, 10), line));
  p.setBrush(wood);
  p.drawRoundedRect(frame, 10, 10);
  const QRectF view = frame.adjusted(22, 22, -22, -22);
  p.setPen(QPen(QColor(95, 58, 18), line));
  p.setBrush(Qt::NoBrush);
  p.drawRect(view.adjusted(-3, -3, 3, 3));

  // The landscape: sky, sun, a far mountain and a near green hill.
  p.save();
  p.setClipRect(view);
  QLinearGradient sky(view.topLeft(), view.bottomLeft());
  sky.setColorAt(0, QColor(70, 150, 235));
  sky.setColorAt(1, QColor(200, 232, 255));
  p.fillRect(view, sky);
  QRadialGradient sun(QPointF(70, 80), 22);
  sun.setColorAt(0, QColor(255, 250, 190));
  sun.setColorAt(0.7, QColor(255, 214, 40));
  sun.setColorAt(1, QColor(245, 170, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(70, 80), 18, 18);
  QPainterPath mountain;
  mountain.moveTo(view.left() + 40, view.bottom());
  mountain.lineTo(120, 78);
  mountain.lineTo(view.right() + 20, view.bottom());
  mountain.closeSubpath();
  p.setBrush(QColor(120, 140, 175));
  p.drawPath(mountain);
  QPainterPath snow;
  snow.moveTo(120, 78);
  snow.lineTo(106, 97);
  snow.lineTo(114, 93);
  snow.lineTo(121, 100);
  snow.lineTo(128, 92);
  snow.lineTo(134, 97);
  snow.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(snow);
  QLinearGradient grass(0, 120, 0, view.bottom());
  grass.setColorAt(0, QColor(110, 200, 60));
  grass.setColorAt(1, QColor(30, 120, 30));
  p.setBrush(grass);
  p.drawEllipse(QRectF(view.left() - 40, 128, 190, 110));
  p.restore();

  // The page of text over the frame's corner, with its shadow and folded corner.
  const QRectF page(134, 100, 106, 142);
  const double fold = 28;
  QPainterPath sheet;
  sheet.moveTo(page.left(), page.top());
  sheet.lineTo(page.right() - fold, page.top());
  sheet.lineTo(page.right(), page.top() + fold);
  sheet.lineTo(page.right(), page.bottom());
  sheet.lineTo(page.left(), page.bottom());
  sheet.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawPath(sheet.translated(6, 6));
  p.setPen(QPen(QColor(60, 60, 60), line));
  p.setBrush(QColor(255, 255, 252));
  p.drawPath(sheet);
  QPainterPath corner;
  corner.moveTo(page.right() - fold, page.top());
  corner.lineTo(page.right() - fold, page.top() + fold);
  corner.lineTo(page.right(), page.top() + fold);
  corner.closeSubpath();
  p.setBrush(QColor(215, 215, 210));
  p.drawPath(corner);

  // Lines of text: fewer and thicker when the icon is small, so they stay apart.
  const int rows = size >= 128 ? 7 : size >= 48 ? 5 : 3;
  const double pitch = (page.height() - fold - 24) / rows;
  const double thick = std::max(pitch * 0.45, 1.6 * px);
  for (int i = 0; i < rows; ++i) {
    const double y = page.top() + fold + 14 + i * pitch;
    const double right = i == rows - 1 ? page.left() + 56 : page.right() - 16;
    const double left = page.left() + 14;
    const double end = i == 0 ? page.right() - fold - 6 : right;
    p.setPen(Qt::NoPen);
    p.setBrush(i == rows - 1 ? QColor(200, 30, 30) : QColor(70, 80, 100));
    p.drawRect(QRectF(left, y, end - left, thick));
  }
  p.end();
  return image;
}

// The 2x pictures. Each is painted on a canvas of 16 units, the cells of the grids above,
// at 2 pixels a unit: the same motifs in the same places, with outlines of half a unit
// (one pixel) and smooth curves where the grids have steps.
using Painting = void (*)(QPainter&);

QImage Paint2x(Painting paint) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(2, 2);
  paint(p);
  p.end();
  return image;
}

constexpr double kLine = 0.5;  // one pixel at 2x

QPen Outline(const QColor& colour = Ink('k'), double width = kLine) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A framed landscape filling the cells of `r`: sky, a sun in the top right, a green hill.
void Landscape(QPainter& p, const QRectF& r) {
  const QRectF inside = r.adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(Ink('c'));
  p.drawRect(inside);
  p.setClipRect(inside);
  p.setBrush(Ink('y'));
  p.drawEllipse(QPointF(r.right() - 2.2, r.top() + 2.4), 1.3, 1.3);
  QPainterPath hill;
  hill.moveTo(r.left(), r.bottom());
  hill.lineTo(r.left(), r.bottom() - r.height() * 0.28);
  hill.cubicTo(r.left() + r.width() * 0.25, r.bottom() - r.height() * 0.62, r.left() + r.width() * 0.55,
               r.bottom() - r.height() * 0.55, r.right(), r.bottom() - r.height() * 0.12);
  hill.lineTo(r.right(), r.bottom());
  hill.closeSubpath();
  p.setBrush(Ink('G'));
  p.drawPath(hill);
  p.setPen(Outline(Ink('l'), 0.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hill);
  p.restore();
  p.setPen(Outline());
  p.setBrush(Qt::NoBrush);
  p.drawRect(inside);
}

// A page of text with a folded top-right corner, filling the cells of `r`.
void Page(QPainter& p, const QRectF& r) {
  const QRectF page = r.adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2);
  const double fold = 2;
  QPainterPath sheet;
  sheet.moveTo(page.topLeft());
  sheet.lineTo(page.right() - fold, page.top());
  sheet.lineTo(page.right(), page.top() + fold);
  sheet.lineTo(page.bottomRight());
  sheet.lineTo(page.bottomLeft());
  sheet.closeSubpath();
  p.setPen(Outline());
  p.setBrush(Ink('w'));
  p.drawPath(sheet);
  QPainterPath corner;
  corner.moveTo(page.right() - fold, page.top());
  corner.lineTo(page.right() - fold, page.top() + fold);
  corner.lineTo(page.right(), page.top() + fold);
  p.setBrush(Ink('s'));
  p.drawPath(corner);
  p.setPen(Outline(Ink('d')));
  for (double y = page.top() + 2; y < page.bottom() - 1; y += 1.5) {
    const double right = y < page.top() + fold + 0.5 ? page.right() - fold - 0.8 : page.right() - 1.2;
    p.drawLine(QPointF(page.left() + 1.2, y), QPointF(right, y));
  }
}

// The red arrow of the glyphs, pointing right across the cells of `r` (down if `down`).
void Arrow(QPainter& p, const QRectF& r, bool down = false) {
  p.save();
  p.translate(r.center());
  if (down) p.rotate(90);
  const double length = down ? r.height() : r.width();
  const double breadth = down ? r.width() : r.height();
  const double head = length * 0.45;
  QPolygonF arrow;
  arrow << QPointF(-length / 2 + 0.3, -breadth * 0.2) << QPointF(length / 2 - head, -breadth * 0.2)
        << QPointF(length / 2 - head, -breadth / 2 + 0.3) << QPointF(length / 2 - 0.2, 0)
        << QPointF(length / 2 - head, breadth / 2 - 0.3) << QPointF(length / 2 - head, breadth * 0.2)
        << QPointF(-length / 2 + 0.3, breadth * 0.2);
  p.setPen(Outline(Ink('m')));
  p.setBrush(Ink('r'));
  p.drawPolygon(arrow);
  p.restore();
}

// A diskette filling the cells of `r`: navy body, white label, silver shutter.
void Diskette(QPainter& p, const QRectF& r) {
  const QRectF disk = r.adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2);
  p.setPen(Outline());
  p.setBrush(Ink('n'));
  p.drawRoundedRect(disk, 0.6, 0.6);
  p.setPen(Outline(Ink('n')));
  p.setBrush(Ink('w'));
  p.drawRect(QRectF(disk.left() + 1.2, disk.top() + 0.25, disk.width() - 2.4, disk.height() * 0.36));
  p.setBrush(Ink('s'));
  p.drawRect(QRectF(disk.left() + 1.5, disk.bottom() - disk.height() * 0.38, disk.width() - 3, disk.height() * 0.38));
  p.setBrush(Ink('d'));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(disk.center().x() - 0.15, disk.bottom() - disk.height() * 0.3, 0.9, disk.height() * 0.22));
}

void PaintOpen(QPainter& p) {
  Landscape(p, QRectF(1, 2, 14, 13));
  // The walking figure.
  p.setPen(Outline(Ink('k'), 0.8));
  p.setBrush(Ink('k'));
  p.drawEllipse(QPointF(7.9, 4.9), 0.9, 0.9);
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(7.7, 6.2), QPointF(7.4, 9.6));
  p.drawPolyline(QPolygonF() << QPointF(5.8, 8.6) << QPointF(6.6, 7.2) << QPointF(7.6, 6.9) << QPointF(8.6, 7.6)
                             << QPointF(9.4, 8.8));
  p.drawPolyline(QPolygonF() << QPointF(5.9, 12.3) << QPointF(6.6, 10.6) << QPointF(7.4, 9.6) << QPointF(8.4, 10.8)
                             << QPointF(9.6, 12.2));
}

void PaintExtract(QPainter& p) {
  Landscape(p, QRectF(0, 0, 8, 9));
  Arrow(p, QRectF(0, 9, 8, 7));
  Page(p, QRectF(9, 4, 7, 12));
}

void PaintHide(QPainter& p) {
  Page(p, QRectF(0, 0, 7, 9));
  Arrow(p, QRectF(0, 9, 8, 7));
  Landscape(p, QRectF(9, 6, 7, 10));
}

void PaintSave(QPainter& p) {
  Landscape(p, QRectF(0, 0, 8, 9));
  Arrow(p, QRectF(0, 9, 8, 7));
  Diskette(p, QRectF(9, 8, 7, 8));
}

void PaintSaveText(QPainter& p) {
  Page(p, QRectF(0, 1, 7, 11));
  Arrow(p, QRectF(8, 1, 7, 8), true);
  Diskette(p, QRectF(8, 9, 7, 7));
}

void PaintHelp(QPainter& p) {
  p.setPen(Outline());
  QRadialGradient blue(QPointF(6, 5), 10);
  blue.setColorAt(0, QColor(60, 120, 240));
  blue.setColorAt(1, Ink('b'));
  p.setBrush(blue);
  p.drawEllipse(QRectF(0.25, 0.25, 15.5, 15.5));
  QPainterPath mark;
  mark.moveTo(5.3, 6.2);
  mark.cubicTo(5.3, 3.2, 10.7, 3.2, 10.7, 6.0);
  mark.cubicTo(10.7, 8.0, 8.0, 8.2, 8.0, 10.2);
  p.setPen(QPen(Ink('w'), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(Ink('w'));
  p.drawEllipse(QPointF(8.0, 12.6), 1.0, 1.0);
}

void PaintClose(QPainter& p) {
  // The door frame with light behind, and the door swung open towards us.
  p.setPen(Outline());
  p.setBrush(Ink('y'));
  p.drawRect(QRectF(5.25, 1.25, 8.5, 13.5));
  QPolygonF door;
  door << QPointF(5.5, 1.4) << QPointF(2.4, 2.8) << QPointF(2.4, 15.6) << QPointF(5.5, 14.6);
  p.setBrush(Ink('O'));
  p.drawPolygon(door);
  p.setPen(Outline(Ink('o')));
  p.drawLine(QPointF(4.6, 3.0), QPointF(4.6, 14.0));
  p.setPen(Qt::NoPen);
  p.setBrush(Ink('k'));
  p.drawEllipse(QPointF(3.3, 8.6), 0.55, 0.55);
}

void PaintOk(QPainter& p) {
  QPainterPath tick;
  tick.moveTo(2.5, 8.0);
  tick.lineTo(6.2, 11.8);
  tick.lineTo(14.0, 3.6);
  p.setPen(QPen(Ink('G'), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
}

void PaintCancel(QPainter& p) {
  p.setPen(QPen(Ink('r'), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.0, 3.0), QPointF(13.0, 13.0));
  p.drawLine(QPointF(13.0, 3.0), QPointF(3.0, 13.0));
}

void PaintPadlock(QPainter& p) {
  QPainterPath shackle;
  shackle.moveTo(5.0, 7.0);
  shackle.lineTo(5.0, 4.5);
  shackle.arcTo(QRectF(5.0, 1.5, 6.0, 6.0), 180, -180);
  shackle.lineTo(11.0, 7.0);
  p.setPen(QPen(Ink('k'), 2.0, Qt::SolidLine, Qt::FlatCap));
  p.drawPath(shackle);
  p.setPen(QPen(Ink('s'), 1.0, Qt::SolidLine, Qt::FlatCap));
  p.drawPath(shackle);
  QLinearGradient brass(0, 6.5, 0, 15);
  brass.setColorAt(0, Ink('y'));
  brass.setColorAt(1, Ink('Y'));
  p.setPen(Outline());
  p.setBrush(brass);
  p.drawRoundedRect(QRectF(2.25, 6.25, 11.5, 8.5), 0.8, 0.8);
  p.setPen(Qt::NoPen);
  p.setBrush(Ink('k'));
  p.drawEllipse(QPointF(8.0, 9.4), 0.9, 0.9);
  p.drawRect(QRectF(7.6, 9.6, 0.8, 2.4));
}

// The cue hand, index finger up.
void PaintHandUp(QPainter& p) {
  QPainterPath hand;
  hand.setFillRule(Qt::WindingFill);
  hand.addRoundedRect(QRectF(4.3, 0.3, 3.4, 11), 1.7, 1.7);    // the index finger
  hand.addRoundedRect(QRectF(7.4, 4.3, 3.0, 7), 1.5, 1.5);     // three bent fingers
  hand.addRoundedRect(QRectF(10.2, 5.3, 2.9, 6), 1.45, 1.45);
  hand.addRoundedRect(QRectF(12.8, 6.4, 2.9, 5), 1.45, 1.45);
  QPainterPath palm;
  palm.moveTo(4.4, 8.5);
  palm.lineTo(15.7, 8.5);
  palm.lineTo(15.7, 12.2);
  palm.cubicTo(15.7, 14.2, 14.6, 15.7, 13.0, 15.7);
  palm.lineTo(5.3, 15.7);
  palm.cubicTo(4.2, 14.6, 3.4, 13.2, 2.8, 11.6);
  palm.closeSubpath();
  hand.addPath(palm);
  QTransform thumb;
  thumb.translate(2.6, 9.4);
  thumb.rotate(42);
  QPainterPath thumbPath;
  thumbPath.addRoundedRect(QRectF(-2.6, -1.45, 5.6, 2.9), 1.45, 1.45);
  hand.addPath(thumb.map(thumbPath));
  const QPainterPath outline = hand.simplified();
  p.setPen(Outline(Ink('k'), 0.6));
  p.setBrush(Ink('f'));
  p.drawPath(outline);
  // Where the bent fingers meet, and the shade along the finger.
  p.setPen(Outline(Ink('k'), 0.45));
  p.drawLine(QPointF(7.7, 6.0), QPointF(7.7, 9.2));
  p.drawLine(QPointF(10.4, 6.8), QPointF(10.4, 9.2));
  p.drawLine(QPointF(13.0, 7.8), QPointF(13.0, 9.2));
  p.setPen(Outline(Ink('F'), 0.5));
  p.drawLine(QPointF(6.9, 2.0), QPointF(6.9, 8.0));
}

QImage Turned(const QImage& image, int degrees) {
  return image.transformed(QTransform().rotate(degrees));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOURCES-FOLDER\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString art = root + QStringLiteral("/art/");

  const std::vector<std::pair<const char*, const Grid*>> glyphs = {
      {"open", &kOpen}, {"extract", &kExtract}, {"hide", &kHide},     {"save", &kSave},
      {"savetext", &kSaveText}, {"help", &kHelp}, {"close", &kClose}, {"ok", &kOk},
      {"cancel", &kCancel},
  };
  const std::map<QString, Painting> fine = {
      {QStringLiteral("open"), PaintOpen},         {QStringLiteral("extract"), PaintExtract},
      {QStringLiteral("hide"), PaintHide},         {QStringLiteral("save"), PaintSave},
      {QStringLiteral("savetext"), PaintSaveText}, {QStringLiteral("help"), PaintHelp},
      {QStringLiteral("close"), PaintClose},       {QStringLiteral("ok"), PaintOk},
      {QStringLiteral("cancel"), PaintCancel},
  };
  for (const auto& [name, grid] : glyphs) {
    const QString base = art + QLatin1String(name);
    const QImage normal = FromGrid(*grid);
    Save(normal, base + QStringLiteral(".png"));
    Save(Greyed(normal), base + QStringLiteral("-disabled.png"));
    const QImage normal2x = Paint2x(fine.at(QLatin1String(name)));
    Save(normal2x, base + QStringLiteral("@2x.png"));
    Save(Greyed(normal2x, 2), base + QStringLiteral("-disabled@2x.png"));
  }
  Save(FromGrid(kPadlock), art + QStringLiteral("padlock.png"));
  Save(Paint2x(PaintPadlock), art + QStringLiteral("padlock@2x.png"));

  // Every direction is turned or mirrored from the hand pointing up, at both sizes.
  for (const auto& [up, suffix] : {std::pair{FromGrid(kHandUp), QString()}, {Paint2x(PaintHandUp), QStringLiteral("@2x")}}) {
    Save(up, art + QStringLiteral("hand-up") + suffix + QStringLiteral(".png"));
    Save(up.mirrored(false, true), art + QStringLiteral("hand-down") + suffix + QStringLiteral(".png"));
    const QImage right = Turned(up, 90);
    Save(right, art + QStringLiteral("hand-right") + suffix + QStringLiteral(".png"));
    Save(right.mirrored(true, false), art + QStringLiteral("hand-left") + suffix + QStringLiteral(".png"));
  }

  // 22 and 24 are the sizes of panels and menus; the larger ones serve 2x screens too.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QImage icon = size == 16 ? FromGrid(kIcon16) : DrawIcon(size);
    const QString n = QString::number(size);
    Save(icon, root + QStringLiteral("/icons/hicolor/") + n + QLatin1Char('x') + n + QStringLiteral("/apps/velkast.png"));
    Save(icon, art + QStringLiteral("icon-") + n + QStringLiteral(".png"));
  }
  return 0;
}
