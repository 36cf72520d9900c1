// The preview pane beside the results list: the selected row's picture
// scaled to the pane, or for other files their type and size.
//
// Pictures are read and decoded on a pool thread, one at a time for the row
// last selected (an older one's picture is dropped when it comes); a file
// above kMaxPreviewBytes, or a picture above kMaxPreviewSide pixels a side,
// is not decoded.
//
// Threading: main thread only; the decoding reads only its own copies.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace parvello::ui {

inline constexpr int64_t kMaxPreviewBytes = int64_t{64} << 20;
inline constexpr int kMaxPreviewSide = 16384;

// What the decoding gives: the picture, or why there is none.
struct DecodedPreview {
  QImage image;
  bool too_large = false;
};

// Reads the file `name` in the folder `folder` (still the folder `seen`,
// not through a link) and decodes it from memory, within the caps.
DecodedPreview DecodePreview(const std::string& folder, const platform::FolderIdentity& seen,
                             const std::string& name);

class PreviewPane final : public QLabel {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent = nullptr);

  // The file to show; its size is the one the search saw.
  void ShowFile(const std::string& folder, const platform::FolderIdentity& seen,
                const std::string& name, int64_t size);
  void Clear();
  // Whether the picture asked for last is still to come.
  bool Decoding() const { return running_wanted_ || next_pending_; }
  const QImage& Picture() const { return picture_; }

 signals:
  // A picture decoded or refused: what the pane shows changed.
  void Shown();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void StartDecoding();
  void Decoded();
  void ShowScaled();

  QFutureWatcher<DecodedPreview> watcher_;
  // The picture asked for last; decoded once the running decoding ends.
  std::string next_folder_, next_name_;
  platform::FolderIdentity next_seen_;
  bool next_pending_ = false;
  bool running_wanted_ = false;  // the running decoding is the one to show
  QImage picture_;
};

}  // namespace parvello::ui
