// Adding files and folders to a track list: at once on the main thread, or through the
// list's worker, a periodic thread that reads tags and scans folder trees and hands the
// finished lines back through the result ring.
#include <sys/stat.h>
#include <wx/log.h>
#include <wx/string.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/QZFileSystem.h"
#include "common/QZMultiTasking.h"
#include "common/QZStdBuffer.h"
#include "gui/QZAbstractList.h"

namespace {

constexpr int kWorkerPriorityLevel = 0;
constexpr int kWorkerPeriodMs = 290;
constexpr size_t kDiscIdSize = 10;

// Whether path lies on an audio CD, with its disc id copied into discId. Audio CDs are
// not tracked on this system yet, so no folder lies on one.
int IsPathOnAudioCD(const wxString& path, char* discId) {
  if (discId) discId[0] = '\0';
  return 0;
}

wxString WithoutTrailingSeparator(const wxString& folder) {
  if (folder.EndsWith("/") || folder.EndsWith("\\")) return folder.Left(folder.length() - 1);
  return folder;
}

bool IsLinkToFolder(const std::string& folder, const TQZFolderEntry& entry) {
  struct stat st;
  return !entry.folder && entry.link && stat((folder + "/" + entry.name).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// The folder's entries in name order, without hidden (dot) names and without links to
// folders, which a scan does not follow; false when the folder cannot be listed.
bool ListVisibleEntries(const wxString& folder, std::vector<TQZFolderEntry>& entries) {
  char bytes[kFileSystemPathSize];
  if (!GetShortFilenameFromWxUnicode(folder, bytes, sizeof(bytes))) return false;
  const std::string base(bytes);
  std::vector<TQZFolderEntry> all;
  if (!ListFolderEntries(base, all)) return false;
  for (TQZFolderEntry& entry : all) {
    if (entry.name.empty() || entry.name[0] == '.' || IsLinkToFolder(base, entry)) continue;
    entries.push_back(std::move(entry));
  }
  return true;
}

// The path of a file of folder; on an audio CD the name carries the disc id and ends
// with "$". A name that is not UTF-8 keeps its bytes.
wxString FilePathIn(const wxString& folder, const std::string& name, wxChar separator,
                    bool onAudioCd, const char* discId) {
  const wxString fileName = PathFromFileSystemBytes(name);
  if (fileName.empty()) return wxString();
  if (onAudioCd) return folder + separator + wxString::FromUTF8(discId) + "_" + fileName + "$";
  return folder + separator + fileName;
}

}  // namespace

// ---- Main thread ---------------------------------------------------------------------------

void CQZAbstractList::AddFile(wxString path, int async) {
  if (async) {
    TListAddRequest* request = new TListAddRequest();
    request->kind = kListAddFile;
    request->readTags = async;
    request->path = path;
    request->held = HeldFilesNow();
    QueueRequest(request);
    StartAsyncThreadIfNeeded();
    return;
  }
  if (!holdsEachFileOnce_) {
    AddFileAtOnce(path, nullptr, nullptr);
    return;
  }
  CQZFileKeys keys;
  std::unordered_set<std::string> held;
  KeysOfOwnLines(keys, held);
  AddFileAtOnce(path, &held, &keys);
}

void CQZAbstractList::AddFileAtOnce(const wxString& path, std::unordered_set<std::string>* held,
                                    CQZFileKeys* keys) {
  std::string key;
  if (held) {
    key = keys->KeyOf(path);
    if (!key.empty() && held->count(key)) return;
  }
  TQZListElement* line = new TQZListElement();
  if (intake_(path, line, 0, tagReader_)) {
    AppendLine(line);
    if (held && !key.empty()) held->insert(std::move(key));
  } else {
    delete line;
  }
}

void CQZAbstractList::KeysOfOwnLines(CQZFileKeys& keys, std::unordered_set<std::string>& held) {
  const Sequence& own = MostCompleteSequence();
  held.reserve(own.size() * 2);
  for (const TQZListElement* line : own) {
    std::string key = keys.KeyOf(line->columns[kColumnFileName]);
    if (!key.empty()) held.insert(std::move(key));
  }
}

std::shared_ptr<const THeldFiles> CQZAbstractList::HeldFilesNow() {
  if (!holdsEachFileOnce_) return nullptr;
  if (heldSnapshot_ && heldSnapshotVersion_ == ownLinesVersion_) return heldSnapshot_;
  auto held = std::make_shared<THeldFiles>();
  const Sequence& own = MostCompleteSequence();
  held->paths.reserve(own.size());
  for (const TQZListElement* line : own) held->paths.push_back(line->columns[kColumnFileName]);
  held->takenBefore = resultsTaken_;
  heldSnapshot_ = held;
  heldSnapshotVersion_ = ownLinesVersion_;
  return heldSnapshot_;
}

void CQZAbstractList::AddDir(wxString folder, int recursive, int async) {
  if (recursive || async) {
    TListAddRequest* request = new TListAddRequest();
    request->kind = recursive ? kListAddTree : kListAddFolder;
    request->readTags = async;
    request->path = folder;
    request->held = HeldFilesNow();
    QueueRequest(request);
    StartAsyncThreadIfNeeded();
    return;
  }

  wxLogNull noErrorMessages;
  const wxString base = WithoutTrailingSeparator(folder);
  std::vector<TQZFolderEntry> entries;
  if (!ListVisibleEntries(base, entries)) return;
  char discId[kDiscIdSize] = {};
  const bool onAudioCd = IsPathOnAudioCD(base, discId) != 0;
  CQZFileKeys keys;
  std::unordered_set<std::string> held;
  if (holdsEachFileOnce_) KeysOfOwnLines(keys, held);
  for (const TQZFolderEntry& entry : entries) {
    if (entry.folder) continue;
    const wxString path = FilePathIn(base, entry.name, pathSeparator, onAudioCd, discId);
    if (!path.empty()) AddFileAtOnce(path, holdsEachFileOnce_ ? &held : nullptr, &keys);
  }
  ClearSortState();
}

void CQZAbstractList::StartAsyncThreadIfNeeded() {
  if (worker_) return;
  worker_ = new CQZTimerThread(AL_asyncOps_thread_function, this, kWorkerPriorityLevel,
                               kWorkerPeriodMs);
}

void CQZAbstractList::QueueRequest(TListAddRequest* request) {
  // Requests keep their order: one that found the ring full makes the later ones wait too.
  if (waitingRequests_.empty() && requestRing_->putBlock(&request, sizeof(request))) return;
  waitingRequests_.push_back(request);
}

void CQZAbstractList::MoveWaitingRequestsToRing() {
  while (!waitingRequests_.empty()) {
    TListAddRequest* request = waitingRequests_.front();
    if (!requestRing_->putBlock(&request, sizeof(request))) return;
    waitingRequests_.pop_front();
  }
}

int CQZAbstractList::UpdateTimerCallback() {
  MoveWaitingRequestsToRing();
  int appended = 0;
  bool tookAny = false;
  TQZListElement* line = nullptr;
  while (resultRing_->getBlock(&line, sizeof(line))) {
    tookAny = true;
    ++resultsTaken_;
    if (stop_.load()) {
      delete line;
      appended = 0;
      break;
    }
    if (!line) {
      // The end of a folder scan.
      ClearSortState();
      continue;
    }
    AppendLine(line);
    appended = 1;
  }
  if (tookAny) {
    // Wakes a worker that waits for room; taking the lock orders this after its check.
    { std::lock_guard<std::mutex> guard(resultRoomLock_); }
    resultRoom_.notify_all();
  }
  return appended;
}

void CQZAbstractList::DeleteWaitingWork() {
  TListAddRequest* request = nullptr;
  while (requestRing_->getBlock(&request, sizeof(request))) delete request;
  for (TListAddRequest* waiting : waitingRequests_) delete waiting;
  waitingRequests_.clear();
  TQZListElement* line = nullptr;
  while (resultRing_->getBlock(&line, sizeof(line))) delete line;
}

// ---- Worker thread -------------------------------------------------------------------------

void CQZAbstractList::AsyncOpsThreadProc() {
  TListAddRequest* request = nullptr;
  while (requestRing_->getBlock(&request, sizeof(request))) {
    if (stop_.load()) {
      delete request;
      return;
    }
    TakeHeldFilesOf(*request);
    switch (request->kind) {
      case kListAddFile: {
        std::string key;
        if (WorkerHolds(request->path, key)) break;
        TQZListElement* line = new TQZListElement();
        if (!intake_(request->path, line, request->readTags, workerTagReader_) ||
            !PutResult(line)) {
          delete line;
          break;
        }
        NoteHandedOver(std::move(key));
        break;
      }
      case kListAddFolder:
        AddDirAsync(request->path, 0, request->readTags);
        break;
      case kListAddTree:
        AddDirAsync(request->path, 1, request->readTags);
        break;
      default:
        break;
    }
    delete request;
  }
}

bool CQZAbstractList::PutResult(TQZListElement* line) {
  const int entry = static_cast<int>(sizeof(line));
  for (;;) {
    if (stop_.load()) return false;
    if (resultRing_->putBlock(&line, entry)) {
      ++resultsPut_;
      return true;
    }
    // Full: wait for the main thread's next drain (or the end of the list).
    std::unique_lock<std::mutex> lock(resultRoomLock_);
    resultRoom_.wait(lock, [this, entry] {
      return stop_.load() || resultRingBytes_ - resultRing_->getUsed() >= entry;
    });
  }
}

void CQZAbstractList::AddDirAsync(wxString folder, int recursive, int readTags) {
  if (stop_.load()) return;
  ScanFolder(folder, recursive, readTags);
  // Tells the main thread the scan ended; it clears the sort state when it gets there.
  PutResult(nullptr);
}

bool CQZAbstractList::ScanFolder(const wxString& folder, int recursive, int readTags) {
  if (stop_.load()) return false;
  wxLogNull noErrorMessages;
  const wxString base = WithoutTrailingSeparator(folder);
  std::vector<TQZFolderEntry> entries;
  if (!ListVisibleEntries(base, entries)) return true;

  if (recursive) {
    for (const TQZFolderEntry& entry : entries) {
      if (!entry.folder) continue;
      if (stop_.load()) return false;
      const wxString subfolder = PathFromFileSystemBytes(entry.name);
      if (subfolder.empty()) continue;
      if (!ScanFolder(base + pathSeparator + subfolder, 1, readTags)) return false;
    }
  }

  char discId[kDiscIdSize] = {};
  const bool onAudioCd = IsPathOnAudioCD(base, discId) != 0;
  for (const TQZFolderEntry& entry : entries) {
    if (entry.folder) continue;
    if (stop_.load()) return false;
    const wxString path = FilePathIn(base, entry.name, pathSeparator, onAudioCd, discId);
    if (path.empty()) continue;
    std::string key;
    if (WorkerHolds(path, key)) continue;
    TQZListElement* line = new TQZListElement();
    if (!intake_(path, line, readTags, workerTagReader_)) {
      delete line;
      continue;
    }
    if (!PutResult(line)) {
      delete line;
      return false;
    }
    NoteHandedOver(std::move(key));
  }
  return true;
}

void CQZAbstractList::TakeHeldFilesOf(const TListAddRequest& request) {
  workerChecksHeld_ = request.held != nullptr;
  if (!request.held || request.held == workerHeldFrom_) return;
  // A new snapshot: the list's lines then, and the lines handed over that the main thread
  // had not taken by then. Folders are asked again how they compare names.
  workerHeldFrom_ = request.held;
  workerKeys_ = CQZFileKeys();
  while (!handedOverKeys_.empty() && handedOverKeys_.front().first <= request.held->takenBefore) {
    handedOverKeys_.pop_front();
  }
  workerHeldKeys_.clear();
  workerHeldKeys_.reserve((request.held->paths.size() + handedOverKeys_.size()) * 2);
  for (const wxString& path : request.held->paths) {
    std::string key = workerKeys_.KeyOf(path);
    if (!key.empty()) workerHeldKeys_.insert(std::move(key));
  }
  for (const auto& handed : handedOverKeys_) workerHeldKeys_.insert(handed.second);
}

bool CQZAbstractList::WorkerHolds(const wxString& path, std::string& key) {
  if (!workerChecksHeld_) return false;
  key = workerKeys_.KeyOf(path);
  return !key.empty() && workerHeldKeys_.count(key) != 0;
}

void CQZAbstractList::NoteHandedOver(std::string&& key) {
  if (!workerChecksHeld_ || key.empty()) return;
  workerHeldKeys_.insert(key);
  handedOverKeys_.emplace_back(resultsPut_, std::move(key));
}
