// Draws Velkast's pictures: the 16 x 16 glyphs and cue hands from the pixel grids below,
// their greyed looks, and the program icon at every size. Writes PNG files under the
// folder given on the command line (the project's resources/).
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
// paper becomes dark grey, with a white copy one pixel down and right under it; the
// light parts vanish.
QImage Greyed(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  auto ink = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 0 && qGray(c.rgb()) < 160;
  };
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (ink(x, y) && x + 1 < image.width() && y + 1 < image.height())
        out.setPixelColor(x + 1, y + 1, Qt::white);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (ink(x, y)) out.setPixelColor(x, y, QColor(128, 128, 128));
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
  for (const auto& [name, grid] : glyphs) {
    const QImage normal = FromGrid(*grid);
    Save(normal, art + QLatin1String(name) + QStringLiteral(".png"));
    Save(Greyed(normal), art + QLatin1String(name) + QStringLiteral("-disabled.png"));
  }
  Save(FromGrid(kPadlock), art + QStringLiteral("padlock.png"));

  const QImage up = FromGrid(kHandUp);
  Save(up, art + QStringLiteral("hand-up.png"));
  Save(up.mirrored(false, true), art + QStringLiteral("hand-down.png"));
  const QImage right = Turned(up, 90);
  Save(right, art + QStringLiteral("hand-right.png"));
  Save(right.mirrored(true, false), art + QStringLiteral("hand-left.png"));

  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QImage icon = size == 16 ? FromGrid(kIcon16) : DrawIcon(size);
    const QString n = QString::number(size);
    Save(icon, root + QStringLiteral("/icons/hicolor/") + n + QLatin1Char('x') + n + QStringLiteral("/apps/velkast.png"));
    Save(icon, art + QStringLiteral("icon-") + n + QStringLiteral(".png"));
  }
  return 0;
}
