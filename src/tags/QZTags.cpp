#include "tags/QZTags.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tiostream.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/QZFileSystem.h"
#include "common/QZStore.h"

namespace {

std::string Utf8(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return (utf8.data() && utf8.length()) ? std::string(utf8.data(), utf8.length()) : std::string();
}

wxString FromTagLib(const TagLib::String& text) {
  const std::string utf8 = text.to8Bit(true);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

TagLib::String ToTagLib(const wxString& text) {
  return TagLib::String(Utf8(text), TagLib::String::UTF8);
}

wxString NumberText(unsigned int n) {
  return n > 0 ? wxString::Format("%u", n) : wxString();
}

// The fields every tag kind reads alike, by field number.
wxString CommonField(const TagLib::Tag& tag, int id) {
  switch (id) {
    case 1:
      return FromTagLib(tag.artist());
    case 2:
      return FromTagLib(tag.title());
    case 5:
      return FromTagLib(tag.genre());
    case 7:
      return FromTagLib(tag.comment());
    case 8:
      return FromTagLib(tag.album());
    case 9:
      return NumberText(tag.track());
    case 10:
      return NumberText(tag.year());
    default:
      return wxString();
  }
}

// The value of a text made of an optional sign and digits only (the empty text and a lone
// sign give 0); -1 for any other text and for numbers that do not fit.
long WholeNumberOrMinusOne(const wxString& value) {
  const std::string text = Utf8(value);
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return -1;
  }
  errno = 0;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE || n > INT_MAX || n < INT_MIN) return -1;
  return n;
}

// Opens path for reading only when it is a regular file: a named pipe, a device or a socket
// that carries a music name would block the open or the reads for good. The open itself
// does not wait (a pipe without a writer would), the type is taken from the opened file,
// so nothing can be swapped in between, and the file then reads as usual. -1 otherwise.
int OpenRegularFileForReading(const std::string& path, struct stat* info) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Only the tags are used: audio properties would have TagLib search the audio for its
// first frame.
constexpr bool kReadAudioProperties = false;


// Comments that players and rippers keep for themselves, told by their description
// (normalisation data, disc ids).
bool IsPlayerComment(const TagLib::ID3v2::CommentsFrame& frame) {
  const wxString description = FromTagLib(frame.description()).Lower();
  return description.Contains("itun") || description.Contains("cddb");
}

// The ID3v2 comment frames that hold the user's comment, in tag order.
std::vector<TagLib::ID3v2::CommentsFrame*> UserComments(const TagLib::ID3v2::Tag& tag) {
  std::vector<TagLib::ID3v2::CommentsFrame*> frames;
  const TagLib::ID3v2::FrameListMap& map = tag.frameListMap();
  const auto found = map.find("COMM");
  if (found == map.end()) return frames;
  for (TagLib::ID3v2::Frame* frame : found->second) {
    auto* comm = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (comm && !IsPlayerComment(*comm)) frames.push_back(comm);
  }
  return frames;
}

// Sets the comment the reader shows: the last of the user's comment frames, leaving the
// players' own comment frames alone (TagLib's generic setter would overwrite the first
// comment frame, whatever it holds, and an empty text would remove them all).
void SetMpegComment(TagLib::MPEG::File& file, const wxString& value) {
  const TagLib::String text = ToTagLib(value);
  if (TagLib::ID3v2::Tag* v2 = file.ID3v2Tag(true)) {
    const std::vector<TagLib::ID3v2::CommentsFrame*> own = UserComments(*v2);
    if (text.isEmpty()) {
      for (TagLib::ID3v2::CommentsFrame* frame : own) v2->removeFrame(frame, true);
    } else if (!own.empty()) {
      own.back()->setText(text);
    } else {
      auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
      frame->setLanguage("eng");
      frame->setText(text);
      v2->addFrame(frame);
    }
  }
  if (TagLib::Tag* v1 = file.ID3v1Tag(false)) v1->setComment(text);
  if (TagLib::Tag* ape = file.APETag(false)) ape->setComment(text);
}

