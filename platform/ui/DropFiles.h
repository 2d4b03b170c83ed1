#pragma once
// A window that takes files dropped on it from the desktop implements this; the
// backend hands it the dropped local files' paths, in the order dropped.
#include <string>
#include <vector>

namespace zel::ui {

class IDropFiles {
public:
    virtual ~IDropFiles() = default;
    virtual void DropFiles(const std::vector<std::string>& files) = 0;
};

}  // namespace zel::ui
