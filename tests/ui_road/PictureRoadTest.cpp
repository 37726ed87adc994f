// PNG and JPEG pictures through the real windows: opened as covers, carriers found, saved
// as BMP or PNG, names of files that would lose the message refused, and the reason
// beneath "Cannot Open File:" when a picture cannot be opened.
#include <spng.h>

#include <QComboBox>
#include <QLineEdit>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/Carrier.h"
#include "jpeg/JpegFixtures.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/png/Png.h"
#include "png/PngFixtures.h"
#include "ui_road/RoadTestUtil.h"

namespace velkast::test {
namespace {

std::string AsString(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A photo with an EXIF block that tells where it was taken and a colour profile with a
// name, the metadata no carrier may keep.
constexpr const char* kPlace = "GPS 51.5007N 0.1246W";
constexpr const char* kProfileName = "Velkast Private Profile";

JpegPicture Photo(int width, int height) {
  JpegPicture p;
  p.width = width;
  p.height = height;
  p.colour = [](int x, int y) { return static_cast<std::uint32_t>((x * 9) << 16 | (y * 7) << 8 | 0x40); };
  return p;
}

std::string PhotoWithMetadata(const JpegPicture& p, int orientation) {
  const std::string icc = std::string("ICC_PROFILE\0\x01\x01", 14) + kProfileName;
  const std::string app2 = std::string{'\xFF', '\xE2', 0, static_cast<char>(icc.size() + 2)} + icc;
  return WithSegment(WithSegment(EncodeJpeg(p), app2), ExifSegment(orientation, false, kPlace));
}

// A PNG chunk of `type` holding `data`, with its CRC.
std::string Chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  std::string chunk(4, '\0');
  PutBig32(reinterpret_cast<std::uint8_t*>(chunk.data()), static_cast<std::uint32_t>(data.size()));
  chunk += body;
  std::string crc(4, '\0');
  PutBig32(reinterpret_cast<std::uint8_t*>(crc.data()),
           Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  return chunk + crc;
}

// The PNG with a text chunk after its header chunk (signature 8 bytes, IHDR 25).
std::string WithText(const std::string& png, const std::string& text) {
  return png.substr(0, 33) + Chunk("tEXt", std::string("Location\0", 9) + text) + png.substr(33);
}

// The chunk types of a PNG file, read by the test from the file's layout.
std::vector<std::string> ChunkTypes(const std::string& png) {
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = Get32(std::string{png[at + 3], png[at + 2], png[at + 1], png[at]}, 0);
    types.push_back(png.substr(at + 4, 4));
    at += 12 + length;
  }
  return types;
}

// A PNG decoded by libspng's own one-shot 8-bit RGB decode, as colours 0x00BBGGRR.
std::vector<std::uint32_t> DecodedBySpng(const std::string& png, int& width, int& height) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  spng_get_ihdr(ctx, &ihdr);
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
  std::vector<std::uint8_t> rgb(size);
  EXPECT_EQ(spng_decode_image(ctx, rgb.data(), size, SPNG_FMT_RGB8, 0), 0);
  spng_ctx_free(ctx);
  width = static_cast<int>(ihdr.width);
  height = static_cast<int>(ihdr.height);
  std::vector<std::uint32_t> colours;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) colours.push_back(rgb[i] | rgb[i + 1] << 8 | rgb[i + 2] << 16);
  return colours;
}

class PictureRoadTest : public RoadTest {
 protected:
  // Opens `path`, expecting one box of `kind`; returns its text.
  QString OpenExpecting(const QString& path, const ModalDriver::Window& kind) {
    driver.boxes.clear();
    Boxes({kind}).Open(path);
    EXPECT_EQ(driver.boxes.size(), 1u);
    return driver.boxes.empty() ? QString() : driver.boxes[0].text;
  }
  void HideText(const QString& text) {
    HideWith([&] { TypeKeys(text); });
  }
};