// TagLib gives a WAV file's ID3v2 tag as its tag, even where that tag is missing or empty;
// most programs (ffmpeg among them) write a RIFF INFO tag instead, which then holds the
// fields.
const TagLib::Tag* WavFieldsTag(const TagLib::RIFF::WAV::File& wav) {
  const TagLib::Tag* v2 = wav.ID3v2Tag();
  const bool v2HasFields = wav.hasID3v2Tag() && v2 && !v2->isEmpty();
  if (!v2HasFields && wav.hasInfoTag() && wav.InfoTag()) return wav.InfoTag();
  return v2;
}

// A seek before the start of the file fails and leaves the position where it was, as
// TagLib's own file stream does: taken as a seek to the start, TagLib's look for an ID3v1
// tag 128 bytes before the end would read a short file's head, and a file under 128 bytes
// that starts with "TAG" would be read, and saved over, as that tag.
void MoveTo(long base, long offset, long& position) {
  const long target = base + offset;
  if (target >= 0) position = target;
}

}  // namespace

// The stream TagLib reads an MP3 opened for writing through. It reads the real file; for
// a save, QZTag points it at a copy of that file, so TagLib's in-place edits land in the
// copy, and every failed write is remembered (TagLib's own streams drop write errors).
// Owned and used by the thread that uses its QZTag.
class QZTagWriteStream : public TagLib::IOStream {
 public:
  static QZTagWriteStream* OpenForReading(const std::string& path) {
    struct stat st;
    const int fd = OpenRegularFileForReading(path, &st);
    if (fd < 0) return nullptr;
    return new QZTagWriteStream(path, fd);
  }
  ~QZTagWriteStream() override {
    if (fd_ >= 0) close(fd_);
  }

  TagLib::FileName name() const override { return name_.c_str(); }

  TagLib::ByteVector readBlock(unsigned long length) override {
    TagLib::ByteVector block(static_cast<unsigned int>(length), '\0');
    size_t got = 0;
    if (!ReadAt(position_, block.data(), length, &got)) failed_ = true;
    block.resize(static_cast<unsigned int>(got));
    position_ += static_cast<long>(got);
    return block;
  }

  void writeBlock(const TagLib::ByteVector& data) override {
    if (!Writable() || !WriteAt(position_, data.data(), data.size())) failed_ = true;
    position_ += static_cast<long>(data.size());
  }

  void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override {
    if (!Writable()) return;
    const off_t size = data.size();
    const off_t at = static_cast<off_t>(start);
    const off_t replaced = static_cast<off_t>(replace);
    if (size > replaced) {
      // Grow: the tail moves up first, from its end backwards.
      const off_t tail = std::min<off_t>(at + replaced, length());
      if (!MoveRange(tail, tail + (size - replaced), length() - tail)) failed_ = true;
    }
    if (!WriteAt(at, data.data(), data.size())) failed_ = true;
    if (size < replaced) removeBlock(static_cast<unsigned long>(at + size), replace - data.size());
    position_ = static_cast<long>(at + size);
  }

  void removeBlock(unsigned long start, unsigned long length) override {
    if (!Writable()) return;
    const off_t total = this->length();
    const off_t at = static_cast<off_t>(start);
    if (at >= total || length == 0) return;
    const off_t cut = std::min<off_t>(static_cast<off_t>(length), total - at);
    if (!MoveRange(at + cut, at, total - at - cut)) failed_ = true;
    if (ftruncate(fd_, total - cut) != 0) failed_ = true;
    position_ = static_cast<long>(at);
  }

  bool readOnly() const override { return !writable_; }
  bool isOpen() const override { return fd_ >= 0; }

  void seek(long offset, Position p) override {
    long base = 0;
    if (p == Current) base = position_;
    if (p == End) base = length();
    MoveTo(base, offset, position_);
  }

  long tell() const override { return position_; }

