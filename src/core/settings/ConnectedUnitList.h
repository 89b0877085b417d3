#pragma once
// slConnectedUnits: the addresses of the registered units that hold a connection, sorted by a
// case-insensitive comparison, each once. Guarded by its own lock.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class ConnectedUnitList {
  public:
    // Returns true when the list changed.
    bool Add(std::string_view address);
    bool Remove(std::string_view address);
    bool Contains(std::string_view address) const;
    void Clear();
    std::vector<std::string> Items() const;  // a copy, in sorted order
    std::size_t size() const;

  private:
    mutable std::mutex mu_;
    std::vector<std::string> items_;
};

}  // namespace tellmark
