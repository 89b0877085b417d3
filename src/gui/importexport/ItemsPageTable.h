#pragma once
// The Item Data page's table (ItemsDataSet) as the import/export dialog works on it: the folder,
// the index it is shown in, and showing what the run has stored. Called on the user-interface
// thread (the dialog's UiTableLink brings the run's calls there).
#include <functional>
#include <string>

#include "importexport/ItemImport.h"

namespace tellmark {

class ItemsDataSet;

class ItemsPageTable final : public ItemsTableLink {
  public:
    // shown: the page shows the table afresh (its grid reads the rows again).
    ItemsPageTable(ItemsDataSet& table, std::function<void()> shown);

    std::string Folder() const override;
    // The names of the table's indexes: "" (primary), "BCode", "Desc", "DispDesc", "Scanned".
    std::string IndexName() const override;
    void SetIndexName(const std::string& name) override;
    void Refresh() override;

  private:
    ItemsDataSet& table_;
    std::function<void()> shown_;
};

}  // namespace tellmark