  long length() override {
    struct stat st;
    return fstat(fd_, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  }

  void truncate(long length) override {
    if (!Writable() || ftruncate(fd_, std::max(0L, length)) != 0) failed_ = true;
  }

  // Copies the whole file the stream reads into fd; false on any error.
  bool CopyTo(int fd) {
    const off_t total = length();
    std::vector<char> buffer(kChunk);
    for (off_t at = 0; at < total;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(kChunk, total - at));
      size_t got = 0;
      if (!ReadAt(at, buffer.data(), want, &got) || got != want) return false;
      if (!WriteAll(fd, at, buffer.data(), got)) return false;
      at += static_cast<off_t>(got);
    }
    return true;
  }

  // Reads and writes fd from now on (the stream owns it) and starts a fresh failure
  // record; gives back the descriptor used until now, which the caller then owns.
  int Replace(int fd, bool writable) {
    const int old = fd_;
    fd_ = fd;
    writable_ = writable;
    failed_ = false;
    position_ = 0;
    return old;
  }
  void SetWritable(bool writable) { writable_ = writable; }
  bool Failed() const { return failed_; }

 private:
  static constexpr size_t kChunk = 65536;

  QZTagWriteStream(const std::string& path, int fd) : name_(path), fd_(fd) {}

  bool Writable() {
    if (!writable_) failed_ = true;
    return writable_;
  }

