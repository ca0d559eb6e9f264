#ifndef QZ_GUI_QZPREFERENCES_H
#define QZ_GUI_QZPREFERENCES_H

// The settings store: typed values by name, kept in memory, loaded from and saved to
// "preferences.xml", with one change callback that the application core uses to react
// to every change (also to every setting read from the file).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "common/QZStore.h"

enum QZPreferenceType : int32_t {
  QZ_PREFERENCE_NONE = 0,  // an absent setting, where a type is returned
  QZ_PREFERENCE_INT = 1,
  QZ_PREFERENCE_FLOAT = 2,
  QZ_PREFERENCE_STRING = 3,
};

// At most 127 bytes of text and the terminating zero.
constexpr size_t kQZPreferenceStringSize = 128;

// One setting's value; the fields that do not belong to the type are 0 or empty.
struct QZPreferenceValue {
  int32_t type;
  int32_t intValue;
  float floatValue;
  char stringValue[kQZPreferenceStringSize];
};

class QZPreferences;

// tag: 0 for the application core's own changes and for loading, 1 for the dialog.
typedef void (*QZPreferencesCallback)(QZPreferences* store, const char* name, QZPreferenceType type,
                                      int intValue, float floatValue, const char* stringValue,
                                      int tag);

class QZPreferences {
 public:
  QZPreferences(const char* path, QZPreferencesCallback callback);
  ~QZPreferences();
  QZPreferences(const QZPreferences&) = delete;
  QZPreferences& operator=(const QZPreferences&) = delete;

  // Replaces every setting with those of the file (the default file when path is null)
  // and answers 1; a file that cannot be read or is not a settings file changes nothing,
  // and is kept aside under a new name so that the next save does not write over it (0).
  // When such a file cannot be moved aside, every later save to it is refused, so the
  // user's bytes are never lost.
  int loadAll(const char* path);
  // Writes the file when the store is dirty. 1 on success or when nothing needed
  // writing; 0 when the file could not be written completely, which leaves the old file
  // as it was and the store dirty.
  int saveAll(const char* path);

  void setValue(const char* name, int value, int onlyIfAbsent, int tag);
  void setValue(const char* name, float value, int onlyIfAbsent, int tag);
  // The value is cut to its first 127 bytes (never inside a UTF-8 character); null
  // stores an empty text.
  void setValue(const char* name, const char* value, int onlyIfAbsent, int tag);

  // Copies a string setting into dst, which holds dstSize bytes (kQZPreferenceStringSize
  // take every value; a smaller buffer gets the value cut on a UTF-8 character boundary),
  // and returns 1; 0 when dst is null or dstSize 0, the name is absent or the setting is
  // not a string (dst is then empty, when it has room).
  int getValue(const char* name, char* dst, size_t dstSize);
  // value = the integer and 1; 0 with value 0 when absent or not an integer.
  int getValue(const char* name, int& value);
  QZPreferenceType getValueType(const char* name);

  int isDirty() const { return dirty; }
  // 1 once a file has been read into the store.
  int wasLoaded() const { return loaded; }
  const char* getFilePath() const { return filePath; }

 private:
  void storeAndNotify(const char* name, const QZPreferenceValue& value, int tag);

  int32_t dirty;
  int32_t loaded = 0;
  // The file read or written last, kept by the store rule (QZStore.h).
  QZStore file;
  char* filePath;
  QZPreferencesCallback changeCallback;
  // std::string orders by unsigned byte value, case-sensitively.
  std::map<std::string, QZPreferenceValue> settings;
};

// Saves the store to its own file when it was loaded or changed in this run; a failed save
// keeps the old file and tells the user so through the message seam, naming the file.
// 1 when the file is up to date, 0 after a failure. Main thread.
int SavePreferencesOrSay(QZPreferences* store);

#endif  // QZ_GUI_QZPREFERENCES_H
