// The block allocator behind TFileItem's operator new and delete.
#include <mutex>
#include <new>
#include <vector>

#include "engine/find_utility.h"

namespace parvello::engine {
namespace {

constexpr size_t kSlot = (sizeof(TFileItem) + alignof(TFileItem) - 1) / alignof(TFileItem) * alignof(TFileItem);
constexpr size_t kSlotsPerBlock = 1024;
constexpr size_t kBatch = 256;  // free slots a thread takes at a time

struct FreeSlot {
  FreeSlot* next;
};

struct Pool {
  std::mutex mutex;
  FreeSlot* free = nullptr;
  std::vector<void*> blocks;

  void Give(FreeSlot* first, FreeSlot* last) {
    std::lock_guard lock(mutex);
    last->next = free;
    free = first;
  }
};

// Never destroyed: records may be freed during static destruction.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

// Each thread's own slots: the rest of its block and a few freed ones,
// given back to the pool when the thread ends.
struct ThreadSlots {
  char* next = nullptr;
  char* end = nullptr;
  FreeSlot* free = nullptr;

  ~ThreadSlots() {
    for (; next != end; next += kSlot) {
      auto* slot = reinterpret_cast<FreeSlot*>(next);
      slot->next = free;
      free = slot;
    }
    if (!free) return;
    FreeSlot* last = free;
    while (last->next) last = last->next;
    ThePool().Give(free, last);
  }

  void* Take() {
    if (free) {
      FreeSlot* slot = free;
      free = slot->next;
      return slot;
    }
    if (next != end) {
      void* slot = next;
      next += kSlot;
      return slot;
    }
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    if (pool.free) {
      FreeSlot* slot = pool.free;
      pool.free = slot->next;
      for (size_t i = 0; i < kBatch && pool.free; ++i) {
        FreeSlot* more = pool.free;
        pool.free = more->next;
        more->next = free;
        free = more;
      }
      return slot;
    }
    char* block = static_cast<char*>(::operator new(kSlot * kSlotsPerBlock));
    pool.blocks.push_back(block);
    next = block + kSlot;
    end = block + kSlot * kSlotsPerBlock;
    return block;
  }
};

thread_local ThreadSlots thread_slots;

}  // namespace

void* TFileItem::operator new(size_t size) {
  if (size != sizeof(TFileItem)) return ::operator new(size);
  return thread_slots.Take();
}

void TFileItem::operator delete(void* p, size_t size) noexcept {
  if (!p) return;
  if (size != sizeof(TFileItem)) {
    ::operator delete(p);
    return;
  }
  auto* slot = static_cast<FreeSlot*>(p);
  ThePool().Give(slot, slot);
}

}  // namespace parvello::engine