// Every kind of PNG and JPEG cover: its one information box, the working copy of its
// pixels, and the road on to hiding.
TEST_F(PictureRoadTest, PngAndJpegCoversOpenWithOneBoxAndAWorkingCopy) {
  // The first line of the box for each PNG fixture, by its bits per pixel.
  const std::map<std::string, QString> kPngFirstLine = {
      {"grey1", "Selected bitmap has 1 bit color."},
      {"grey2", "Selected bitmap has a custom color format."},
      {"grey4_interlaced", "Selected bitmap has 4 bit color."},
      {"grey8_trns", "Selected bitmap has 8 bit color."},
      {"grey16", "Selected bitmap has 16 bit color."},
      {"rgb8", "Selected bitmap has 24 bit color."},
      {"rgb8_interlaced", "Selected bitmap has 24 bit color."},
      {"rgb8_trns", "Selected bitmap has 24 bit color."},
      {"rgb16", "Selected bitmap has a custom color format."},
      {"rgb16_interlaced", "Selected bitmap has a custom color format."},
      {"palette1", "Selected bitmap has 1 bit color."},
      {"palette2", "Selected bitmap has a custom color format."},
      {"palette4_interlaced", "Selected bitmap has 4 bit color."},
      {"palette8_trns", "Selected bitmap has 8 bit color."},
      {"grey_alpha8", "Selected bitmap has 16 bit color."},
      {"grey_alpha16_interlaced", "Selected bitmap has a custom color format."},
      {"rgba8", "Selected bitmap has 32 bit color."},
      {"rgba8_interlaced", "Selected bitmap has 32 bit color."},
      {"rgba16", "Selected bitmap has a custom color format."},
  };
  for (const PngPicture& png : PngFixtures()) {
    SCOPED_TRACE(png.name);
    const QString path = Write(QString::fromStdString(png.name + ".png"), AsString(EncodePng(png)));
    const QString text = OpenExpecting(path, InformationBox());
    EXPECT_EQ(text.split(QLatin1Char('\n')).first(), kPngFirstLine.at(png.name));
    ExpectState("Ha1 Ha2 Ha3 Ha4|H", "HideButton");
    ASSERT_EQ(BitmapWidth, png.width);
    ASSERT_EQ(BitmapHeight, png.height);
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) ASSERT_EQ(ModifiedBitmap->GetPixel(x, y), ExpectedColour(png, x, y));
  }
  EXPECT_EQ(OpenExpecting(Write(QStringLiteral("rgb8.png"), AsString(EncodePng(PngFixtures()[5]))), InformationBox()),
            QStringLiteral("Selected bitmap has 24 bit color.\nNew bitmap will have slightly different color "
                           "resolution.\nThe color changes should not be noticeable."));

  const QString jpegText = QStringLiteral(
      "Selected picture is a JPEG file.\nA message cannot live in a JPEG file.\n"
      "New picture will be saved as a BMP or PNG file.");
  struct Jpeg {
    const char* name;
    bool progressive;
    J_COLOR_SPACE space;
    int orientation;
    int width, height;  // as shown
  };
  for (const Jpeg& j : {Jpeg{"baseline.jpg", false, JCS_RGB, 1, 40, 24}, Jpeg{"progressive.jpg", true, JCS_RGB, 1, 40, 24},
                        Jpeg{"grey.jpeg", false, JCS_GRAYSCALE, 1, 40, 24},
                        Jpeg{"phone.jpg", false, JCS_RGB, 6, 24, 40}}) {
    SCOPED_TRACE(j.name);
    JpegPicture p = Photo(40, 24);
    p.progressive = j.progressive;
    p.space = j.space;
    const QString path = Write(QString::fromLatin1(j.name), PhotoWithMetadata(p, j.orientation));
    EXPECT_EQ(OpenExpecting(path, InformationBox()), jpegText);
    ExpectState("Ha1 Ha2 Ha3 Ha4|H", "HideButton");
    EXPECT_EQ(BitmapWidth, j.width);
    EXPECT_EQ(BitmapHeight, j.height);
    EXPECT_EQ(ModifiedBitmap->Width(), j.width);
  }
}

// A JPEG photo whose row 1 follows the marker pattern is still only a cover.
TEST_F(PictureRoadTest, AJpegIsNeverTakenForACarrier) {
  JpegPicture p = Photo(40, 24);
  p.colour = [](int x, int y) { return y == 1 && x % 2 ? 0xFFFFFFu : 0u; };
  const QString path = Write(QStringLiteral("stripes.jpg"), EncodeJpeg(p));
  EXPECT_TRUE(OpenExpecting(path, InformationBox()).startsWith(QStringLiteral("Selected picture is a JPEG file.")));
  EXPECT_FALSE(HasMessage);
}

