/*
 * Shows a file's type and size at once and, for a picture, replaces them when a pool thread has
 * decoded it. ShowFile() records the request in the next_ members, StartDecoding() hands copies to
 * DecodePreview(), and Decoded() takes the result back on the widget's thread and starts a waiting
 * request. Two flags steer this: next_pending_ marks a request not yet started, running_wanted_
 * says whether the running one still counts.
 */
#include "ui/preview_pane.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>

#include "localisation/phrases.h"
#include "platform/safe_open.h"
#include "shell/text_forms.h"
#include "ui/phrase_text.h"

namespace parvello::ui {
namespace {

// Goes by the extension alone, so the main thread does not open the file.
QMimeType TypeByName(const std::string& name) {
  return QMimeDatabase().mimeTypeForFile(FromBytes(name), QMimeDatabase::MatchExtension);
}

// The content of a regular file of at most kMaxPreviewBytes; false when it
// is none or cannot be read whole.
bool ReadCapped(const std::string& folder, const platform::FolderIdentity& seen,
                const std::string& name, QByteArray& content, bool& too_large) {
  const platform::UniqueFd dir(platform::OpenSameFolder(folder, seen));
  if (!dir.IsOpen()) return false;
  // Opened relative to the checked folder, so a folder swapped in under the same path is not used.
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a FIFO from hanging the thread before fstat()
  // can rule it out.
  const platform::UniqueFd file(
      platform::OpenAt(dir.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat status {};
  if (!file.IsOpen() || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_size > kMaxPreviewBytes) {
    too_large = true;
    return false;
  }
  content.resize(static_cast<qsizetype>(status.st_size));
  qsizetype done = 0;
  while (done < content.size()) {
    const ssize_t got =
        read(file.Get(), content.data() + done, static_cast<std::size_t>(content.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  content.truncate(done);  // a file that shrank since is shown as it is now
  return true;
}

}  // namespace

DecodedPreview DecodePreview(const std::string& folder, const platform::FolderIdentity& seen,
                             const std::string& name) {
  DecodedPreview decoded;
  QByteArray content;
  if (!ReadCapped(folder, seen, name, content, decoded.too_large)) return decoded;
  QBuffer buffer(&content);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asked before read(), so an oversized picture is refused before its pixels are decoded; 20000
  // by 100 is too large, as each side counts alone.
  const QSize size = reader.size();
  if (size.width() > kMaxPreviewSide || size.height() > kMaxPreviewSide) {
    decoded.too_large = true;
    return decoded;
  }
  reader.setAutoTransform(true);
  decoded.image = reader.read();
  return decoded;
}

PreviewPane::PreviewPane(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setMinimumWidth(120);
  // Otherwise the pixmap's size would feed the label's size hints, and the layout could not shrink
  // the pane below the picture shown.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  connect(&watcher_, &QFutureWatcher<DecodedPreview>::finished, this, &PreviewPane::Decoded);
}

void PreviewPane::ShowFile(const std::string& folder, const platform::FolderIdentity& seen,
                           const std::string& name, int64_t size) {
  picture_ = QImage();
  // A decoding under way is not stopped; its result is dropped in Decoded().
  running_wanted_ = false;
  next_pending_ = false;
  const QMimeType type = TypeByName(name);
  setPixmap(QPixmap());
  setText(FromBytes(FillPhrase(localisation::phPreviewFileInfo,
                               {type.comment().toStdString(), shell::FormatSizeText(size)})));
  if (!type.name().startsWith(QLatin1String("image/"))) return;
  if (size > kMaxPreviewBytes) {
    setText(PhraseText(localisation::phPreviewNotShown));
    return;
  }
  next_folder_ = folder;
  next_seen_ = seen;
  next_name_ = name;
  next_pending_ = true;
  // While one runs, a later request overwrites the waiting one: choosing A, B and C during A's
  // decoding leads on to C, and B is not decoded.
  if (!watcher_.isRunning()) StartDecoding();
}

void PreviewPane::Clear() {
  next_pending_ = running_wanted_ = false;
  picture_ = QImage();
  setPixmap(QPixmap());
  setText(QString());
}

void PreviewPane::StartDecoding() {
  next_pending_ = false;
  running_wanted_ = true;
  watcher_.setFuture(QtConcurrent::run(DecodePreview, next_folder_, next_seen_, next_name_));
}

void PreviewPane::Decoded() {
  if (running_wanted_) {
    running_wanted_ = false;
    // A null image that is not too large could not be read or decoded, and the type and size text
    // stays.
    const DecodedPreview decoded = watcher_.result();
    if (decoded.too_large) {
      setText(PhraseText(localisation::phPreviewNotShown));
    } else if (!decoded.image.isNull()) {
      picture_ = decoded.image;
      ShowScaled();
    }
    emit Shown();
  }
  if (next_pending_) StartDecoding();
}

void PreviewPane::ShowScaled() {
  if (picture_.isNull()) return;
  // Fits without enlarging: 4000 by 3000 in a room of 400 by 400 becomes 400 by 300, while a 32 by
  // 32 icon keeps its size. Scaling starts from picture_ each time, so repeated resizing does not
  // blur it.
  const QSize room = contentsRect().size().boundedTo(picture_.size());
  setPixmap(QPixmap::fromImage(picture_.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation)));
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowScaled();
}

}  // namespace parvello::ui
