#pragma once

#include <string>
#include <variant>
#include <vector>

namespace orvana {

// Items whose label, keys and action are the platform's. One that a platform has no notion of is
// left out there.
enum class StandardItem {
  kSeparator,
  kAbout,
  kHide,
  kHideOthers,
  kShowAll,
  kQuit,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kMinimize,
  kFullscreen,
  kCloseWindow,
};

struct CustomItem {
  std::string id;
  std::string label;
  // Such as "CmdOrCtrl+Shift+L".
  std::string accelerator;
};

struct Menu {
  std::string title;
  std::vector<std::variant<StandardItem, CustomItem>> items;
};

using MenuBar = std::vector<Menu>;

}  // namespace orvana
