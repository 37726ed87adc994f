#include "cli/Picture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/file/File.h"

namespace velkast::cli {
namespace {

// Lets the BMP reader, which opens its file by name, read a pipe whose first bytes were
// looked at: a thread copies the input into a pipe of our own, whose name the reader is
// given, and closes it where the input ends. (Opening the input pipe again would wait for
// a writer once the one that fed it has gone.) The thread never blocks but in poll, and
// our read end stays open until it has ended, so it never writes into a pipe without a
// reader.
class PipeFeed {
 public:
  explicit PipeFeed(int source) : source_(source) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw EBitmapError("Cannot make a pipe: " + ErrorText(errno) + ".");
    read_ = FileDescriptor(fds[0]);
    write_ = FileDescriptor(fds[1]);
    stop_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC));
    if (!stop_.Valid() || ::fcntl(write_.Get(), F_SETFL, O_NONBLOCK) != 0) {
      throw EBitmapError("Cannot make a pipe: " + ErrorText(errno) + ".");
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~PipeFeed() { Finish(); }
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;

  std::string Path() const { return "/proc/self/fd/" + std::to_string(read_.Get()); }

  // Stops the copying; returns the errno of a failed read of the input, or 0.
  int Finish() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(stop_.Get(), &one, sizeof one);
      thread_.join();
    }
    return error_;
  }

 private:
  void Run() {
    std::vector<char> buffer(64 * 1024);
    std::size_t have = 0;
    std::size_t sent = 0;
    for (;;) {
      pollfd fds[2] = {sent < have ? pollfd{write_.Get(), POLLOUT, 0} : pollfd{source_, POLLIN, 0},
                       pollfd{stop_.Get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      if (sent < have) {
        const ssize_t n = ::write(write_.Get(), buffer.data() + sent, have - sent);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) sent += static_cast<std::size_t>(n);
        continue;
      }
      const ssize_t n = ::read(source_, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        error_ = errno;
        break;
      }
      if (n == 0) break;
      have = static_cast<std::size_t>(n);
      sent = 0;
    }
    write_.Close();
  }

  int source_;
  FileDescriptor read_;
  FileDescriptor write_;
  FileDescriptor stop_;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace

std::optional<TPngFormat> LoadPicture(const std::string& path, TBitmap& bitmap) {
  // The file's first bytes are looked at without being taken from it. One that cannot be
  // opened or looked into (a device) is left to the BMP reader, which words the failure.
  FileDescriptor fd;
  std::uint8_t start[kPngSignatureSize];
  std::optional<std::size_t> have;
  try {
    fd = OpenFile(path, O_RDONLY | O_NOCTTY);
    have = PeekStart(fd.Get(), start, sizeof start);
  } catch (const EFileError&) {
  }
  if (have && HasPngSignature(start, *have)) return LoadPngFromDescriptor(fd.Get(), path, {}, bitmap);
  if (have && *have > 0 && (start[0] != 'B' || (*have > 1 && start[1] != 'M'))) {
    throw EBitmapError("The file is neither a BMP nor a PNG picture.");
  }
  struct stat st {};
  if (!have || ::fstat(fd.Get(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    fd.Close();
    bitmap.LoadFromFile(path);
    return std::nullopt;
  }
  PipeFeed feed(fd.Get());
  try {
    bitmap.LoadFromFile(feed.Path());
  } catch (const EBitmapError&) {
    if (const int error = feed.Finish(); error != 0) {
      throw EBitmapError("Cannot read the file \"" + path + "\": " + ErrorText(error) + ".");
    }
    throw;
  }
  return std::nullopt;
}

void SavePicture(const TBitmap& bitmap, const std::string& path) {
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::string suffix = path.substr(path.size() - std::min<std::size_t>(path.size(), 4));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), lower);
  if (suffix == ".png") {
    SavePngToFile(bitmap, path);
  } else {
    bitmap.SaveToFile(path);
  }
}

}  // namespace velkast::cli
