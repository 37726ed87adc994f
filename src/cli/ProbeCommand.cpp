// probe: each file, or each picture in a folder's tree, described on standard output.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/Commands.h"
#include "cli/Io.h"
#include "cli/Json.h"
#include "cli/Picture.h"
#include "cli/Probe.h"
#include "platform/file/File.h"
#include "platform/picture/CarrierFile.h"

namespace velkast::cli {
namespace {

std::string ProbeJson(const std::string& path, const Probe& p) {
  std::string line = "{\"file\":" + JsonString(path);
  line += ",\"width\":" + std::to_string(p.width);
  line += ",\"height\":" + std::to_string(p.height);
  line += ",\"format\":" + JsonString(p.png ? "png" : p.jpeg ? "jpeg" : PixelFormatName(p.format));
  if (p.png) {
    line += ",\"colour_type\":" + JsonString(PngColourTypeName(p.png->colourType));
    line += ",\"bit_depth\":" + std::to_string(p.png->bitDepth);
  }
  line += std::string(",\"carrier\":") + (p.carrier ? "true" : "false");
  line += ",\"stored_length\":" + (p.carrier ? std::to_string(p.storedLength) : std::string("null"));
  line += std::string(",\"plausible\":") + (p.carrier ? (p.plausible ? "true" : "false") : "null");
  line += std::string(",\"sealed\":") + (p.sealed ? (*p.sealed ? "true" : "false") : "null");
  line += ",\"capacity\":" + std::to_string(p.capacity);
  line += ",\"attached\":" + (!p.attached              ? std::string("null")
                              : p.attached->damage.empty() ? "{\"name\":" + JsonString(p.attached->name) +
                                                               ",\"size\":" + std::to_string(p.attached->size) + "}"
                                                         : "{\"damaged\":" + JsonString(p.attached->damage) + "}");
  line += "}\n";
  return line;
}

std::string ProbeText(const std::string& path, const Probe& p) {
  std::string text = path + ":\n";
  const auto field = [&text](const char* name, const std::string& value) {
    std::string label = std::string(name) + ":";
    label.resize(16, ' ');
    text += "  " + label + value + "\n";
  };
  field("width", std::to_string(p.width));
  field("height", std::to_string(p.height));
  field("format", p.png ? "png" : p.jpeg ? "jpeg" : PixelFormatName(p.format));
  if (p.png) {
    field("colour type", PngColourTypeName(p.png->colourType));
    field("bit depth", std::to_string(p.png->bitDepth));
  }
  field("carrier", p.carrier ? "yes" : "no");
  if (p.carrier) {
    field("stored length", std::to_string(p.storedLength));
    field("plausible", p.plausible ? "yes" : "no");
  }
  if (p.sealed) field("sealed", *p.sealed ? "yes" : "no");
  if (p.attached) {
    field("attached", p.attached->damage.empty()
                          ? Quoted(p.attached->name) + ", " + std::to_string(p.attached->size) + " bytes"
                          : "damaged: " + p.attached->damage);
  }
  field("capacity", std::to_string(p.capacity));
  return text;
}

// Probe's output, a file at a time, and whether every one was probed.
class ProbeOutput {
 public:
  explicit ProbeOutput(const Invocation& inv) : json_(inv.json) {}

  void File(const std::string& path, bool streams = true) {
    const std::variant<Probe, LoadError> answer = ProbeFile(path, streams);
    if (const auto* error = std::get_if<LoadError>(&answer)) {
      failed_ = true;
      ReportLoadError(path, *error, json_);
      return;
    }
    const Probe& p = std::get<Probe>(answer);
    if (json_) {
      WriteStdout(ProbeJson(path, p));
    } else {
      if (!first_) WriteStdout("\n");
      WriteStdout(ProbeText(path, p));
      first_ = false;
    }
  }

  // A file or folder that could not be probed.
  void Error(const std::string& path, const std::string& message) {
    failed_ = true;
    ReportLoadError(path, LoadError{message}, json_);
  }

  ExitCode Result() const { return failed_ ? kExitUsage : kExitOk; }

 private:
  bool json_;
  bool first_ = true;
  bool failed_ = false;
};

// A name probe -r picks up: it ends in ".bmp" or ".png", in any letter case.
// A name that is only the suffix (".png") names a hidden file, not a picture.
bool IsPictureName(const std::string& name) {
  return name.size() > 4 && (EndsInAnyCase(name, ".bmp") || EndsInAnyCase(name, ".png"));
}

// Probes the pictures in a folder and its subfolders, each folder's entries sorted by name
// and a subfolder's pictures in its place. Links to folders are not followed, so no walk
// goes round in a circle; links to files are. Only regular files are read, so a FIFO
// cannot make the walk wait.
void ProbeFolder(const std::string& folder, ProbeOutput& out) {
  namespace fs = std::filesystem;
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) out.Error(folder, "cannot read the folder: " + ErrorText(error.value()));
  // In the user's collation order (LC_COLLATE), as ls lists them; names it holds equal
  // keep their byte order, so that the walk is the same every time.
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    const std::string x = a.path().filename().string();
    const std::string y = b.path().filename().string();
    const int order = std::strcoll(x.c_str(), y.c_str());
    return order != 0 ? order < 0 : x < y;
  });
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    const bool link = entry.is_symlink(ignored);
    const std::string path = entry.path().string();
    if (entry.is_directory(ignored)) {
      if (!link) ProbeFolder(path, out);
    } else if (IsPictureName(entry.path().filename().string())) {
      out.File(path, false);
    }
  }
}

}  // namespace

ExitCode RunProbe(const Invocation& inv) {
  ProbeOutput out(inv);
  for (const std::string& path : inv.files) {
    std::error_code error;
    if (inv.recursive && std::filesystem::is_directory(path, error)) {
      ProbeFolder(path, out);
    } else {
      out.File(path);
    }
  }
  return out.Result();
}

}  // namespace velkast::cli
