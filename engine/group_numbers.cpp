#include "engine/group_numbers.h"

#include "engine/compare_runs.h"

namespace parvello::engine {

void NumberGroups(const std::vector<uint32_t>& classes, SearchResult& result) {
  // A class's first file comes before its other members, so one pass in
  // list order meets every class at its first file.
  std::vector<int32_t> number(result.files.size(), 0);
  int32_t next = 1;
  for (size_t i = 0; i < result.files.size(); ++i) {
    const uint32_t first = classes[i];
    if (first == kNoClass) {
      result.files[i].group = 0;
      continue;
    }
    if (first == i) number[i] = next++;
    result.files[i].group = number[first];
  }
}

}  // namespace parvello::engine
