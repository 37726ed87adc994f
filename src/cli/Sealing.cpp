#include "cli/Sealing.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "cli/Output.h"
#include "cli/Io.h"
#include "cli/MessageText.h"
#include "cli/Passphrase.h"
#include "platform/seal/Seal.h"
#include "platform/seal/SealedBlock.h"
#include "platform/file/File.h"

namespace velkast::cli {
namespace {

// The most unseal reads: far more than the longest block a carrier holds, with room for
// the mail or page around it.
constexpr std::size_t kUnsealInputLimit = 16 * 1024 * 1024;

// The message a block in `text` seals, with the passphrase from where the options say,
// asked for only once the block was found sound. `source` names the text in errors.
Secret OpenSealedText(const Invocation& inv, const std::string& source, std::string_view text,
                      std::string_view stdinHolds) {
  std::optional<SealedBlob> blob;
  try {
    blob.emplace(UnwrapSealedBlock(text));
  } catch (const SealedBlockError& e) {
    const bool missing = e.GetKind() == SealedBlockError::Kind::Missing;
    throw CliError(missing ? kExitNoMessage : kExitUsage, source + ": " + e.what());
  }
  const Secret passphrase = ReadPassphrase(inv, false, stdinHolds);
  std::optional<Secret> message;
  try {
    message = OpenSealedBlob(*blob, passphrase);
  } catch (const SealedBlockError& e) {
    throw CliError(kExitUsage, source + ": " + e.what());
  }
  if (!message) {
    throw CliError(kExitNotOpened, source + ": the passphrase does not open this message, or the message was altered");
  }
  return std::move(*message);
}

// The text unseal reads: FILE, or standard input for none or "-".
std::string ReadSealedText(const Invocation& inv, std::string& source) {
  FileDescriptor file;
  int fd = STDIN_FILENO;
  source = "standard input";
  if (!inv.files.empty() && inv.files[0] != "-") {
    source = inv.files[0];
    try {
      file = OpenFile(source, O_RDONLY);
    } catch (const EFileError& e) {
      throw CliError(kExitUsage, source + ": cannot open the file: " + e.Reason());
    }
    fd = file.Get();
  } else if (::isatty(fd)) {
    ReportError("reading the sealed message from standard input until end of file (Ctrl+D)");
  }
  std::string text(kUnsealInputLimit + 1, '\0');
  try {
    text.resize(ReadUpTo(fd, text.data(), text.size(), source));
  } catch (const EFileError& e) {
    throw CliError(kExitUsage, source + ": cannot read the sealed message: " + e.Reason());
  }
  if (text.size() > kUnsealInputLimit) {
    throw CliError(kExitUsage, source + ": more than " + std::to_string(kUnsealInputLimit / (1024 * 1024)) +
                                   " MiB, far longer than any sealed message");
  }
  return text;
}

}  // namespace

std::size_t LongestMessageToSeal(std::int32_t capacity, const std::string& cover) {
  const auto longest = LongestSealedMessage(static_cast<std::size_t>(capacity));
  if (!longest) {
    throw CliError(kExitUsage, cover + ": this bitmap holds at most " + std::to_string(capacity) +
                                   " bytes, too few for a sealed message, which takes at least " +
                                   std::to_string(SealedBlockLength(0)));
  }
  return *longest;
}

void RefuseTooLongToSeal(std::optional<std::uint64_t> size, std::int32_t capacity, const std::string& cover) {
  const std::string most = std::to_string(LongestMessageToSeal(capacity, cover));
  throw CliError(kExitUsage, cover + ": message is " + (size ? std::to_string(*size) : "more than " + most) +
                                 " bytes; this bitmap holds at most " + most + " once sealed (" +
                                 std::to_string(capacity) + " unsealed)");
}

std::string SealGivenMessage(const Invocation& inv, std::string_view given, const std::string& source) {
  if (!inv.binary) CheckUtf8(given, source);
  const bool fromStdin = !inv.text && (!inv.messageFile || *inv.messageFile == "-");
  const Secret passphrase = ReadPassphrase(inv, true, fromStdin ? "the message" : "");
  return SealMessage(given, passphrase);
}

std::string_view SealedMessageToWrite(const Invocation& inv, const std::string& path, std::string_view stored,
                                      std::optional<Secret>& opened) {
  if (!IsSealedMessage(stored)) {
    throw CliError(kExitNoMessage, path + ": the message is not sealed; extract without --sealed writes it");
  }
  if (inv.sealed) return stored;
  opened = OpenSealedText(inv, path, stored, "");
  return opened->View();
}

ExitCode RunUnseal(const Invocation& inv) {
  const std::optional<std::string> output = inv.output ? OutputFile(*inv.output) : std::nullopt;
  std::string source;
  const std::string text = ReadSealedText(inv, source);
  const bool fromStdin = inv.files.empty() || inv.files[0] == "-";
  WriteOutput(output, OpenSealedText(inv, source, text, fromStdin ? "the sealed message" : "").View());
  return kExitOk;
}

}  // namespace velkast::cli
