#pragma once
// One index of a table definition, and the ordered list of them that the table check consumes.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tellmark {

enum class IndexOption : std::uint8_t {
    Primary,
    Unique,
    Descending,
    CaseInsensitive,
    Expression,
    NonMaintained,
};

// A set of index options.
class IndexOptions {
  public:
    constexpr IndexOptions() = default;
    constexpr IndexOptions(std::initializer_list<IndexOption> options) {
        for (IndexOption o : options)
            bits_ |= Bit(o);
    }
    constexpr bool Has(IndexOption o) const { return (bits_ & Bit(o)) != 0; }
    constexpr bool operator==(const IndexOptions&) const = default;

  private:
    static constexpr std::uint8_t Bit(IndexOption o) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(o));
    }
    std::uint8_t bits_ = 0;
};

class TSamIndexDef {
  public:
    std::string IndexName;  // empty for the primary index
    std::string FieldName;  // the indexed fields in order, separated by ";"
    IndexOptions NdxOptions;
    // The fields that sort descending, separated by ";"; empty means every field of an index
    // with the descending option.
    std::string DescFields;
};

// Entries keyed by their position in decimal; the list order is what counts. The list owns its
// definitions.
using TSamIndexDefList = std::vector<std::pair<std::string, std::unique_ptr<TSamIndexDef>>>;

}  // namespace tellmark
