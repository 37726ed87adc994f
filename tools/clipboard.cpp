// Holds a file's text on the X clipboard until it is ended, for pasting it into the
// windows while their speed is measured: velkast-clipboard FILE. Prints "ready" once the
// clipboard is its own.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velkast-clipboard FILE\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "velkast-clipboard: %s: cannot read\n", argv[1]);
    return 2;
  }
  QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
