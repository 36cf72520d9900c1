#include "engine/search_request.h"

#include <utility>

namespace parvello::engine {

SearchRequest MakeSearchRequest(std::vector<std::string> places, std::string_view mask_text) {
  SearchRequest request;
  request.places = std::move(places);
  ParseFileMask(mask_text, request.mask);
  return request;
}

}  // namespace parvello::engine
