// Read-only views of file content where the system keeps it (mmap of the
// page cache): the bytes are compared in place, without the copy a read
// makes, which is most of the cost of comparing large files.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace parvello::platform {

// A mapping of part of a file, made by FileReader::View. Its bytes may
// change, or vanish, while it is held: a file rewritten shows its new
// content, and one shortened faults on the pages past its new end. Every
// look at them goes through TouchViews, and a file's identity is checked
// after its bytes were looked at.
class FileView {
 public:
  FileView() = default;
  ~FileView() { Release(); }
  FileView(FileView&& other) noexcept { *this = std::move(other); }
  FileView& operator=(FileView&& other) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void Release();

 private:
  friend class FileReader;
  void* base_ = nullptr;  // page-aligned, as mapped
  size_t mapped_ = 0;
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// Runs `touch(context)`; false when a page of a view could not be read
// there (its file shortened since, or a device error): the call is left
// where it was. What it runs must hold nothing that needs undoing: no
// allocation, lock, or object with a destructor.
bool RunTouchingViews(void (*touch)(void*), void* context);

template <typename Touch>
bool TouchViews(Touch&& touch) {
  using T = std::remove_reference_t<Touch>;
  return RunTouchingViews([](void* t) { (*static_cast<T*>(t))(); }, &touch);
}

}  // namespace parvello::platform
