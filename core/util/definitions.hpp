#pragma once
// The definition lists: the records of one content kind, sorted by id. With clean content the
// record at position i has id i, and users look records up by position.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mechanics_core::util {

template <class Definition>
struct DefinitionList {
  std::vector<Definition> list;

  bool empty() const { return list.empty(); }
  std::size_t size() const { return list.size(); }

  // The record standing at position `id`, or nullptr past the end.
  const Definition* at(uint32_t id) const { return id < list.size() ? &list[id] : nullptr; }

  // The first record, in list order, whose id is `id`; nullptr when none has it.
  const Definition* find(uint32_t id) const {
    auto it = std::find_if(list.begin(), list.end(), [id](const Definition& d) { return d.id == id; });
    return it == list.end() ? nullptr : &*it;
  }

  bool operator==(const DefinitionList&) const = default;
};

// A position whose record carries another id.
struct IdMismatch {
  std::size_t index = 0;
  uint32_t id = 0;
  bool operator==(const IdMismatch&) const = default;
};

// Sorts by id, keeping records with equal ids in their given order.
template <class Definition>
void sort_by_id(std::vector<Definition>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Definition& a, const Definition& b) { return a.id < b.id; });
}

// Every position i whose record's id is not i, in position order.
template <class Definition>
std::vector<IdMismatch> id_mismatches(const std::vector<Definition>& records) {
  std::vector<IdMismatch> mismatches;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].id != i) mismatches.push_back({i, records[i].id});
  }
  return mismatches;
}

}  // namespace mechanics_core::util
