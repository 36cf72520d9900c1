/*
 * Fills a search request from text, parsing masks at once but storing folder paths as given.
 */
#include "engine/search_request.h"

#include <utility>

namespace parvello::engine {

SearchRequest MakeSearchRequest(std::vector<std::string> places, std::string_view mask_text) {
  SearchRequest request;
  request.places = std::move(places);
  ParseFileMask(mask_text, request.mask);
  return request;
}

void AddExclusion(std::string_view pattern, SearchRequest& request) {
  // One '/' anywhere makes the whole text a single path: "*.tmp;/data" is not split at the ';'.
  if (pattern.find('/') != std::string_view::npos) {
    request.excluded_folders.emplace_back(pattern);
  } else {
    ParseFileMask(pattern, request.excluded_names);
  }
}

}  // namespace parvello::engine
