#include "importexport/ItemsPageTable.h"

#include <stdexcept>

#include "itemdata/ItemsDataSet.h"
#include "tables/ItemsKeyset.h"

namespace tellmark {

ItemsPageTable::ItemsPageTable(ItemsDataSet& table, std::function<void()> shown)
    : table_(table), shown_(std::move(shown)) {}

std::string ItemsPageTable::Folder() const {
    return table_.Folder();
}

std::string ItemsPageTable::IndexName() const {
    return ItemsIndexName(table_.Index());
}

void ItemsPageTable::SetIndexName(const std::string& name) {
    for (const ItemsIndex index : {ItemsIndex::Primary, ItemsIndex::BCode, ItemsIndex::Desc,
                                   ItemsIndex::DispDesc, ItemsIndex::Scanned}) {
        if (name == ItemsIndexName(index)) {
            table_.SetIndex(index);
            return;
        }
    }
    throw std::invalid_argument("TMItems has no index " + name);
}

void ItemsPageTable::Refresh() {
    // Shown while the run goes on: a read that the run's writing holds up shows the table as it
    // was, and the page reads it again once the dialog has closed.
    try {
        table_.Reread();
        if (shown_)
            shown_();
    } catch (const std::exception&) {
    }
}

}  // namespace tellmark
