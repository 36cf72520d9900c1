/*
 * Renders the groups of a finished search to a stdio stream as text, NUL-ended paths, JSON or CSV.
 * WriteGroups picks the writer by options.format; each writer walks result.display group by group
 * and uses the indices found there to look up records in result.files. The writers return nothing,
 * so a failed write shows only in the stream's error state, which the caller has to check after
 * flushing.
 */
#include "cli/output_formats.h"

#include <time.h>

#include "platform/local_time.h"
#include "platform/utf8.h"
#include "shell/text_forms.h"

namespace parvello::cli {
namespace {

// Only this thread writes the results: the stream's lock, taken for every
// piece of a line, was a third of the time a million lines took.
void Put(std::string_view text, std::FILE* out) {
  fwrite_unlocked(text.data(), 1, text.size(), out);
}

void WriteText(const engine::SearchResult& result, const Options& options, std::FILE* out) {
  const bool null = options.format == OutputFormat::kNull;
  const char end = null ? '\0' : '\n';
  // With kNull each path ends in a NUL and the separator adds one more, so an empty entry parts
  // two groups: a NUL b NUL NUL c NUL. The count constructor is needed because a "\0" literal
  // would give an empty string.
  const std::string separator = null ? std::string(1, '\0') : std::string(106, '-') + "\n";
  for (uint32_t g = 0; g < result.display.GroupCount(); ++g) {
    if (g > 0) Put(separator, out);
    for (const uint32_t i : result.display.Of(g)) {
      const engine::FileRecord& file = result.files[i];
      // Nothing is put between folder and name, so the folder's path must bring its own closing
      // slash.
      Put(result.folders[file.folder].path, out);
      Put(file.name, out);
      if (options.details)
        Put(shell::DetailText(platform::FileTimeTicks(file.modified), file.size, file.crc), out);
      fputc_unlocked(end, out);
    }
  }
}

void WriteJson(const engine::SearchResult& result, std::FILE* out) {
  Put("[", out);
  for (uint32_t g = 0; g < result.display.GroupCount(); ++g) {
    const auto members = result.display.Of(g);
    // The files of a group have equal content, so the first one's size and CRC stand for all; a
    // group must not be empty here.
    const engine::FileRecord& first = result.files[members[0]];
    Put(g > 0 ? ",\n" : "\n", out);
    std::fprintf(out, "{\"group\": %u, \"size\": %lld, \"crc\": \"%s\", \"files\": [", g + 1,
                 static_cast<long long>(first.size), shell::CrcText(first.crc).c_str());
    for (size_t k = 0; k < members.size(); ++k) {
      const engine::FileRecord& file = result.files[members[k]];
      const std::string path = result.FullPath(file);
      Put(k > 0 ? ",\n  " : "\n  ", out);
      Put("{\"path\": " + JsonString(path), out);
      // JsonString loses the original bytes of such a path, so they are given a second time in
      // base64.
      if (!platform::IsValidUtf8(path)) Put(", \"path_base64\": \"" + Base64(path) + "\"", out);
      std::fprintf(out, ", \"mtime\": \"%s\", \"device\": %llu, \"inode\": %llu}",
                   IsoUtcTime(file.modified).c_str(), static_cast<unsigned long long>(file.device),
                   static_cast<unsigned long long>(file.inode));
    }
    Put("]}", out);
  }
  // Without groups the output is still a whole document, "[]" and a line break.
  Put(result.display.GroupCount() > 0 ? "\n]\n" : "]\n", out);
}

void WriteCsv(const engine::SearchResult& result, std::FILE* out) {
  Put("group,size,crc,mtime,path\r\n", out);
  for (uint32_t g = 0; g < result.display.GroupCount(); ++g) {
    for (const uint32_t i : result.display.Of(g)) {
      const engine::FileRecord& file = result.files[i];
      std::fprintf(out, "%u,%lld,%s,%s,", g + 1, static_cast<long long>(file.size),
                   shell::CrcText(file.crc).c_str(), IsoUtcTime(file.modified).c_str());
      Put(CsvField(result.FullPath(file)), out);
      Put("\r\n", out);
    }
  }
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string shown(text);
  // The cast matters where char is signed: byte 0xC3 would be -61, below 32, and UTF-8 letters
  // would turn into '?'.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == '\x7F') c = '?';
  return shown;
}

std::string JsonString(std::string_view text) {
  std::u32string chars;
  platform::DecodeUtf8(text, chars);
  std::string json = "\"";
  for (const char32_t c : chars) {
    // Tested first, since these values stand for undecodable bytes and are not characters to
    // encode.
    if (c >= platform::kInvalidByteBase) {
      platform::AppendUtf8(U'\uFFFD', json);
    } else if (c == U'"' || c == U'\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      platform::AppendUtf8(c, json);
    }
  }
  json += '"';
  return json;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // "Ma" gives n = 0x4D6100, whose digits 19, 22 and 4 are T, W and E; the missing third byte
    // becomes '=', so "TWE=".
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    // The text a"b comes out as "a""b".
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string IsoUtcTime(const platform::StatTime& time) {
  const time_t seconds = static_cast<time_t>(time.seconds);
  tm utc{};
  // A time whose year does not fit in tm gives an empty string, so the mtime field stays but is
  // empty.
  if (!gmtime_r(&seconds, &utc)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%09uZ",
                static_cast<long long>(utc.tm_year) + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, time.nanoseconds);
  return text;
}

void WriteGroups(const engine::SearchResult& result, const Options& options, std::FILE* out) {
  // There is no default: a new OutputFormat without a case here would print nothing.
  switch (options.format) {
    case OutputFormat::kText:
    case OutputFormat::kNull:
      WriteText(result, options, out);
      break;
    case OutputFormat::kJson:
      WriteJson(result, out);
      break;
    case OutputFormat::kCsv:
      WriteCsv(result, out);
      break;
  }
}

std::string SummaryLine(const engine::GroupSummary& summary) {
  return std::to_string(summary.groups) + " groups, " + std::to_string(summary.files) +
         " files in groups, " + std::to_string(summary.bytes_to_free) + " bytes to free";
}

}  // namespace parvello::cli
