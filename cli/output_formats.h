// The forms parvello-find prints the groups in, and the texts of its
// messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "engine/result_summary.h"
#include "engine/search_result.h"
#include "platform/file_identity.h"

namespace parvello::cli {

// Control characters of a name would drive the terminal: shown as '?'.
std::string Shown(std::string_view text);

// A JSON string literal of `text`; every byte that is not valid UTF-8
// becomes U+FFFD.
std::string JsonString(std::string_view text);
// The exact bytes of `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);
// A CSV field (RFC 4180): quoted, inner quotes doubled, when it holds a
// comma, a quote, CR or LF.
std::string CsvField(std::string_view text);
// A file time in ISO 8601 UTC, to the nanosecond: 2026-12-21T04:39:20.000000000Z.
std::string IsoUtcTime(const platform::StatTime& time);

// Writes the groups of `result` in display order to `out` in `format`.
void WriteGroups(const engine::SearchResult& result, const Options& options, std::FILE* out);

// "N groups, M files in groups, B bytes to free".
std::string SummaryLine(const engine::GroupSummary& summary);

}  // namespace parvello::cli