  bool ReadAt(off_t at, char* dst, size_t count, size_t* got) {
    *got = 0;
    while (*got < count) {
      const ssize_t n = pread(fd_, dst + *got, count - *got, at + static_cast<off_t>(*got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      *got += static_cast<size_t>(n);
    }
    return true;
  }

  static bool WriteAll(int fd, off_t at, const char* src, size_t count) {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = pwrite(fd, src + done, count - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool WriteAt(off_t at, const char* src, size_t count) { return WriteAll(fd_, at, src, count); }

  // Moves count bytes from `from` to `to` within the file; the ranges may overlap.
  bool MoveRange(off_t from, off_t to, off_t count) {
    if (count <= 0 || from == to) return true;
    std::vector<char> buffer(kChunk);
    const bool backwards = to > from;
    for (off_t done = 0; done < count;) {
      const off_t n = std::min<off_t>(kChunk, count - done);
      const off_t offset = backwards ? count - done - n : done;
      size_t got = 0;
      if (!ReadAt(from + offset, buffer.data(), static_cast<size_t>(n), &got) ||
          got != static_cast<size_t>(n)) {
        return false;
      }
      if (!WriteAt(to + offset, buffer.data(), got)) return false;
      done += n;
    }
    return true;
  }

  std::string name_;
  int fd_;
  bool writable_ = false;
  bool failed_ = false;
  long position_ = 0;
};

// The last blocks a read stream read. A QZTag keeps one for all the files it reads, so
// reading many files does not allocate it again for each.
struct QZTagReadCache {
  static constexpr long kBlock = 4096;
  static constexpr int kBlocks = 8;
  struct Cached {
    long index = -1;
    long size = 0;
    char data[kBlock];
  };
  void Forget() {
    for (Cached& c : blocks) c.index = -1;
    next = 0;
  }
  Cached blocks[kBlocks];
  int next = 0;
};

// TagLib looks for a tag or a frame header by reading on, block after block, until it finds
// one; in a file of nothing but zero bytes (a download that reserved its size) that is the
// whole file, a minute for a gigabyte. No tag, header or frame is made of zeros, so once a
// search has read kLimit of them in one stretch, reading on in that stretch answers nothing,
// as at the end of the file. A read elsewhere that finds data starts afresh. Owned by its
// stream.
class QZZeroRunBound {
 public:
  static constexpr long kLimit = 256 * 1024;

  // Whether a read at position would only go on through a long stretch of zeros.
  bool Exhausted(long position) const {
    return end_ - start_ >= kLimit && position >= start_ && position <= end_;
  }
  // Notes what a read from position gave.
  void Saw(long position, const char* data, long count) {
    if (count <= 0) return;
    if (std::any_of(data, data + count, [](char c) { return c != 0; })) {
      start_ = end_ = 0;
      return;
    }
    if (position >= start_ && position <= end_ && end_ > start_) {
      end_ = std::max(end_, position + count);
    } else {
      start_ = position;
      end_ = position + count;
    }
  }

 private:
  long start_ = 0;
  long end_ = 0;
};

// The stream TagLib reads tags through when nothing is written. TagLib asks for the
// file's length before nearly every step and reads the same few places of a file again
// and again (the head, the tail, each chunk header); its own stream answers each of those
// with system calls. This one takes the length once and keeps the last blocks it read, so
// reading a file's tags costs a handful of calls. Owned and used by the thread that uses
// its QZTag.
class QZTagReadStream : public TagLib::IOStream {
 public:
  static QZTagReadStream* Open(const std::string& path, QZTagReadCache* cache) {
    struct stat st;
    const int fd = OpenRegularFileForReading(path, &st);
    if (fd < 0) return nullptr;
    cache->Forget();
    return new QZTagReadStream(path, fd, static_cast<long>(st.st_size), cache);
  }
  ~QZTagReadStream() override { close(fd_); }

  TagLib::FileName name() const override { return name_.c_str(); }

  TagLib::ByteVector readBlock(unsigned long length) override {
    if (position_ >= length_ || length == 0 || zeros_.Exhausted(position_)) {
      return TagLib::ByteVector();
    }
    const long count = static_cast<long>(std::min<unsigned long>(length, length_ - position_));
    TagLib::ByteVector block(static_cast<unsigned int>(count), '\0');
    long done = 0;
    if (count > kLargeRead) {
      // Picture frames and the like: straight into the answer.
      done = ReadAt(position_, block.data(), count);
    } else {
      while (done < count) {
        const long at = position_ + done;
        const QZTagReadCache::Cached* cached = Fetch(at / kBlock);
        if (!cached) break;
        const long offset = at - cached->index * kBlock;
        if (offset >= cached->size) break;
        const long take = std::min(count - done, cached->size - offset);
        std::copy_n(cached->data + offset, take, block.data() + done);
        done += take;
      }
    }
    block.resize(static_cast<unsigned int>(done));
    zeros_.Saw(position_, block.data(), done);
    position_ += done;
    return block;
  }

  // Reading only: TagLib is never asked to write through this stream.
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  void truncate(long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(long offset, Position p) override {
    long base = 0;
    if (p == Current) base = position_;
    if (p == End) base = length_;
    MoveTo(base, offset, position_);
  }
  long tell() const override { return position_; }
  long length() override { return length_; }

 private:
  static constexpr long kBlock = QZTagReadCache::kBlock;
  static constexpr long kLargeRead = 2 * kBlock;

  QZTagReadStream(const std::string& path, int fd, long length, QZTagReadCache* cache)
      : name_(path), fd_(fd), length_(length), cache_(cache) {}

  // The block with that index, read when it is not kept; null when it cannot be read.
  const QZTagReadCache::Cached* Fetch(long index) {
    for (const QZTagReadCache::Cached& c : cache_->blocks) {
      if (c.index == index) return &c;
    }
    QZTagReadCache::Cached& slot = cache_->blocks[cache_->next];
    cache_->next = (cache_->next + 1) % QZTagReadCache::kBlocks;
    slot.index = -1;
    slot.size = ReadAt(index * kBlock, slot.data, kBlock);
    if (slot.size <= 0) return nullptr;
    slot.index = index;
    return &slot;
  }

  long ReadAt(long at, char* dst, long count) {
    long got = 0;
    while (got < count) {
      const ssize_t n =
          pread(fd_, dst + got, static_cast<size_t>(count - got), static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    return got;
  }

  std::string name_;
  int fd_;
  long length_;
  long position_ = 0;
  QZTagReadCache* cache_;
  QZZeroRunBound zeros_;
};

QZTag::QZTag() = default;

QZTag::~QZTag() {
  Close();
  delete readCache;
}

QZTagReadStream* QZTag::OpenReadStream(const std::string& file) {
  if (!readCache) readCache = new QZTagReadCache();
  return QZTagReadStream::Open(file, readCache);
}

void QZTag::Close() {
  kind = kKindNothing;
  forWriting = 0;
  readTags = 0;
  opened = 0;
  try {
    delete fileRef;
    delete mpegFile;
  } catch (...) {
  }
  fileRef = nullptr;
  mpegFile = nullptr;
  // After the files, which read through them.
  delete writeStream;
  writeStream = nullptr;
  delete readStream;
  readStream = nullptr;
}

void QZTag::FileNameFromPath() {
  const size_t slash = path.find_last_of('/');
  fileName = slash == wxString::npos ? path : path.Mid(slash + 1);
  const size_t dot = fileName.find_last_of('.');
  if (dot != wxString::npos && dot > 0) fileName = fileName.Left(dot);
}

int QZTag::Open(const wxString& newPath, int wantTags, int wantWriting) {
  Close();
  forWriting = wantWriting;
  readTags = wantTags;
  path = newPath;
  FileNameFromPath();
  artist.clear();
  title.clear();

  const bool audioCdTrack = path.EndsWith("$");
  if (!audioCdTrack && !PathFileExists(path)) return 0;

  const wxString lower = path.Lower();
  const bool cdg = lower.EndsWith("cdg");
  kind = (lower.EndsWith("mp3") || cdg) ? kKindMpeg : kKindOther;

  if (!readTags) {
    if (!audioCdTrack) kind = kKindNothing;
  } else {
    try {
      if (kind == kKindOther) {
        readStream = OpenReadStream(FileSystemBytes(path));
        if (readStream) {
          fileRef = new TagLib::FileRef(readStream, false, TagLib::AudioProperties::Average);
        }
      } else {
        // A karaoke picture file is read through the audio file of its pair: the same
        // name with the other extension. Without one it has no tags.
        const wxString audioPath = cdg ? FindFileWithOtherExtension(path, "mp3") : path;
        if (!audioPath.empty()) ReadMpegFile(audioPath);
      }
    } catch (...) {
      // A file TagLib cannot read has no tags.
    }
    GetField(1, artist);
    GetField(2, title);
  }

  if (artist.empty() && title.empty()) {
    const size_t split = fileName.find(" - ");
    if (split != wxString::npos) {
      artist = fileName.Left(split);
      title = fileName.Mid(split + 3);
    } else {
      title = fileName;
    }
  }
  opened = 1;
  return 1;
}

void QZTag::ReadMpegFile(const wxString& audioPath) {
  mpegPath = audioPath;
  const std::string file = FileSystemBytes(audioPath);
  if (forWriting) {
    writeStream = QZTagWriteStream::OpenForReading(file);
    if (!writeStream) return;
    mpegFile = new TagLib::MPEG::File(writeStream, TagLib::ID3v2::FrameFactory::instance(),
                                      kReadAudioProperties);
  } else {
    readStream = OpenReadStream(file);
    if (!readStream) return;
    mpegFile = new TagLib::MPEG::File(readStream, TagLib::ID3v2::FrameFactory::instance(),
                                      kReadAudioProperties);
  }
  RememberMpegTagLayout();
}

void QZTag::RememberMpegTagLayout() {
  mpegHadID3v1 = mpegFile && mpegFile->hasID3v1Tag();
  mpegID3v2Version = 4;
  if (mpegFile && mpegFile->hasID3v2Tag()) {
    const TagLib::ID3v2::Tag* v2 = mpegFile->ID3v2Tag(false);
    // TagLib writes 2.3 and 2.4 only; a 2.2 tag becomes 2.4.
    if (v2 && v2->header() && v2->header()->majorVersion() == 3) mpegID3v2Version = 3;
  }
}

int QZTag::GetField(int id, wxString& out) {
  out.clear();
  if (id == 11) {
    out = path;
    return 1;
  }
  if (opened && (id == 1 || id == 2)) {
    out = id == 1 ? artist : title;
    return 1;
  }
  try {
    if (kind == kKindOther) out = OtherField(id);
    if (kind == kKindMpeg) out = MpegField(id);
  } catch (...) {
    out.clear();
  }
  return 1;
}

wxString QZTag::OtherField(int id) {
  if (!fileRef || fileRef->isNull() || !fileRef->tag()) return wxString();
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(fileRef->file())) {
    if (const TagLib::Tag* fields = WavFieldsTag(*wav)) return CommonField(*fields, id);
  }
  return CommonField(*fileRef->tag(), id);
}

wxString QZTag::MpegField(int id) {
  if (!mpegFile || !mpegFile->isValid() || !mpegFile->tag()) return wxString();
  const TagLib::Tag* tag = mpegFile->tag();
  // TagLib keeps an empty ID3v2 tag in memory for files without one; a tag without
  // frames counts as none.
  const TagLib::ID3v2::Tag* v2 = mpegFile->ID3v2Tag(false);
  if (v2 && v2->frameList().isEmpty()) v2 = nullptr;
  switch (id) {
    case 6: {
      if (!v2) return wxString();
      const TagLib::ID3v2::FrameList& keys = v2->frameListMap()["TKEY"];
      return keys.isEmpty() ? wxString() : FromTagLib(keys.front()->toString());
    }
    case 7: {
      wxString comment;
      if (!v2) {
        comment = FromTagLib(tag->comment());
      } else {
        const std::vector<TagLib::ID3v2::CommentsFrame*> own = UserComments(*v2);
        if (!own.empty()) comment = FromTagLib(own.back()->text());
      }
      RemoveHexaNumbersFromString(comment);
      return comment;
    }
    default:
      return CommonField(*tag, id);
  }
}

int QZTag::SetField(int id, const wxString& value) {
  if (!forWriting || kind != kKindMpeg) return 0;
  if (!mpegFile || !mpegFile->isValid() || !mpegFile->tag()) return 0;
  TagLib::Tag* tag = mpegFile->tag();
  const long n = WholeNumberOrMinusOne(value);
  try {
    switch (id) {
      case 1:
        tag->setArtist(ToTagLib(value));
        break;
      case 2:
        tag->setTitle(ToTagLib(value));
        break;
      case 5:
        tag->setGenre(ToTagLib(value));
        break;
      case 7:
        SetMpegComment(*mpegFile, value);
        break;
      case 8:
        tag->setAlbum(ToTagLib(value));
        break;
      // A negative number is no track or year; the field stays as it is.
      case 9:
        if (n >= 0) tag->setTrack(static_cast<unsigned int>(n));
        break;
      case 10:
        if (n >= 0) tag->setYear(static_cast<unsigned int>(n));
        break;
      default:
        break;
    }
  } catch (...) {
  }
  return 1;
}

int QZTag::Save() {
  if (!forWriting || kind != kKindMpeg || !mpegFile || !writeStream) return 0;
  bool saved = false;
  try {
    saved = SaveThroughCopy();
  } catch (...) {
    saved = false;
  }
  if (!saved) ReopenWriteStreamFile();
  return saved ? 1 : 0;
}

bool QZTag::SaveThroughCopy() {
  if (!mpegFile->isValid()) return false;
  char resolved[PATH_MAX];
  const std::string file = FileSystemBytes(mpegPath);
  if (file.empty() || !realpath(file.c_str(), resolved)) return false;
  const std::string real(resolved);
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!MayWriteOverFile(real)) return false;

  QZFileReplacement::RemoveStaleTemporaryFiles(real);
  // The song's new version is a copy of the file TagLib then edits in place; the copy takes
  // the song's place only once it is whole and on the disk.
  QZFileReplacement copy(real);
  if (!copy.Ready() || !writeStream->CopyTo(copy.Descriptor())) return false;

  const int original = writeStream->Replace(copy.Descriptor(), true);
  bool ok = false;
  const int tags = TagLib::MPEG::File::ID3v2 | (mpegHadID3v1 ? TagLib::MPEG::File::ID3v1 : 0);
  try {
    ok = mpegFile->save(tags, TagLib::File::StripNone,
                        mpegID3v2Version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                        TagLib::File::DoNotDuplicate);
  } catch (...) {
    ok = false;
  }
  // The stream goes on reading the saved song through the copy's descriptor.
  ok = ok && !writeStream->Failed() && copy.Commit(QZFileReplacement::AfterCommit::KeepOpen);
  if (ok) {
    close(original);
    writeStream->SetWritable(false);
    return true;
  }
  // The copy's descriptor comes back to the copy, which closes and removes it.
  writeStream->Replace(original, false);
  return false;
}

void QZTag::ReopenWriteStreamFile() {
  // After a failed save the MPEG file may describe the discarded copy, and its edits
  // were not written: read the real file again.
  try {
    delete mpegFile;
  } catch (...) {
  }
  mpegFile = nullptr;
  try {
    mpegFile = new TagLib::MPEG::File(writeStream, TagLib::ID3v2::FrameFactory::instance(),
                                      kReadAudioProperties);
  } catch (...) {
    mpegFile = nullptr;
  }
  RememberMpegTagLayout();
}

// ---- Helpers ----------------------------------------------------------------------------

namespace {

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Removes every eight hexadecimal digits in a row, taken from the left without overlap
// (the marks players and rippers leave in comments): within a run of digits whole groups
// of eight go from its start and the rest of the run stays.
void RemoveHexaGroupsOfEight(std::wstring& text) {
  std::wstring kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (!IsHexDigit(text[i])) {
      kept += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsHexDigit(text[end])) ++end;
    const size_t run = end - i;
    kept.append(text, i + run - run % 8, run % 8);
    i = end;
  }
  text.swap(kept);
}

void RemoveFourteenFrom(std::wstring& text, const wchar_t* mark) {
  const size_t at = text.find(mark);
  if (at != std::wstring::npos) text.erase(at, 14);
}

// The 256 ID3v1 genre names in lower case (TagLib names fewer; the rest are empty).
const std::vector<wxString>& LowerCaseGenreNames() {
  static const std::vector<wxString> names = [] {
    std::vector<wxString> lower(256);
    for (int i = 0; i < 256; ++i) lower[i] = FromTagLib(TagLib::ID3v1::genre(i)).Lower();
    return lower;
  }();
  return names;
}

}  // namespace

void RemoveHexaNumbersFromString(wxString& text) {
  std::wstring wide = text.ToStdWstring();
  RemoveFourteenFrom(wide, L", AG# ");
  RemoveFourteenFrom(wide, L"CRC : ");
  RemoveHexaGroupsOfEight(wide);
  text = wxString(wide);
}

int GetGenreIdFromString(wxString& genre) {
  if (genre.empty()) return -1;
  genre.Trim(true).Trim(false);
  if (genre.empty()) return -1;
  try {
    const int index =
        TagLib::ID3v1::genreIndex(TagLib::String(Utf8(genre), TagLib::String::Latin1));
    if (index >= 0 && index <= 254) return index;
  } catch (...) {
  }
  const wxString lower = genre.Lower();
  const std::vector<wxString>& names = LowerCaseGenreNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (!names[i].empty() && names[i] == lower) return static_cast<int>(i);
  }
  return -1;
}

wxString composeArtistTitleString(const wxString& artist, const wxString& title) {
  if (artist.empty()) return title;
  if (title.empty()) return artist;
  return artist + " - " + title;
}

void InitGenresDatabase() {}
