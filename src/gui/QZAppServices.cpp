/*
 * Hands every caller the same table, built empty on the first call.
 */
#include "gui/QZAppServices.h"

QZAppServices& GetAppServices() {
  static QZAppServices services;
  return services;
}