// A carrier the companion writes as PNG is found and its message extracted.
TEST_F(PictureRoadTest, APngCarrierIsFoundAndItsMessageExtracted) {
  TBitmap cover;
  cover.SetSize(40, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) cover.SetPixel(x, y, Plain(x, y));
  WriteCarrier(cover, 40, 12, PadToTriplets("From the companion."));
  const QString path = Write(QStringLiteral("carrier.png"), AsString(SavePngToMemory(cover)));
  Open(path);
  ExpectState("Ea1 Ea2|E", "ExtractButton");
  std::string shown;
  ExtractWith([&] {
    shown = OldMsg->Memo1->Text();
    OldMsg->close();
  });
  EXPECT_EQ(shown, "From the companion.  ");
}

// The carrier of a JPEG or PNG cover saved as PNG and as BMP: the pixels of the working
// copy with the message, and nothing of the cover's metadata.
TEST_F(PictureRoadTest, CarriersAreSavedAsPngOrBmpWithoutTheCoversMetadata) {
  const std::string tagged = WithText(AsString(EncodePng(PngFixtures()[5])), kPlace);
  const struct {
    const char* name;
    std::string file;
  } covers[] = {
      {"photo.jpg", PhotoWithMetadata(Photo(40, 24), 6)},
      {"tagged.png", tagged},
  };
  int n = 0;
  for (const auto& cover : covers) {
    SCOPED_TRACE(cover.name);
    for (const char* saveAs : {"carrier%1.png", "carrier%1.bmp", "carrier%1"}) {
      SCOPED_TRACE(saveAs);
      OpenExpecting(Write(QString::fromLatin1(cover.name), cover.file), InformationBox());
      HideText(QStringLiteral("Meet at noon"));
      const TBitmap carrier = *ModifiedBitmap;
      const QString path = Path(QString::fromLatin1(saveAs).arg(++n));
      SaveAs(ModalDriver::ChooseFile(path));
      ExpectState("|", "OpenButton");
      const bool png = QString::fromLatin1(saveAs).endsWith(QStringLiteral(".png"));
      const std::string saved = ReadAll(png || QString::fromLatin1(saveAs).endsWith(QStringLiteral(".bmp")) ? path
                                                                                                      : path + ".bmp");
      ASSERT_FALSE(saved.empty());
      for (const std::string secret : {kPlace, kProfileName, "Exif", "Location"})
        EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
      int W = 0, H = 0;
      std::vector<std::uint32_t> pixels;
      if (png) {
        EXPECT_EQ(ChunkTypes(saved), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        pixels = DecodedBySpng(saved, W, H);
      } else {
        const Bmp24Pixels bmp = ParseSavedBmp(saved);
        W = bmp.width, H = bmp.height, pixels = bmp.pixels;
      }
      ASSERT_EQ(W, carrier.Width());
      ASSERT_EQ(H, carrier.Height());
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(pixels[static_cast<std::size_t>(y * W + x)], carrier.GetPixel(x, y));
    }
  }
}

// A carrier of a cover laid out as the writer lays it out starts as a copy of the opened
// file, with only the message's rows written over it: the bytes are those of the working
// copy saved whole, also when the cover is saved over, and when the file changed after it
// was opened (then nothing of the changed file may reach the carrier).
TEST_F(PictureRoadTest, ACarrierSavedOverACopyOfTheOpenedFileHoldsTheWorkingCopysBytes) {
  const auto pattern = [](std::uint32_t seed) {
    TBitmap b;
    b.SetSize(41, 30);  // rows with padding
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 41; ++x) b.SetPixel(x, y, (Plain(x, y) ^ seed * 0x10204) & 0xFEFEFE);
    return AsString(SaveBmpMemory(b));
  };
  const struct {
    const char* name;
    bool changedAfterOpen;
    bool overTheCover;
  } cases[] = {{"a copy", false, false}, {"the file changed after it was opened", true, false},
               {"over the cover itself", false, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString cover = Write(QStringLiteral("cover%1.bmp").arg(++n), pattern(1));
    OpenCover(cover);
    HideText(QStringLiteral("Meet at noon by the old mill"));
    const std::string expected = AsString(SaveBmpMemory(*ModifiedBitmap));
    if (c.changedAfterOpen) Write(QStringLiteral("cover%1.bmp").arg(n), pattern(2));
    const QString path = c.overTheCover ? cover : Path(QStringLiteral("carrier%1.bmp").arg(n));
    SaveAs(ModalDriver::ChooseFile(path), c.overTheCover ? std::vector<ModalDriver::Reply>{{ModalDriver::MessageBox(QStringLiteral("Save Bitmap As")), ModalDriver::PressButton(QMessageBox::Yes)}}
                                                        : std::vector<ModalDriver::Reply>{});
    EXPECT_EQ(ReadAll(path), expected);
  }
}

// The save dialog offers the bitmap first, then PNG; a name typed without an extension
// gets that of the kind chosen.
TEST_F(PictureRoadTest, TheSaveDialogOffersBitmapsThenPngAndTheChosenKindsExtension) {
  OpenCover(Write(QStringLiteral("cover.bmp"), Bmp24(40, 12, Plain)));
  HideText(QStringLiteral("Secret"));
  SaveAs([this](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nameFilters(), (QStringList{QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("PNG pictures (*.png)")}));
    EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("Bitmaps (*.bmp)"));
    EXPECT_EQ(d->defaultSuffix(), QStringLiteral("bmp"));
    // As a user picks the kind: the file-type list, one step down, by the keyboard.
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QTest::keyClick(types, Qt::Key_Down);
    EXPECT_EQ(d->defaultSuffix(), QStringLiteral("png"));
    ModalDriver::ChooseFile(Path(QStringLiteral("plain")))(w);
  });
  EXPECT_EQ(ChunkTypes(ReadAll(Path(QStringLiteral("plain.png")))), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

// A name of a kind of file that would lose the message is refused with the reason, and
// nothing changes: the carrier can still be saved under another name.
TEST_F(PictureRoadTest, NamesOfFilesThatWouldLoseTheMessageAreRefused) {
  const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(40, 12, Plain));
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"carrier.jpg", "The message would not survive in a JPEG file (its compression changes the pixels): save the "
                      "carrier as .bmp or .png."},
      {"carrier.JPEG", "The message would not survive in a JPEG file (its compression changes the pixels): save the "
                       "carrier as .bmp or .png."},
      {"carrier.gif", "The message would not survive in a GIF file (it holds at most 256 colours): save the carrier "
                      "as .bmp or .png."},
      {"carrier.webp", "The message would not survive in a WebP file (its compression changes the pixels): save the "
                       "carrier as .bmp or .png."},
  };
  OpenCover(cover);
  HideText(QStringLiteral("Secret"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path(QString::fromLatin1(c.name));
    driver.boxes.clear();
    SaveAs(ModalDriver::ChooseFile(path), {{ErrorBox(), ModalDriver::PressOk()}});
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Error - Cannot Save File: ") + path);
    EXPECT_EQ(driver.boxes[0].detail, QString::fromLatin1(c.reason));
    EXPECT_FALSE(QFileInfo::exists(path));
    ExpectState("Sa1 Sa2 Sa3 Sa4|HS", "SaveButton");
  }
}

