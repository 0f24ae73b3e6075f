/*
 * Widget ids come from one atomic counter and start at 1.
 */
#include "tui/widgets/widget_id.h"

#include <atomic>

namespace tui {

int newWidgetId() {
  static std::atomic<int> last{0};
  return ++last;
}

}  // namespace tui
