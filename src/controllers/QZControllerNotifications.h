#pragma once
// The named notifications the controllers hear: a fixed table of rows (a name and a deck,
// an integer, a double and a text with their last reported values). Handlers write rows;
// a report passes each row whose content changed since the last report once to the
// system's own reaction and to every bound controller script.
//
// Threads: main thread only (handlers, the display tick and scripts run there).
#include <cstddef>

struct TControllerNotification {
  const char* name;
  int deck;  // 0..3 for deck rows, -1 for global rows
  int value;
  int previousValue;
  double dvalue;
  double previousDvalue;
  char text[512];
  char previousText[512];
};

constexpr int kControllerNotificationsTotal = 165;
constexpr size_t kControllerNotificationTextSize = 512;

extern TControllerNotification ctrlNotifs[kControllerNotificationsTotal];
TControllerNotification* getCtrlNotifs();
int getCtrlNotifsTotal();

// The first row of this name and deck: value and dvalue set, the text copied when one is
// given (at most 511 bytes, cut on a character boundary). No such row: nothing.
void SetControllerNotification(const char* name, int deck, int value, double dvalue,
                               const char* text);

// The system's own reaction to a reported row.
typedef void (*QZNotificationReaction)(const char* name, int deck, int value, double dvalue,
                                       const char* text);
// Reports every changed row in table order: the reaction, then every bound controller
// script; the row's content then counts as reported. A NaN double is never unchanged.
void ReportControllerNotifications(QZNotificationReaction reaction);

// Every row back to zero and empty texts (tests).
void ResetControllerNotifications();