// Beneath "Cannot Open File:" and the path, why the picture cannot be opened.
TEST_F(PictureRoadTest, APictureThatCannotBeOpenedShowsTheReasonBeneath) {
  JpegPicture cmyk = Photo(40, 24);
  cmyk.space = JCS_CMYK;
  const std::string png = AsString(EncodePng(PngFixtures()[5]));
  const struct {
    const char* name;
    std::string file;  // "-" for no file
    const char* reason;
  } cases[] = {
      {"notes.png", "just some words", "The file is not a picture: neither a BMP, a PNG nor a JPEG file."},
      {"photo.bmp", EncodeJpeg(Photo(40, 24)), "The file is a JPEG picture, not a bitmap, though its name ends in .bmp."},
      {"picture.BMP", png, "The file is a PNG picture, not a bitmap, though its name ends in .bmp."},
      {"cut.png", png.substr(0, png.size() - 20), "The PNG file is truncated."},
      {"cut.jpg", EncodeJpeg(Photo(40, 24)).substr(0, 400), "The JPEG file is truncated."},
      {"print.jpg", EncodeJpeg(cmyk), "The JPEG file holds CMYK colour, which is not supported."},
      {"huge.png", AsString(WithSize(EncodePng(PngFixtures()[5]), 60000, 60000)),
       "The picture is too large: 60000 x 60000 pixels."},
      {"missing.jpg", "-", "No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.file == "-" ? Path(QString::fromLatin1(c.name)) : Write(QString::fromLatin1(c.name), c.file);
    OpenExpecting(path, ErrorBox());
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Cannot Open File: ") + path);
    EXPECT_EQ(driver.boxes[0].detail, QString::fromLatin1(c.reason));
    ExpectState("|", "OpenButton");
  }
}

}  // namespace
}  // namespace velkast::test
